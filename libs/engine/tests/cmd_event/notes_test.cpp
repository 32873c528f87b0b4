// Note edits on MIDI clips through the engine: which clips are edited, how
// each parameter is read and clamped, and what the commands answer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_edit/edit_fixture.h"
#include "davud/engine/cmd/event/notes.h"
#include "davud/midi/sequence.h"

namespace event_notes_test {

using namespace edit_fixture;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;

// (start, length, pitch, velocity) of a note.
struct N {
  std::int64_t start, length;
  // Plain ints, though the notes store pitch and velocity in eight bits; `midi_clip` casts them,
  // so give it values that fit.
  int pitch, velocity;
  // Comparing vectors of notes with EXPECT_EQ needs this; all four fields count.
  friend bool operator==(const N&, const N&) = default;
};

// GoogleTest finds this printer through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const N& n, std::ostream* out) {
  *out << "(" << n.start << "," << n.length << ",p" << n.pitch << ",v" << n.velocity << ")";
}

class Notes : public EditTest {
 protected:
  Notes() : EditTest(session_with({{TrackKind::Midi, "M"}, {TrackKind::Audio, "A"}})) {}

  // Places the notes on track 0 in a clip 48000 samples long, whatever the notes' own lengths.
  // `start` is in samples, while the notes count in ticks.
  ClipId midi_clip(const std::vector<N>& notes, std::int64_t start = 0) {
    Sequence sequence;
    for (const N& n : notes) {
      Note note;
      note.start = n.start;
      note.length = n.length;
      note.pitch = static_cast<std::uint8_t>(n.pitch);
      note.velocity = static_cast<std::uint8_t>(n.velocity);
      sequence.notes.push_back(note);
    }
    // Sorted here because `notes` returns the stored order, and the expectations are written in
    // that order.
    sequence.sort();
    const ClipId id = engine.session_mut().new_clip_id();
    return put_clip(0, Clip::midi(id, "midi", start, 48000, std::move(sequence)));
  }
  std::vector<N> notes(ClipId id) const {
    std::vector<N> out;
    // Throws if the clip is not a MIDI clip, so ask for clips made by `midi_clip`.
    const auto& midi = std::get<davud_model::clip::MidiContent>(clip(id).content);
    for (const Note& note : midi.sequence->notes) out.push_back({note.start, note.length, note.pitch, note.velocity});
    return out;
  }
  // Runs the command on one fresh clip of these notes and answers its notes after.
  std::vector<N> after(std::string_view id, Json params, const std::vector<N>& before) {
    reset(session_with({{TrackKind::Midi, "M"}, {TrackKind::Audio, "A"}}));
    const ClipId clip_id = midi_clip(before);
    // Overwrites `clips` in the local copy of the parameters, so the command works on the fresh
    // clip alone.
    params["clips"] = Json::array({clip_id.value});
    run(id, params);
    return notes(clip_id);
  }
};

TEST(QuantizeGrid, TextsAndTicks) {
  // A quarter is 960 ticks and a triplet is two thirds of its value: 1/4t is 640. Whole numbers
  // are ticks held to 1..15360, that is up to four bars of 4/4. Unknown texts such as 1/3,
  // fractions such as 120.5 and other types fall back to a sixteenth, 240.
  const std::vector<std::pair<Json, std::int64_t>> cases = {
      {Json(), 240},     {"1/16", 240},      {" 1/8 ", 480},   {"1/4t", 640},   {"1/8t", 320},
      {"1/16t", 160},    {"bar", 3840},      {"1", 3840},      {"1/1", 3840},   {"1/2", 1920},
      {"1/4", 960},      {"1/32", 120},      {"1/64", 60},     {"1/3", 240},    {0, 1},
      {-5, 1},           {100000, 15360},    {120.5, 240},     {true, 240},     {500, 500},
  };
  for (const auto& [grid, ticks] : cases) {
    EXPECT_EQ(davud_engine::cmd::event::quantize_grid(grid), ticks) << grid.dump();
  }
}

TEST_F(Notes, QuantizeMovesWholeNotes) {
  // Triplet quarters: 600 goes to 640, not to the sixteenth at 480 or 720.
  EXPECT_EQ(after("event.quantize", {{"grid", "1/4t"}}, {{600, 100, 60, 90}}), (std::vector<N>{{640, 100, 60, 90}}));
  // Without parameters the grid is a sixteenth at full strength.
  EXPECT_EQ(after("event.quantize", Json::object(), {{250, 100, 60, 90}}), (std::vector<N>{{240, 100, 60, 90}}));
  // The nearest line to 200 is 240; half of the 40 ticks between them gives 220.
  EXPECT_EQ(after("event.quantize", {{"strength", 50}}, {{200, 100, 60, 90}}), (std::vector<N>{{220, 100, 60, 90}}));
  // Strength is held to 100. Unlimited, 250 would carry the note past the line to 300.
  EXPECT_EQ(after("event.quantize", {{"strength", 250}}, {{200, 100, 60, 90}}), (std::vector<N>{{240, 100, 60, 90}}));
}

// Each note is held to 0..127 on its own, so intervals can shrink: 60 and 120 raised by 12 become
// 72 and 127.
TEST_F(Notes, TransposeStaysInRange) {
  const std::vector<N> before = {{0, 10, 60, 90}, {10, 10, 120, 90}};
  EXPECT_EQ(after("event.transpose", {{"semitones", 12}}, before),
            (std::vector<N>{{0, 10, 72, 90}, {10, 10, 127, 90}}));
  EXPECT_EQ(after("event.transpose", {{"semitones", 200}}, before),
            (std::vector<N>{{0, 10, 127, 90}, {10, 10, 127, 90}}));
  EXPECT_EQ(after("event.transpose", {{"semitones", -70}}, before), (std::vector<N>{{0, 10, 0, 90}, {10, 10, 50, 90}}));
}

TEST_F(Notes, VelocityFirstApplicableChange) {
  const std::vector<N> before = {{0, 10, 60, 0}, {10, 10, 61, 50}, {20, 10, 62, 120}};
  const auto velocities = [&](const Json& params) {
    std::vector<int> out;
    for (const N& n : after("event.change_velocity", params, before)) out.push_back(n.velocity);
    return out;
  };
  // The lowest velocity a command leaves is 1, so a set to 0 gives 1.
  EXPECT_EQ(velocities({{"set", 0}}), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(velocities({{"set", 300}}), (std::vector<int>{127, 127, 127}));
  // A negative `set` is passed over and `add` applies instead: 0, 50 and 120 become 10, 60 and
  // 127.
  EXPECT_EQ(velocities({{"set", -5}, {"add", 10}}), (std::vector<int>{10, 60, 127}));
  EXPECT_EQ(velocities({{"scale", 0.5}}), (std::vector<int>{1, 25, 60}));
  // Even without a change the limits apply, which lifts the stored 0 to 1.
  EXPECT_EQ(velocities(Json::object()), (std::vector<int>{1, 50, 120}));
  // Bounds given the wrong way round are swapped, so the velocities are held to 20..100.
  EXPECT_EQ(velocities({{"min", 100}, {"max", 20}}), (std::vector<int>{20, 50, 100}));
}

TEST_F(Notes, DurationFirstApplicableChange) {
  const std::vector<N> before = {{0, 100, 60, 90}, {480, 100, 62, 90}, {960, 100, 64, 90}};
  const auto lengths = [&](const Json& params) {
    std::vector<std::int64_t> out;
    for (const N& n : after("event.change_duration", params, before)) out.push_back(n.length);
    return out;
  };
  // Without parameters each note is stretched to the start of the next; the last has no follower
  // and keeps its length.
  EXPECT_EQ(lengths(Json::object()), (std::vector<std::int64_t>{480, 480, 100}));
  // The number is the gap left before the next note: 480 - 30 = 450.
  EXPECT_EQ(lengths({{"legato", 30}}), (std::vector<std::int64_t>{450, 450, 100}));
  // A `set` that is no whole number is passed over; the next line shows `scale` taking its place,
  // and with nothing else given the default applies.
  EXPECT_EQ(lengths({{"set", 2.5}}), (std::vector<std::int64_t>{480, 480, 100}));
  EXPECT_EQ(lengths({{"set", 2.5}, {"scale", 2}}), (std::vector<std::int64_t>{200, 200, 200}));
  // The factor is held to 100, so 100 ticks become 10000 and not 100000.
  EXPECT_EQ(lengths({{"scale", 1000}}), (std::vector<std::int64_t>{10000, 10000, 10000}));
  // Unlike the velocity command, a negative `set` counts here and ends at the shortest length, 1.
  EXPECT_EQ(lengths({{"set", -4}}), (std::vector<std::int64_t>{1, 1, 1}));
  EXPECT_EQ(lengths({{"add", -150}}), (std::vector<std::int64_t>{1, 1, 1}));
}

TEST_F(Notes, HumanizeIsRepeatableBySeed) {
  const std::vector<N> before = {{0, 100, 60, 90}, {480, 100, 62, 0}, {960, 100, 64, 90}};
  const auto seeded = after("event.humanize", {{"seed", 7}}, before);
  // `after` builds a fresh clip for each call, so equal results come from the seed and not from
  // shared notes.
  EXPECT_EQ(after("event.humanize", {{"seed", 7}}, before), seeded);
  EXPECT_NE(seeded, before);
  // With both amounts at zero nothing moves, but the velocity of 0 still rises to 1.
  EXPECT_EQ(after("event.humanize", {{"timing", 0}, {"velocity", 0}}, before),
            (std::vector<N>{{0, 100, 60, 90}, {480, 100, 62, 1}, {960, 100, 64, 90}}));
}

TEST_F(Notes, OnlyMidiClipsOfTheListCount) {
  const ClipId midi = midi_clip({{0, 10, 60, 90}, {0, 10, 60, 90}, {5, 10, 61, 90}});
  const ClipId other = midi_clip({{0, 10, 60, 90}}, 96000);
  const ClipId audio = add_clip(1, 0, 1000);
  // The audio clip and the unknown id are skipped without a refusal; the count covers the three
  // notes of the MIDI clip.
  EXPECT_EQ(run("event.transpose", {{"semitones", 1}, {"clips", {audio.value, midi.value, 424242}}}),
            Json({{"notes", 3}}));
  EXPECT_EQ(notes(other), (std::vector<N>{{0, 10, 60, 90}}));
  const auto steps = engine.undo_history().size();
  EXPECT_EQ(run("event.transpose", {{"semitones", 1}, {"clips", Json::array()}}), Json({{"notes", 0}}));
  EXPECT_EQ(engine.undo_history().size(), steps) << "nothing transposed, nothing to undo";
  // The two equal notes were transposed together to 61 and are still duplicates, so one of them
  // goes.
  EXPECT_EQ(run("event.remove_duplicate_notes", {{"clips", {midi.value, other.value}}}), Json({{"removed", 1}}));
  EXPECT_EQ(notes(midi), (std::vector<N>{{0, 10, 61, 90}, {5, 10, 62, 90}}));
  EXPECT_EQ(engine.undo_history().back(), "Remove Duplicate Notes");
}

TEST_F(Notes, AddOneNote) {
  const ClipId midi = midi_clip({});
  // Defaults are start 0, a quarter note of 960 ticks and velocity 100.
  EXPECT_EQ(run("event.midi_note", {{"clip", midi.value}, {"pitch", 64}}), Json({{"notes", 1}}));
  EXPECT_EQ(run("event.midi_note", {{"clip", midi.value}, {"pitch", 300}, {"start_ticks", -5}, {"velocity", 0},
                                    {"length_ticks", 0}}),
            Json({{"notes", 2}}));
  // Each value of the second note was held to its range: pitch 127, start 0, length 1 and velocity
  // 1. Both notes start at 0, and the lower pitch comes first.
  EXPECT_EQ(notes(midi), (std::vector<N>{{0, 960, 64, 100}, {0, 1, 127, 1}}));
  const ClipId audio = add_clip(1, 0, 1000);
  // Here a wrong clip is refused, whereas the commands that take a list skip it.
  EXPECT_EQ(fail("event.midi_note", {{"clip", audio.value}}), bad("event.midi_note", "not a MIDI clip"));
  EXPECT_EQ(fail("event.midi_note", {{"clip", 99999}}), bad("event.midi_note", "not a MIDI clip"));
  // A track is selected, but no clip is named or selected.
  select({1}, 400000, 400000);
  EXPECT_EQ(fail("event.midi_note", {{"pitch", 60}}), bad("event.midi_note", "`clip` required"));
}

}  // namespace event_notes_test
