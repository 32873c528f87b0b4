// Listing and changing the notes of a MIDI clip through Engine::execute.

#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace notes_test {

using namespace midi_fixture;

// Runs the commands that list, add, edit, delete and move notes, and compares their answers with
// the notes left in the clip. Notes are addressed by position in a list sorted by start and then
// pitch, so a change can shift positions and the commands answer with the new ones. Adding accepts
// loosely typed numbers while editing takes integers only, and the case tables spell out that
// difference. Table tests reset the session for each case, because a case changes the clip it
// works on.
class CmdMidiNotes : public MidiTest {
 protected:
  // Three notes on track M: C4 at 0, E4 at 480, G4 at 960.
  ClipId three_notes() {
    return add_midi_clip(kMidi, 0, 48'000, {{0, 480, 60, 100, 64, 0}, {480, 480, 64, 90, 64, 1}, {960, 240, 67, 80, 64, 2}});
  }
};

TEST_F(CmdMidiNotes, ListsTheNotesInListOrder) {
  const ClipId c = three_notes();
  const Json answer = run("midi.notes", {{"clip", c.value}});
  ASSERT_EQ(answer["notes"].size(), 3U);
  EXPECT_EQ(answer["notes"][1],
            (Json{{"pitch", 64}, {"velocity", 90}, {"release_velocity", 64}, {"channel", 1}, {"start", 480},
                  {"length", 480}}));
  // Listing only reads, so it must leave no undo step.
  EXPECT_TRUE(engine.undo_history().empty());
}

// Listing gives the same answer for an unknown id and for an audio clip, while the changing
// commands tell the two apart. A clip in an inactive set counts as unknown.
TEST_F(CmdMidiNotes, RefusesClipsItCannotFindOrThatHoldNoMidi) {
  const ClipId audio = add_clip(kAudio, 0, 100);
  const ClipId hidden = add_midi_clip(kMidi, 0, 100, {{0, 10, 60, 100, 64, 0}});
  // Move the clip into an inactive clip set: only active sets are searched.
  auto& owner = track_mut(kMidi);
  // The copy keeps the clip in the second set; emptying the first then leaves it out of the active
  // one.
  owner.clipsets.push_back(owner.clipsets[0]);
  owner.clipsets[0].clips = {};
  // Carries the note parameters the changing commands ask for, so that the clip is what gets
  // refused.
  const Json some = {{"pitch", 61}, {"indices", {0}}, {"index", 0}};
  struct Case {
    std::string id;
    std::uint64_t clip;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"midi.notes", 424'242, "not a MIDI clip"},       {"midi.notes", audio.value, "not a MIDI clip"},
      {"midi.notes", hidden.value, "not a MIDI clip"},  {"midi.note_add", 424'242, "no such clip"},
      {"midi.note_add", audio.value, "not a MIDI clip"}, {"midi.note_add", hidden.value, "no such clip"},
      {"midi.note_edit", hidden.value, "no such clip"}, {"midi.note_edit", audio.value, "not a MIDI clip"},
      {"midi.note_delete", hidden.value, "no such clip"}, {"midi.notes_move", audio.value, "not a MIDI clip"},
  };
  for (const Case& c : cases) {
    Json params = some;
    params["clip"] = c.clip;
    EXPECT_EQ(fail(c.id, params), bad(c.id, c.message)) << c.id << " " << c.clip;
  }
}

TEST_F(CmdMidiNotes, NeedsAClipIdAndAnIndex) {
  const ClipId c = three_notes();
  // A negative, fractional or text id is refused in the same words as a missing one.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"midi.notes", Json::object()},           {"midi.note_add", {{"clip", -1}}},
      {"midi.note_edit", {{"clip", 1.5}}},      {"midi.note_delete", {{"clip", "1"}}},
      {"midi.notes_move", {{"indices", {0}}}},
  };
  for (const auto& [id, params] : cases) EXPECT_EQ(fail(id, params), bad(id, "`clip` id required")) << id;
  EXPECT_EQ(fail("midi.note_edit", {{"clip", c.value}}), bad("midi.note_edit", "`index` required"));
  // -1 does not count as an index at all, while 3 is read as one and lies just past the last of
  // the three notes.
  EXPECT_EQ(fail("midi.note_edit", {{"clip", c.value}, {"index", -1}}), bad("midi.note_edit", "`index` required"));
  EXPECT_EQ(fail("midi.note_edit", {{"clip", c.value}, {"index", 3}}), bad("midi.note_edit", "index out of range"));
}

TEST_F(CmdMidiNotes, AddReadsLenientNumbersAndClampsThem) {
  struct Case {
    Json params;
    NoteRow note;
  };
  // The empty case shows the defaults: start 0, length 480, pitch 60, velocity 100, release 64,
  // channel 0. Fractions are rounded before clamping, so 60.5 gives 61, and a length of -2.5 ends
  // at the minimum of 1. Text and booleans fall back to the default. Velocity stops at 1 because a
  // MIDI note-on with velocity 0 means note-off.
  const std::vector<Case> cases = {
      {Json::object(), {0, 480, 60, 100, 64, 0}},
      {{{"pitch", 60.5}}, {0, 480, 61, 100, 64, 0}},
      {{{"pitch", -3}}, {0, 480, 0, 100, 64, 0}},
      {{{"pitch", 300}}, {0, 480, 127, 100, 64, 0}},
      {{{"velocity", 0}}, {0, 480, 60, 1, 64, 0}},
      {{{"velocity", 200}}, {0, 480, 60, 127, 64, 0}},
      {{{"channel", 20}}, {0, 480, 60, 100, 64, 15}},
      {{{"length_ticks", 0}}, {0, 1, 60, 100, 64, 0}},
      {{{"start_ticks", -10}}, {0, 480, 60, 100, 64, 0}},
      {{{"start_ticks", "12"}, {"pitch", true}}, {0, 480, 60, 100, 64, 0}},
      {{{"start_ticks", 1.5}, {"length_ticks", -2.5}}, {2, 1, 60, 100, 64, 0}},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    // The clip starts empty, which is why each case can expect index 0 and a count of 1.
    const ClipId clip_id = add_midi_clip(kMidi, 0, 1000);
    Json params = c.params;
    params["clip"] = clip_id.value;
    EXPECT_EQ(run("midi.note_add", params), (Json{{"index", 0}, {"notes", 1}})) << c.params.dump();
    EXPECT_EQ(rows(clip_id), std::vector<NoteRow>{c.note}) << c.params.dump();
  }
  // A start clamped to the largest tick lies past what a project file holds.
  reset(midi_session());
  const ClipId clip_id = add_midi_clip(kMidi, 0, 1000);
  EXPECT_EQ(fail("midi.note_add", {{"clip", clip_id.value}, {"start_ticks", 18446744073709551615ULL}}),
            bad("midi.note_add", "the edit would move material past 1099511627776 samples (2^40) from the start, "
                                 "farther than a project file holds"));
}

TEST_F(CmdMidiNotes, AddAnswersThePositionAfterSorting) {
  const ClipId c = three_notes();
  // Pitch 50 at tick 480 sorts before the E4 (64) on the same tick and after the C4 at 0, hence
  // index 1.
  EXPECT_EQ(run("midi.note_add", {{"clip", c.value}, {"pitch", 50}, {"start_ticks", 480}}),
            (Json{{"index", 1}, {"notes", 4}}));
  // An equal note already there: the earlier one's position, both counted.
  EXPECT_EQ(run("midi.note_add", {{"clip", c.value}, {"pitch", 50}, {"start_ticks", 480}}),
            (Json{{"index", 1}, {"notes", 5}}));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Add Note", "Add Note"}));
  // Takes back the second add only, as separate calls are not merged: five notes become four.
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(sequence(c).notes.size(), 4U);
}

TEST_F(CmdMidiNotes, EditReadsStrictIntegersOnly) {
  struct Case {
    Json params;
    NoteRow note;  // the edited first note
    int index;
  };
  // A float is ignored even when it is whole, so pitch 64.0 leaves 60 in place and the call still
  // succeeds. Integers are clamped: 999 becomes 127 and velocity 0 becomes 1. Channel and release
  // velocity are not among the editable fields, so giving them changes nothing.
  const std::vector<Case> cases = {
      {{{"pitch", 64.0}}, {0, 480, 60, 100, 64, 0}, 0},
      {{{"pitch", 62}}, {0, 480, 62, 100, 64, 0}, 0},
      {{{"pitch", 999}, {"velocity", 0}}, {0, 480, 127, 1, 64, 0}, 0},
      {{{"length_ticks", -5}}, {0, 1, 60, 100, 64, 0}, 0},
      {{{"start_ticks", -5}, {"velocity", 127.0}}, {0, 480, 60, 100, 64, 0}, 0},
      {{{"channel", 9}, {"release_velocity", 1}}, {0, 480, 60, 100, 64, 0}, 0},
      // Past both neighbours: the answer names the new position.
      {{{"start_ticks", 2000}}, {2000, 480, 60, 100, 64, 0}, 2},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    const ClipId clip_id = three_notes();
    Json params = c.params;
    params["clip"] = clip_id.value;
    params["index"] = 0;
    const Json answer = run("midi.note_edit", params);
    EXPECT_EQ(answer["index"], c.index) << c.params.dump();
    EXPECT_EQ(row_of(sequence(clip_id).notes[static_cast<std::size_t>(c.index)]), c.note) << c.params.dump();
    // The answer describes the note as stored, after clamping: a start of -5 comes back as 0.
    EXPECT_EQ(answer["note"]["start"], std::get<0>(c.note));
  }
}

TEST_F(CmdMidiNotes, DeleteRemovesListedPositionsOnce) {
  struct Case {
    Json indices;
    int deleted;
    std::vector<int> left;  // pitches
  };
  // Positions refer to the list as it was before the call, so 2 and 0 take away G4 and C4 and
  // leave E4. A repeated position counts once and 99 is skipped. Negative, text and float entries
  // match nothing, which is no error.
  const std::vector<Case> cases = {
      {Json{0, 0, 99}, 1, {64, 67}},
      {Json{2, 0}, 2, {64}},
      {Json{-1, "1", 1.0}, 0, {60, 64, 67}},
      {Json(), 0, {60, 64, 67}},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    const ClipId clip_id = three_notes();
    Json params{{"clip", clip_id.value}};
    // A null in the table stands for leaving the parameter out, which deletes nothing.
    if (!c.indices.is_null()) params["indices"] = c.indices;
    EXPECT_EQ(run("midi.note_delete", params), (Json{{"deleted", c.deleted}})) << c.indices.dump();
    std::vector<int> pitches;
    for (const auto& n : sequence(clip_id).notes) pitches.push_back(n.pitch);
    EXPECT_EQ(pitches, c.left) << c.indices.dump();
  }
}

TEST_F(CmdMidiNotes, MoveKeepsTheGroupAtOrAfterTickZero) {
  struct Case {
    Json params;
    std::vector<NoteRow> after;
    Json answer;
  };
  // Notes: (240, C4), (480, E4), (960, G4 at pitch 125 for the edge case).
  const std::vector<NoteRow> start = {{240, 480, 60, 100, 64, 0}, {480, 480, 64, 100, 64, 0}, {960, 240, 125, 100, 64, 0}};
  // A shift back is limited by the earliest chosen note: -1000 becomes -240, so 240 and 480 land
  // on 0 and 240 with their distance kept. Pitch is clamped for each note alone: 125 + 5 stops at
  // 127 while the others rise by the full 5. `moved` counts the entries as given, so {1, 1, 50}
  // answers 3 although one note moves, once, from 480 to 1480. A shift of 0.4 ticks rounds to
  // none.
  const std::vector<Case> cases = {
      {{{"indices", {0, 1}}, {"ticks", -1000}},
       {{0, 480, 60, 100, 64, 0}, {240, 480, 64, 100, 64, 0}, {960, 240, 125, 100, 64, 0}},
       {{"moved", 2}, {"indices", {0, 1}}}},
      {{{"indices", {0, 1, 2}}, {"semitones", 5}},
       {{240, 480, 65, 100, 64, 0}, {480, 480, 69, 100, 64, 0}, {960, 240, 127, 100, 64, 0}},
       {{"moved", 3}, {"indices", {0, 1, 2}}}},
      {{{"indices", {1, 1, 50}}, {"ticks", 1000}},
       {{240, 480, 60, 100, 64, 0}, {960, 240, 125, 100, 64, 0}, {1480, 480, 64, 100, 64, 0}},
       {{"moved", 3}, {"indices", {2}}}},
      {{{"indices", {2}}, {"semitones", -200}, {"ticks", 0.4}},
       {{240, 480, 60, 100, 64, 0}, {480, 480, 64, 100, 64, 0}, {960, 240, 0, 100, 64, 0}},
       {{"moved", 1}, {"indices", {2}}}},
      {{{"ticks", 50}}, start, {{"moved", 0}, {"indices", Json::array()}}},
  };
  for (const Case& c : cases) {
    reset(midi_session());
    const ClipId clip_id = add_midi_clip(kMidi, 0, 48'000, start);
    Json params = c.params;
    params["clip"] = clip_id.value;
    EXPECT_EQ(run("midi.notes_move", params), c.answer) << c.params.dump();
    EXPECT_EQ(rows(clip_id), c.after) << c.params.dump();
  }
}

TEST_F(CmdMidiNotes, MoveFromTickZeroDoesNotGoBackAndEqualNotesGetTwoPositions) {
  const ClipId c = add_midi_clip(kMidi, 0, 48'000, {{0, 480, 60, 100, 64, 0}, {0, 480, 60, 100, 64, 0}, {100, 10, 40, 100, 64, 0}});
  // The earliest chosen note is already at 0, so the whole shift is dropped, yet the answer still
  // counts both notes.
  EXPECT_EQ(run("midi.notes_move", {{"clip", c.value}, {"indices", {0, 1}}, {"ticks", -50}}),
            (Json{{"moved", 2}, {"indices", {0, 1}}}));
  // Both notes pass the one at tick 100. Although they are equal, the answer gives each its own
  // position, 1 and 2, and not the first match twice.
  EXPECT_EQ(run("midi.notes_move", {{"clip", c.value}, {"indices", {0, 1}}, {"ticks", 200}}),
            (Json{{"moved", 2}, {"indices", {1, 2}}}));
  EXPECT_EQ(rows(c), (std::vector<NoteRow>{{100, 10, 40, 100, 64, 0}, {200, 480, 60, 100, 64, 0}, {200, 480, 60, 100, 64, 0}}));
}

TEST_F(CmdMidiNotes, ADragOfMergedEditsIsOneUndoStep) {
  const ClipId c = three_notes();
  const auto before = rows(c);
  // All hundred edits carry the key `drag`, which lets them join into one step; the velocity runs
  // from 1 to 100.
  for (int step = 0; step < 100; ++step) {
    ASSERT_TRUE(engine.execute_merged("midi.note_edit", {{"clip", c.value}, {"index", 0}, {"velocity", 1 + step}}, "drag"));
  }
  // Ends the merged run before the history is read and undone.
  engine.end_merge();
  EXPECT_EQ(std::get<3>(rows(c)[0]), 100);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Edit Note"});
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(rows(c), before);
}

}  // namespace notes_test
