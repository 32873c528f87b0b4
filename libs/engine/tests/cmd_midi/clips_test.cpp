// Empty MIDI clips and recorded takes through Engine::execute. The session
// runs at 48 kHz and 120 bpm in 4/4: a quarter note is 24,000 samples and 960
// ticks (25 samples a tick), a bar 96,000 samples.

#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace clips_test {

using namespace midi_fixture;
using davud_midi::sequence::Cc;
using davud_midi::sequence::ChannelPressure;
using davud_midi::sequence::CtrlKind;
using davud_midi::sequence::PitchBend;
using davud_midi::sequence::PolyPressure;
using davud_midi::sequence::Program;

// Checks midi.new_clip, which makes an empty clip, and midi.record_take, which turns played notes
// and controller messages into one. Both take positions in samples on the session's timeline,
// while the stored notes and controllers are in ticks from the clip's start, so expected values
// subtract the start and divide by 25. The clip id in each answer is the way back to the stored
// content. Loops that need an empty track for each case reset the session first.
inline constexpr std::int64_t kBeat = 24'000;
inline constexpr std::int64_t kBar = 4 * kBeat;

class CmdMidiClips : public MidiTest {
 protected:
  // The extents of the track's clips with their names.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> placed(std::size_t track_index) const {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> out;
    for (const Clip& c : track_at(track_index).clips()) out.emplace_back(c.start, c.length, c.name);
    return out;
  }
  // Takes the parameters by value, so the caller's table row stays as it was and can still be
  // printed when a check fails.
  Json on(std::size_t track_index, Json params) const {
    params["track"] = track(track_index).value;
    return params;
  }
  // Leaves out velocity and channel, which the command then fills in as 100 and 0, as the expected
  // rows show.
  static Json played(std::int64_t start, std::int64_t end, int pitch) {
    return {{"start", start}, {"end", end}, {"pitch", pitch}};
  }
};

TEST_F(CmdMidiClips, NewClipCoversTheRangeTheSelectionOrTheBarAroundIt) {
  struct Case {
    Json params;
    davud_time::Range selection;
    std::int64_t start, end;
  };
  // A start without an end takes the whole bar around it: 197,000 lies in 192,000 to 288,000.
  // Without a start the selection is used, and an empty one at 96,100 gives the bar from 96,000 to
  // 192,000. A range of no length, 1000 to 1000, also falls back to its bar.
  const std::vector<Case> cases = {
      {{{"start", 2 * kBar + 5000}}, {0, 0}, 2 * kBar, 3 * kBar},          // inside bar 3
      {Json::object(), {kBeat, 3 * kBeat}, kBeat, 3 * kBeat},               // two beats selected
      {Json::object(), {kBar + 100, kBar + 100}, kBar, 2 * kBar},           // empty selection
      {{{"start", 1000}, {"length", 500}}, {0, 0}, 1000, 1500},
      {{{"start", 1000}, {"end", 1000}}, {0, 0}, 0, kBar},                  // an empty range: the bar
  };
  for (const Case& c : cases) {
    // Without the reset, clips from earlier cases would show up in the list of placed clips. It
    // also restarts the undo history, which is why a single step is expected after the loop.
    reset(midi_session());
    edit_mut().selection = c.selection;
    const Json answer = run("midi.new_clip", on(kInstrument, c.params));
    EXPECT_EQ(answer["start"], c.start) << c.params.dump();
    EXPECT_EQ(answer["end"], c.end) << c.params.dump();
    EXPECT_EQ(placed(kInstrument), (std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>{
                                       {c.start, c.end - c.start, "I"}}))
        << c.params.dump();
    EXPECT_TRUE(sequence(ClipId{answer["clip"].get<std::uint64_t>()}).notes.empty());
  }
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"New MIDI Clip"});
}

TEST_F(CmdMidiClips, NewClipRefusesTracksWithoutMidiAndCutsWhatLiesUnder) {
  EXPECT_EQ(fail("midi.new_clip", on(kAudio, {{"start", 0}, {"end", 10}})),
            bad("midi.new_clip", "not a MIDI or instrument track"));
  EXPECT_EQ(fail("midi.new_clip", {{"start", 0}}),
            bad("midi.new_clip", "no tracks: pass `track`/`tracks` or select tracks"));
  add_midi_clip(kMidi, 0, 1000);
  // The new clip covers 400 to 600 of a clip 1000 long, so the old one is left as two pieces on
  // either side of it.
  run("midi.new_clip", on(kMidi, {{"start", 400}, {"end", 600}}));
  std::vector<Extent> expected = {{0, 400}, {400, 200}, {600, 400}};
  EXPECT_EQ(extents(kMidi), expected);
}

TEST_F(CmdMidiClips, TakeRefusals) {
  struct Case {
    std::size_t track;
    Json params;
    std::string message;
  };
  // A valid bend, so the rows that carry it are refused for their `notes` alone: the list must be
  // present even when there is something else to record.
  const Json bend = Json::array({{{"at", 10}, {"status", 0xE0}, {"a", 0}, {"b", 64}}});
  // Unusable input is skipped first and the take is refused only if nothing is left. A note from
  // 10 to 10 has no length, pitch 61.0 is not an integer, and status 0x90 is a note message, not a
  // controller.
  const std::vector<Case> cases = {
      {kAudio, {{"notes", Json::array({played(0, 10, 60)})}}, "not a MIDI or instrument track"},
      {kMidi, {{"moved", bend}}, "`notes` required"},
      {kMidi, {{"notes", "none"}, {"moved", bend}}, "`notes` required"},
      {kMidi, {{"notes", Json::array()}}, "no notes were played"},
      {kMidi, {{"notes", Json::array({played(10, 10, 60), Json{{"start", 0}, {"end", 5}, {"pitch", 61.0}}})}},
       "no notes were played"},
      {kMidi, {{"notes", Json::array()}, {"moved", Json::array({{{"at", 0}, {"status", 0x90}}})}},
       "no notes were played"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("midi.record_take", on(c.track, c.params)), bad("midi.record_take", c.message)) << c.params.dump();
  }
}

TEST_F(CmdMidiClips, TakeReadsControllerMessagesByStatus) {
  struct Case {
    int status, a, b;
    std::optional<CtrlKind> kind;  // none: skipped
    int channel, value;
  };
  // The upper four bits of the status choose the kind and the lower four the channel, so 0xE3 is a
  // bend on channel 3. A bend is b * 128 + a - 8192: 64 and 0 give 0, 127 and 127 give 8191.
  // Program and channel pressure take their value from a and ignore b. Note messages, 0xF0 and
  // anything below 0x80 are skipped.
  const std::vector<Case> cases = {
      {0xE3, 0, 64, PitchBend{}, 3, 0},
      {0xE0, 127, 127, PitchBend{}, 0, 8191},
      {0xE0, 0, 0, PitchBend{}, 0, -8192},
      {0xB0, 7, 100, Cc{7}, 0, 100},
      {0xB5, 200, 300, Cc{72}, 5, 127},  // 200 -> 72; 300 clamps to 255 -> 127
      {0xA1, 60, 33, PolyPressure{60}, 1, 33},
      {0xC2, 5, 99, Program{}, 2, 5},
      {0xDF, 44, 1, ChannelPressure{}, 15, 44},
      {0x90, 60, 100, std::nullopt, 0, 0},
      {0x80, 60, 0, std::nullopt, 0, 0},
      {0xF0, 1, 2, std::nullopt, 0, 0},
      {0x7F, 1, 2, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    // The note keeps the take valid when the message is skipped, and it starts the clip at sample
    // 0, so the message at 1250 lands on tick 1250 / 25 = 50.
    const Json params = on(kMidi, {{"notes", Json::array({played(0, 2500, 60)})},
                                   {"moved", Json::array({{{"at", 1250}, {"status", c.status}, {"a", c.a}, {"b", c.b}}})}});
    const Json answer = run("midi.record_take", params);
    const auto& ctrls = sequence(ClipId{answer["clip"].get<std::uint64_t>()}).ctrls;
    EXPECT_EQ(answer["played"], 1);
    if (!c.kind) {
      EXPECT_TRUE(ctrls.empty()) << c.status;
      EXPECT_EQ(answer["moved"], 0);
      continue;
    }
    ASSERT_EQ(ctrls.size(), 1U) << c.status;
    EXPECT_EQ(ctrls[0], (CtrlEvent{50, static_cast<std::uint8_t>(c.channel), *c.kind, c.value})) << c.status;
  }
}

TEST_F(CmdMidiClips, TakeTurnsPlayedNotesIntoTicksFromTheStretchStart) {
  // The second note is brought into range: pitch 300 becomes 127, velocity 0 becomes 1 and channel
  // 20 becomes 15. Its 24,010 samples make 960.4 ticks, stored as 960. The fifth has its fractions
  // rounded, 90.6 to 91 and 2.2 to 2, and its 25 samples are one tick.
  const Json notes = Json::array({
      played(kBeat, 2 * kBeat, 60),
      {{"start", 2 * kBeat}, {"end", 3 * kBeat + 10}, {"pitch", 300}, {"velocity", 0}, {"channel", 20}},
      {{"start", -50}, {"end", 0}, {"pitch", 62}},            // empty once the start is 0
      {{"start", 100}, {"end", 200}, {"pitch", 61.0}},        // fraction-form pitch
      {{"start", kBeat}, {"end", kBeat + 25}, {"pitch", 40}, {"velocity", 90.6}, {"channel", 2.2}},
      "not a note",
  });
  // The given start of 0 puts the first notes at tick 960; without it the clip would begin at the
  // earliest note. The given end of 4 is too early and gives way to the last note's end.
  const Json answer = run("midi.record_take", on(kMidi, {{"notes", notes}, {"start", 0}, {"end", 4}}));
  EXPECT_EQ(answer, (Json{{"clip", answer["clip"]}, {"start", 0}, {"end", 3 * kBeat + 10}, {"notes", 3},
                          {"played", 3}, {"moved", 0}}));
  const ClipId c{answer["clip"].get<std::uint64_t>()};
  // Rows are ordered by tick and then by pitch, so pitch 40 comes before pitch 60 at tick 960
  // although it was played later in the list.
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{960, 1, 40, 91, 64, 2}, {960, 960, 60, 100, 64, 0},
                                           {1920, 960, 127, 1, 64, 15}}));
  EXPECT_EQ(clip(c).name, "M");
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Record MIDI"});
}

TEST_F(CmdMidiClips, AControllerAloneMakesAClipOneSampleLong) {
  // With no note to give the take a length, the clip runs from the message at 5000 to 5001, and
  // the message sits on its tick 0.
  const Json answer = run("midi.record_take", on(kMidi, {{"notes", Json::array()},
                                                         {"moved", Json::array({{{"at", 5000}, {"status", 0xE0}, {"b", 64}}})}}));
  EXPECT_EQ(answer["played"], 0);
  EXPECT_EQ(answer["moved"], 1);
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{5000, 1}}));
  EXPECT_EQ(sequence(ClipId{answer["clip"].get<std::uint64_t>()}).ctrls.at(0).tick, 0);
}

TEST_F(CmdMidiClips, WithoutMergeWhatLiesUnderIsCut) {
  add_midi_clip(kMidi, 0, kBar, {{0, 3840, 50, 100, 64, 0}});
  run("midi.record_take", on(kMidi, {{"notes", Json::array({played(kBeat, 2 * kBeat, 60)})}}));
  // The take occupies the second beat, so the old bar keeps its first beat and its last two as
  // separate clips.
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{0, kBeat}, {kBeat, kBeat}, {2 * kBeat, 2 * kBeat}}));
}

TEST_F(CmdMidiClips, MergeAbsorbsTheClipsThereKeepingTheirNotesInPlace) {
  // This clip runs from 24,000 to 120,000, and the take's note at 72,000 falls inside it. The
  // merged clip keeps that start, so old notes keep their ticks and the new one lands on (72,000 -
  // 24,000) / 25 = 1920.
  const ClipId old = add_midi_clip(kMidi, kBeat, kBar, {{0, 480, 50, 100, 64, 0}, {1920, 960, 52, 90, 64, 1}},
                                   {CtrlEvent{480, 0, Cc{1}, 10}, CtrlEvent{-5, 0, Cc{1}, 11}});
  const Json answer = run("midi.record_take", on(kMidi, {{"notes", Json::array({played(3 * kBeat, 4 * kBeat, 60)})},
                                                         {"merge", true}}));
  EXPECT_FALSE(exists(old));
  EXPECT_EQ(answer["start"], kBeat);
  EXPECT_EQ(answer["end"], kBeat + kBar);
  // `notes` counts the absorbed notes together with the new one, while `played` counts only what
  // this take brought in.
  EXPECT_EQ(answer["notes"], 3);
  EXPECT_EQ(answer["played"], 1);
  EXPECT_EQ(answer["moved"], 1);  // the event before the clip's start is dropped
  const ClipId c{answer["clip"].get<std::uint64_t>()};
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{kBeat, kBar}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{0, 480, 50, 100, 64, 0}, {1920, 960, 52, 90, 64, 1},
                                           {1920, 960, 60, 100, 64, 0}}));
  EXPECT_EQ(sequence(c).ctrls, (std::vector<CtrlEvent>{CtrlEvent{480, 0, Cc{1}, 10}}));
}

// A clip that overlaps only the stretch widened by another merged clip is
// merged too, rather than cut by the clearing of the widened stretch.
TEST_F(CmdMidiClips, MergeFollowsOverlapsUntilNoneIsLeft) {
  // The take at 72,000 touches only the middle clip, 36,000 to 84,000. Absorbing that widens the
  // stretch back to 36,000, which now overlaps this clip, 0 to 48,000. In the result the middle
  // clip's note moves by its old start, 1440 + 960 = 2400, and the new note starts at 72,000 / 25
  // = 2880.
  const ClipId early = add_midi_clip(kMidi, 0, 2 * kBeat, {{0, 960, 40, 100, 64, 0}});
  const ClipId middle = add_midi_clip(kMidi, kBeat + kBeat / 2, 2 * kBeat, {{960, 480, 45, 100, 64, 0}});
  const ClipId audio_like = add_clip(kAudio, 0, 100);  // another track: untouched
  const Json answer = run("midi.record_take", on(kMidi, {{"notes", Json::array({played(3 * kBeat, 3 * kBeat + 100, 60)})},
                                                         {"merge", true}}));
  EXPECT_EQ(answer["start"], 0);
  EXPECT_EQ(answer["end"], 3 * kBeat + kBeat / 2);
  EXPECT_FALSE(exists(early));
  EXPECT_FALSE(exists(middle));
  EXPECT_TRUE(exists(audio_like));
  const ClipId c{answer["clip"].get<std::uint64_t>()};
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{0, 3 * kBeat + kBeat / 2}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{0, 960, 40, 100, 64, 0}, {2400, 480, 45, 100, 64, 0},
                                           {2880, 4, 60, 100, 64, 0}}));
}

TEST_F(CmdMidiClips, MergeLeavesInactiveClipSetsAlone) {
  add_midi_clip(kMidi, 0, kBar, {{0, 10, 50, 100, 64, 0}});
  auto& owner = track_mut(kMidi);
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.active_clipset = 1;
  // The copied set has to be emptied, or the merge would absorb the copied bar and the take would
  // not stay one beat long. The original remains in the inactive set for the checks at the end.
  owner.clipsets[1].clips = {};
  run("midi.record_take", on(kMidi, {{"notes", Json::array({played(kBeat, 2 * kBeat, 60)})}, {"merge", true}}));
  EXPECT_EQ(extents(kMidi), (std::vector<Extent>{{kBeat, kBeat}}));
  ASSERT_EQ(track_at(kMidi).clipsets[0].clips.size(), 1U);
  EXPECT_EQ(track_at(kMidi).clipsets[0].clips[0].length, kBar);
}

TEST_F(CmdMidiClips, AGivenStretchOnlyWidens) {
  // The range 1500 to 1800 lies inside the note, so it changes nothing and the clip still covers
  // 1000 to 2000.
  const Json answer = run("midi.record_take", on(kMidi, {{"notes", Json::array({played(1000, 2000, 60)})},
                                                         {"start", 1500}, {"end", 1800}}));
  EXPECT_EQ(answer["start"], 1000);
  EXPECT_EQ(answer["end"], 2000);
  // A start of -5 is raised to 0 and the end of 5000 is kept. The note then lies 1000 samples into
  // the clip, which is tick 40, and is 40 ticks long.
  const Json wider = run("midi.record_take", on(kMidi, {{"notes", Json::array({played(1000, 2000, 60)})},
                                                        {"start", -5}, {"end", 5000}}));
  EXPECT_EQ(wider["start"], 0);
  EXPECT_EQ(wider["end"], 5000);
  EXPECT_EQ(rows(ClipId{wider["clip"].get<std::uint64_t>()}), (std::vector<NoteRow>{{40, 40, 60, 100, 64, 0}}));
}

}  // namespace clips_test
