// The time and MIDI list as the command table holds it: order, texts, menus,
// predicates, flags and the parameter texts callers see, reached through the
// engine's lookup.

#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace event_table_test {

namespace cmd = davud_engine::cmd;

// One expected table row. The text fields view string literals, so a row owns no memory and the
// whole table can be constexpr.
struct ExpectedRow {
  std::string_view id;
  std::string_view label;
  std::string_view shortcut;  // empty: none
  std::string_view menu;      // "Timing & MIDI > MIDI Edits"; empty: no menu place
  // Predicate by name, spelled the way predicate_name() writes it, so a mismatch prints readable
  // words rather than an address.
  std::string_view enabled;
  bool undoable;
  std::string_view params;
};

// Row i here is compared with row i of cmd::event::specs(), so the order counts: a command
// inserted in the middle of one list needs its row at the same place in the other. Long parameter
// texts are split into adjacent literals that the language joins without a separator, so the space
// before each break is part of the expected text.
constexpr ExpectedRow kRows[] = {
    {"event.tempo", "BPM Change", "", "", "always", true, "{bpm, at?: position (default project start)}"},
    {"event.tempo_remove", "Remove BPM Change", "", "", "always", true, "{at}"},
    {"event.tempo_edit", "Edit BPM Changes", "", "", "always", true,
     "{clear?: [from_tick, to_tick], remove?: [tick], set?: [[tick, bpm]]}: in ticks: clears the changes of a "
     "stretch, removes some, writes others, all as one step"},
    {"event.meter", "Change Meter...", "", "Timing & MIDI > Timeline Edits", "always", true,
     "{numerator, denominator, at?: position}"},
    {"event.tempo_scale", "Scale...", "", "Timing & MIDI > BPM Shapes", "always", true, "{factor}"},
    {"event.tempo_constant", "Constant...", "", "Timing & MIDI > BPM Shapes", "always", true, "{bpm, start?, end?}"},
    {"event.insert_time", "Insert Time...", "", "Timing & MIDI > Timeline Edits", "has_tracks", true,
     "{start?, length | end}"},
    {"event.cut_time", "Cut Time...", "", "Timing & MIDI > Timeline Edits", "has_tracks", true, "{start?, end?}"},
    {"event.quantize", "Quantize...", "", "Timing & MIDI > MIDI Edits", "has_selection", true,
     "{grid?: 1/16 | ticks, strength?: 100, swing?: 0, clips?}"},
    {"event.transpose", "Transpose...", "", "Timing & MIDI > MIDI Edits", "has_selection", true,
     "{semitones, clips?}"},
    {"event.change_velocity", "Change Velocity...", "", "Timing & MIDI > MIDI Edits", "has_selection", true,
     "{set?|add?|scale?|min?,max?, clips?}"},
    {"event.change_duration", "Change Duration...", "", "Timing & MIDI > MIDI Edits", "has_selection", true,
     "{set?|add?|scale?|legato?: gap, clips?}"},
    {"event.humanize", "Humanize", "", "Timing & MIDI > MIDI Edits", "has_selection", true,
     "{timing?: ticks each note may start early or late (default 12), velocity?: how much softer or harder "
     "(default 8), seed?, clips?}: plays the notes as a player would, a little off the grid and uneven; the same "
     "seed gives the same result"},
    {"event.remove_duplicate_notes", "Remove Duplicate Notes", "", "Timing & MIDI", "has_selection", true,
     "{clips?}"},
    {"event.add_key_change", "Add Key Change...", "", "Timing & MIDI", "always", true, "{key: 'C major', at?}"},
    {"event.renumber_bars", "Renumber Bars...", "", "Timing & MIDI", "always", true, "{}"},
    {"event.all_notes_off", "All MIDI Notes Off", "", "Timing & MIDI", "always", true, "{}"},
    {"event.midi_note", "Add MIDI Note", "", "", "has_selection", true,
     "{clip, pitch, start_ticks, length_ticks, velocity?: 100}"},
    {"markers.add", "New Marker", "M", "", "always", true,
     "{name?, at?, start?, end?, kind?: marker|selection|none, ruler?: 1..5}"},
    {"markers.delete", "Delete Marker", "", "", "always", true, "{number | id}"},
    {"markers.edit", "Edit Marker", "", "", "always", true,
     "{number | id, name?, comments?, at?, color?: [r,g,b] | null}"},
    {"markers.recall", "Go to Marker", "", "", "always", false, "{number}"},
    {"markers.next", "Go to Next Marker", "]", "", "always", false, "{}"},
    {"markers.previous", "Go to Previous Marker", "[", "", "always", false, "{}"},
};

// Joins a menu path into the form kRows uses. The separator is written once text is no longer
// empty, so the parts "Edit" and "Selective Copy" give "Edit > Selective Copy", and a row without
// a menu place gives the empty text.
std::string joined(std::span<const std::string_view> menu) {
  std::string text;
  for (const auto part : menu) text += (text.empty() ? "" : " > ") + std::string(part);
  return text;
}

// Turns a predicate back into a name by looking up its address. A predicate that an event row
// starts to use needs an entry here as well as its name in kRows.
std::string predicate_name(cmd::Predicate predicate) {
  const std::map<cmd::Predicate, std::string> names = {{&cmd::always, "always"},
                                                       {&cmd::has_selection, "has_selection"},
                                                       {&cmd::has_tracks, "has_tracks"}};
  const auto found = names.find(predicate);
  // No entry of kRows says "other", so a row with a predicate missing from the map fails the
  // comparison instead of slipping through.
  return found == names.end() ? "other" : found->second;
}

TEST(EventTable, RowsInOrderWithTheirTexts) {
  const auto rows = cmd::event::specs();
  // Stops the test on a different count, because the loop runs over kRows and would otherwise
  // index past the end of a shorter specs() list.
  ASSERT_EQ(rows.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const ExpectedRow& want = kRows[i];
    const cmd::CommandSpec& row = rows[i];
    // Adds the command id to each failure message of this pass; the checks below don't name the
    // row themselves.
    SCOPED_TRACE(std::string(want.id));
    EXPECT_EQ(row.id, want.id);
    EXPECT_EQ(row.label, want.label);
    // An absent shortcut is read as the empty text, which is how kRows writes "none".
    EXPECT_EQ(row.shortcut.value_or(""), want.shortcut);
    EXPECT_EQ(joined(row.menu), want.menu);
    EXPECT_EQ(predicate_name(row.enabled), want.enabled);
    EXPECT_EQ(row.undoable, want.undoable);
    EXPECT_EQ(row.params, want.params);
    // Both flags have the same value for each event row, so they are checked here rather than
    // carried as columns of ExpectedRow.
    EXPECT_TRUE(row.journaled);
    EXPECT_FALSE(row.view_only);
    // The program's table holds this row with the same handler.
    const cmd::CommandSpec* found = cmd::find_command(want.id);
    // Must stop here on a missing id, since the next line dereferences the pointer.
    ASSERT_NE(found, nullptr);
    // Comparing handlers shows that the lookup by id leads to this row's code, not to another
    // entry that happens to share the id.
    EXPECT_EQ(found->run, row.run);
  }
}

}  // namespace event_table_test

namespace event_table_test {

// Checks the single audio-to-MIDI row field by field, with the same joined() helper for the menu
// but without an ExpectedRow.
TEST(AudioMidiTable, OneRowUnderSelectiveCopy) {
  const auto rows = cmd::audio_midi::specs();
  // Guards rows[0] below, which would be out of bounds on an empty list.
  ASSERT_EQ(rows.size(), 1U);
  const cmd::CommandSpec& row = rows[0];
  EXPECT_EQ(row.id, "edit.copy_audio_as_midi");
  EXPECT_EQ(row.label, "Audio as MIDI");
  EXPECT_EQ(joined(row.menu), "Edit > Selective Copy");
  EXPECT_EQ(row.params, "{track?, start?, end?}: monophonic pitch tracking of the selected audio");
  EXPECT_FALSE(row.shortcut.has_value());
  // Compared by address because predicate_name() has no entry for has_range and would answer
  // "other".
  EXPECT_EQ(row.enabled, &cmd::has_range);
  EXPECT_TRUE(row.journaled);
  // Journaled and undoable are independent flags: this row sets the first and not the second, as
  // markers.recall does.
  EXPECT_FALSE(row.undoable);
  EXPECT_FALSE(row.view_only);
  EXPECT_EQ(cmd::find_command("edit.copy_audio_as_midi")->run, row.run);
}

}  // namespace event_table_test

namespace event_table_test {

// Every row runs: whatever its parameters, none answers that it is not built.
TEST(EventTable, NoRowAnswersUnsupported) {
  // Copies the rows of both lists into one vector so that a single loop covers them. A row added
  // to either list is picked up without a change here.
  std::vector<cmd::CommandSpec> rows(cmd::event::specs().begin(), cmd::event::specs().end());
  rows.insert(rows.end(), cmd::audio_midi::specs().begin(), cmd::audio_midi::specs().end());
  for (const auto& row : rows) {
    // Each row runs twice: with an empty object, which exercises missing parameters and defaults,
    // and with an explicit range. The nested pairs with a text first are read by the JSON library
    // as the object {"start": 0, "end": 4800}.
    for (const auto& params : {nlohmann::ordered_json::object(), nlohmann::ordered_json{{"start", 0}, {"end", 4800}}}) {
      // A new session for each run keeps one command's edits from deciding how the next one
      // answers.
      auto session = davud_model::session::Session::create("Rows", 48000);
      session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), "A");
      // The id is read back from the session after add_track, so the test doesn't depend on how
      // ids are numbered.
      session.edit.selected_tracks = {session.tracks[0].id};
      // Covers the same 0 to 4800 as the explicit parameters, so a command that falls back to the
      // selection finds a range that isn't empty.
      session.edit.selection = {0, 4800};
      // The session is moved into the engine, so its track and selection have to be set up before
      // this line.
      davud_engine::Engine engine(std::move(session));
      const auto result = engine.execute(row.id, params);
      // Success isn't required. A refusal, for example over a missing parameter, is an acceptable
      // answer, and just the kind of the error is examined.
      if (!result) {
        EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Unsupported)
            << row.id << ": " << result.error().display();
        // An internal error is ruled out too: a command given poor parameters has to refuse them
        // in an ordinary way.
        EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Internal)
            << row.id << ": " << result.error().display();
      }
    }
  }
}

}  // namespace event_table_test
