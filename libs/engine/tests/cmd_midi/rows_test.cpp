// The MIDI rows of the program's command table: order, texts, flags and when they are offered.

#include <gtest/gtest.h>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/command.h"
#include "midi_fixture.h"

namespace rows_test {

using namespace midi_fixture;

// Holds the expected row of each MIDI command and checks the engine's table against it, both as
// listed by the MIDI module and as found by id in the program's table. An engine without tracks
// shows which commands are withheld and with what words, first by asking the row itself and then
// by executing it. A last test runs each row with empty and with plausible parameters to show that
// a handler stands behind it.
struct Row {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  bool needs_tracks;
  bool journaled;
  bool undoable;
};

// Compared with the engine's table by position, so a command added, removed or moved there needs
// the same change here.
const std::vector<Row> kRows = {
    {"midi.notes", "List MIDI Notes", {}, false, false, false},
    {"midi.new_clip", "New MIDI Clip", {"Clip"}, true, true, true},
    {"midi.record_take", "Record MIDI", {}, true, true, true},
    {"midi.note_add", "Add Note", {}, false, true, true},
    {"midi.note_edit", "Edit Note", {}, false, true, true},
    {"midi.note_delete", "Delete Notes", {}, false, true, true},
    {"midi.notes_move", "Move Notes", {}, false, true, true},
    {"midi.mpe", "MPE", {}, true, true, true},
    {"midi.spread_channels", "Give Each Note Its Own Channel", {}, true, true, true},
    {"midi.ctrl_write", "Draw Controller", {}, false, true, true},
    {"midi.articulations", "Articulations", {}, true, true, true},
    {"midi.articulation", "Set Articulation", {}, false, true, true},
};

TEST(CmdMidiRows, StandInTableOrderWithTheirTextsAndFlags) {
  const auto table = davud_engine::cmd::midi::specs();
  // An assertion and not an expectation, because the loop indexes both tables with one counter.
  ASSERT_EQ(table.size(), kRows.size());
  const Engine empty(Session::create("Empty", kRate));
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const auto& spec = table[i];
    const Row& row = kRows[i];
    EXPECT_EQ(spec.id, row.id);
    EXPECT_EQ(spec.label, row.label) << row.id;
    EXPECT_EQ(std::vector<std::string>(spec.menu.begin(), spec.menu.end()), row.menu) << row.id;
    EXPECT_FALSE(spec.shortcut.has_value()) << row.id;
    EXPECT_EQ(spec.journaled, row.journaled) << row.id;
    EXPECT_EQ(spec.undoable, row.undoable) << row.id;
    EXPECT_FALSE(spec.view_only) << row.id;
    EXPECT_TRUE(spec.params.starts_with("{")) << row.id;
    const auto offered = spec.enabled(empty);
    // An empty project offers exactly those rows that do not need tracks.
    EXPECT_EQ(offered.has_value(), !row.needs_tracks) << row.id;
    if (!offered) {
      EXPECT_EQ(offered.error(), "the project has no tracks") << row.id;
    }
    // The program's table finds the same row.
    const auto* found = davud_engine::cmd::find_command(row.id);
    // Stops the test before the pointer is used when the id is not in the program's table.
    ASSERT_NE(found, nullptr) << row.id;
    // Comparing the handlers shows that the id leads to the same function, not just to a row with
    // the same name.
    EXPECT_EQ(found->run, spec.run) << row.id;
  }
}

TEST(CmdMidiRows, ParamsTextsOfTheNoteCommands) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"midi.notes", "{clip}"},
      {"midi.note_add", "{clip, pitch, start_ticks, length_ticks?: 480, velocity?: 100, channel?: 0}"},
      {"midi.note_edit", "{clip, index, pitch?, start_ticks?, length_ticks?, velocity?}"},
      {"midi.note_delete", "{clip, indices: [n]}"},
      {"midi.notes_move", "{clip, indices: [n], ticks?: 0, semitones?: 0}"},
      {"midi.new_clip", "{track, start?, end?|length?} (default: the edit selection, or 1 bar)"},
  };
  for (const auto& [id, text] : texts) {
    const auto* spec = davud_engine::cmd::find_command(id);
    ASSERT_NE(spec, nullptr) << id;
    EXPECT_EQ(spec->params, text) << id;
  }
}

TEST(CmdMidiRows, RowsNeedingTracksAreRefusedInAnEmptyProjectThroughTheEngine) {
  Engine engine(Session::create("Empty", kRate));
  // Availability is checked before the parameters: the missing track is not what gets reported.
  EXPECT_EQ(fail(engine, "midi.new_clip", Json::object()),
            "`midi.new_clip` is not available: the project has no tracks");
  // This row needs no tracks, so the call gets through to the handler, which then refuses the
  // clip.
  EXPECT_EQ(fail(engine, "midi.notes", {{"clip", 1}}), bad("midi.notes", "not a MIDI clip"));
}

}  // namespace rows_test

namespace rows_test {

// A suite of its own, since GoogleTest does not allow TEST and TEST_F under one suite name.
class CmdMidiRowsRun : public MidiTest {};

// Every row has its handler: none answers that it is not built yet, whatever it is given.
TEST_F(CmdMidiRowsRun, NoRowAnswersUnsupported) {
  const ClipId c = add_midi_clip(kMidi, 0, 1000, {{0, 10, 60, 100, 64, 0}});
  const std::vector<Json> inputs = {Json::object(), {{"clip", c.value}, {"track", track(kMidi).value}}};
  for (const auto& row : kRows) {
    // The session is not reset between calls, so earlier commands may have changed the clip. That
    // does no harm here: success and any other kind of error both pass.
    for (const Json& params : inputs) {
      const auto result = engine.execute(row.id, params);
      if (!result) {
        EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Unsupported) << row.id << " " << params.dump();
      }
    }
  }
}

}  // namespace rows_test
