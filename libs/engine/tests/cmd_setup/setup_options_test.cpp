// The rows of the setup and options family: their table entries, the option
// switches, the shortcut listing and the transcription settings.

#include <algorithm>
#include <string>
#include <vector>

#include "davud/engine/cmd/command.h"
#include "setup_fixture.h"

namespace setup_options_test {

using namespace setup_fixture;

// Expected table entry of one command. The test below finds the command by id and compares the
// other fields with what the table holds.
struct Row {
  std::string id;
  std::string label;
  // Menu path from the outermost menu inwards. An empty path is a row that sits in no menu, as
  // session.info does.
  std::vector<std::string> menu;
  // False only for setup.keyboard_shortcuts, whose reply is a listing.
  bool journaled;
  // True only for setup.io, setup.current_timecode and session.info. The option switches are
  // journaled but not undoable, which is why their own test expects no undo steps.
  bool undoable;
};

// The paths are copied into kRows while it is initialised, so they must stay above it in this
// file.
const std::vector<std::string> kOptions = {"Options"};
const std::vector<std::string> kStudio = {"Studio"};
const std::vector<std::string> kMidi = {"Studio", "MIDI"};

// The id is the key, not the label: setup.hardware and setup.playback_engine are both labelled
// "Audio Interface...". A new option switch needs an entry here and another in kSwitches.
const std::vector<Row> kRows = {
    {"options.overwrite_punch", "Overwrite Punch", kOptions, true, false},
    {"options.transport_online", "Sync Online", kOptions, true, false},
    {"options.dynamic_transport", "Independent Play Start", kOptions, true, false},
    {"options.marker_target_follows_selection", "Marker Target Follows First Selected Track", kOptions, true, false},
    {"options.midi_thru", "MIDI Thru", kOptions, true, false},
    {"options.auto_place_at_clips", "Auto-Place Clips", kOptions, true, false},
    {"options.keyboard_lock", "Lock Mode and Tool Keys", kOptions, true, false},
    {"options.calibration_mode", "Level Calibration", kOptions, true, false},
    {"options.midi_live_mode", "MIDI Live Mode", kOptions, true, false},
    {"options.low_latency_monitoring", "Low Latency Monitoring", kOptions, true, false},
    {"setup.hardware", "Audio Interface...", kStudio, true, false},
    {"setup.playback_engine", "Audio Interface...", kStudio, true, false},
    {"setup.disk_allocation", "Recording Folders...", kStudio, true, false},
    {"setup.peripherals", "Devices...", kStudio, true, false},
    {"setup.io", "Buses & Outputs...", kStudio, true, true},
    {"setup.current_timecode", "Current Timecode Position...", kStudio, true, true},
    {"setup.current_feet_frames", "Current Film Feet Position...", kStudio, true, false},
    {"setup.external_timecode_offset", "External Timecode Offset...", kStudio, true, false},
    {"setup.video_sync_offset", "Video Sync Offset...", kStudio, true, false},
    {"setup.click_countoff", "Click and Count-In...", kStudio, true, false},
    {"setup.keyboard_shortcuts", "Keyboard Shortcuts...", kStudio, false, false},
    {"setup.midi_studio", "MIDI Setup...", kMidi, true, false},
    {"setup.midi_beat_clock", "MIDI Clock Output...", kMidi, true, false},
    {"setup.midi_input_filter", "MIDI Input Filter...", kMidi, true, false},
    {"setup.midi_input_devices", "MIDI Input Devices...", kMidi, true, false},
    {"setup.transcription_settings", "Transcription Settings...", kStudio, true, false},
    {"session.info", "Project Info", {}, true, true},
};

// All rows run on one engine, in table order, so the switches toggled by earlier rows stay toggled
// for later ones. Each message carries the row id, since a failure inside the loop would not show
// which row it came from.
TEST(SetupRows, EveryRowIsInTheTableWithItsTextsAndFlagsAndRuns) {
  Engine engine(Session::create("Song", 48'000));
  for (const Row& row : kRows) {
    const auto* spec = davud_engine::cmd::find_command(row.id);
    // Stops the test on an unknown id, because every check after this one reads through the
    // pointer.
    ASSERT_NE(spec, nullptr) << row.id;
    EXPECT_EQ(spec->label, row.label) << row.id;
    // Copied into a vector of strings so that the whole path is compared, in order: Studio
    // followed by MIDI does not equal Studio alone.
    EXPECT_EQ(std::vector<std::string>(spec->menu.begin(), spec->menu.end()), row.menu) << row.id;
    EXPECT_FALSE(spec->shortcut.has_value()) << row.id;
    EXPECT_EQ(spec->journaled, row.journaled) << row.id;
    EXPECT_EQ(spec->undoable, row.undoable) << row.id;
    EXPECT_FALSE(spec->view_only) << row.id;
    // Checks only that the parameter description opens like a JSON object, not what it lists.
    EXPECT_TRUE(spec->params.starts_with("{")) << row.id;
    // Nothing has been added to the project, so a row must not need a track or clip to be
    // available.
    EXPECT_TRUE(spec->enabled(engine).has_value()) << row.id;
    // Without parameters every row runs: it reports or toggles, and none is a stand-in.
    const auto result = engine.execute(row.id, Json::object());
    // These two cannot run without a value to set, so an empty object must come back as BadParams.
    // The other rows report or toggle when given nothing.
    if (row.id == "setup.current_timecode" || row.id == "setup.current_feet_frames") {
      ASSERT_FALSE(result.has_value()) << row.id;
      EXPECT_EQ(result.error().kind, davud_engine::EngineError::Kind::BadParams) << row.id;
    } else {
      // The error text is only read when the assertion fails, and the assertion ends the test
      // before a missing result is used.
      ASSERT_TRUE(result.has_value()) << row.id << ": " << result.error().display();
      EXPECT_TRUE(result->is_object()) << row.id;
    }
  }
}

// Flags a new project holds: MIDI thru starts on, every other switch off.
struct Switch {
  std::string id;
  // Name under which the edit state keeps the switch. It differs from the command id for the
  // marker target and the keyboard lock, so neither can be derived from the other.
  std::string flag;
  bool initially_on;
};

// Holds the same ten ids as the options rows of kRows. The replies name the flag and not the id,
// so both columns are checked.
const std::vector<Switch> kSwitches = {
    {"options.overwrite_punch", "options.overwrite_punch", false},
    {"options.transport_online", "options.transport_online", false},
    {"options.dynamic_transport", "options.dynamic_transport", false},
    {"options.marker_target_follows_selection", "options.marker_target_follows_first_selected_track", false},
    {"options.midi_thru", "options.midi_thru", true},
    {"options.auto_place_at_clips", "options.auto_place_at_clips", false},
    {"options.keyboard_lock", "options.edit_tool_mode_keyboard_lock", false},
    {"options.calibration_mode", "options.calibration_mode", false},
    {"options.midi_live_mode", "options.midi_live_mode", false},
    {"options.low_latency_monitoring", "options.low_latency_monitoring", false},
};

// GoogleTest builds a new fixture object for every test, so settings do not pass from one test to
// the next, only between the steps within one.
class SetupOptionSwitches : public SetupTest {};

// Follows each switch through one fixed sequence in which every step relies on the state left by
// the step before. MIDI thru goes on, off, on, stays on twice, then off, and ends on.
TEST_F(SetupOptionSwitches, ToggleWithoutValueSetWithBooleanAndIgnoreOtherTypes) {
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(edit().flag(s.flag), s.initially_on);
    // Toggles from the initial state, then back.
    EXPECT_EQ(run(s.id), (Json{{"flag", s.flag}, {"value", !s.initially_on}}));
    EXPECT_EQ(edit().flag(s.flag), !s.initially_on);
    // The text "yes" is not a boolean, so it counts as no value and toggles. This brings the
    // switch back to its initial state.
    EXPECT_EQ(run(s.id, Json{{"value", "yes"}}), (Json{{"flag", s.flag}, {"value", s.initially_on}}));
    // An explicit value is idempotent.
    EXPECT_EQ(run(s.id, Json{{"value", true}})["value"], true);
    // The repeat tells setting from toggling: a toggle would turn the flag off here.
    EXPECT_EQ(run(s.id, Json{{"value", true}})["value"], true);
    EXPECT_TRUE(edit().flag(s.flag));
    // Leaves every switch off whatever it started as, so the toggle that closes the loop must give
    // true for all of them.
    EXPECT_EQ(run(s.id, Json{{"value", false}})["value"], false);
    EXPECT_FALSE(edit().flag(s.flag));
    // Params that are not an object toggle too.
    EXPECT_EQ(run(s.id, Json::array())["value"], true);
  }
  // Switches leave no undo step of their own, but the journal and the document change.
  EXPECT_EQ(undo_steps(), 0U);
}

class SetupShortcuts : public SetupTest {};

// The expected ids come from the command table itself, so a new shortcut needs no change here.
// Comparing vectors checks the order as well as the members.
TEST_F(SetupShortcuts, ListsTableRowsWithShortcutsInOrder) {
  const Json all = run("setup.keyboard_shortcuts");
  std::vector<std::string> expected;
  for (const auto& spec : davud_engine::cmd::command_specs()) {
    if (spec.shortcut) expected.emplace_back(spec.id);
  }
  std::vector<std::string> listed;
  for (const auto& row : all["shortcuts"]) listed.push_back(row["id"]);
  EXPECT_EQ(listed, expected);
  // Two empty lists would also compare equal, so this makes sure that the check above saw some
  // rows.
  ASSERT_FALSE(listed.empty());

  // Returns the listed row with this id, or a null value when the id is not listed. The setup.io
  // check further down relies on that null.
  const auto entry = [&](const std::string& id) {
    const auto& rows = all["shortcuts"];
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Json& row) { return row["id"] == id; });
    return found == rows.end() ? Json() : *found;
  };
  // The menu path is replied as one text joined with " > ", where the table holds it as separate
  // parts.
  EXPECT_EQ(entry("view.back"),
            (Json{{"id", "view.back"}, {"label", "Previous View"}, {"menu", "View > Navigate"}, {"shortcut", "Alt+Z"}}));
  // A row outside every menu lists an empty menu.
  const auto no_menu = std::find_if(davud_engine::cmd::command_specs().begin(), davud_engine::cmd::command_specs().end(),
                                    [](const auto& spec) { return spec.shortcut && spec.menu.empty(); });
  // Must come before the iterator is read for its id on the next line.
  ASSERT_NE(no_menu, davud_engine::cmd::command_specs().end());
  EXPECT_EQ(entry(std::string(no_menu->id))["menu"], "");
  // This family's rows have no shortcuts.
  EXPECT_TRUE(entry("setup.io").is_null());

  // A filter that is not a string is no filter.
  EXPECT_EQ(run("setup.keyboard_shortcuts", Json{{"filter", 5}}), all);
  EXPECT_EQ(run("setup.keyboard_shortcuts", Json{{"filter", ""}}), all);
  EXPECT_EQ(undo_steps(), 0U);
}

// The filter is lowered before it is compared. "FIT PROJECT" becomes "fit project", which is found
// in the lowered label of view.zoom_fit, while the id with its underscore does not contain it.
TEST_F(SetupShortcuts, FilterMatchesIdOrLowerCasedLabelWithoutRegardToItsOwnCase) {
  struct Case {
    std::string filter;
    std::string present;  // an id the listing must hold
    std::string absent;   // one it must not
  };
  const std::vector<Case> cases = {
      {"zoom", "view.zoom_fit", "view.back"},
      {"ZOOM", "view.zoom_fit", "session.new"},
      {"FIT PROJECT", "view.zoom_fit", "view.zoom_to_selection"},  // through the label only
      {"previous view", "view.back", "view.forward"},
      {"no row is called like this", "", "view.back"},
  };
  for (const Case& c : cases) {
    const Json reply = run("setup.keyboard_shortcuts", Json{{"filter", c.filter}});
    std::vector<std::string> ids;
    for (const auto& row : reply["shortcuts"]) ids.push_back(row["id"]);
    // A case may leave this id empty, and then only the absent id is checked.
    if (!c.present.empty()) {
      EXPECT_NE(std::find(ids.begin(), ids.end(), c.present), ids.end()) << c.filter;
    }
    EXPECT_EQ(std::find(ids.begin(), ids.end(), c.absent), ids.end()) << c.filter;
  }
  // The loop looks at two ids a case, while this compares whole replies, so the order and all
  // fields must match too.
  EXPECT_EQ(run("setup.keyboard_shortcuts", Json{{"filter", "ZOOM"}}),
            run("setup.keyboard_shortcuts", Json{{"filter", "zoom"}}));
}

class SetupTranscription : public SetupTest {};

// One run of requests on the same project, where each reply reflects what the earlier ones stored.
TEST_F(SetupTranscription, StoresSwitchAndLanguageText) {
  constexpr std::string_view kId = "setup.transcription_settings";
  EXPECT_EQ(run(kId), (Json{{"enabled", false}, {"language", "en"}}));
  EXPECT_EQ(run(kId, Json{{"enabled", true}, {"language", "  de  "}}), (Json{{"enabled", true}, {"language", "de"}}));
  EXPECT_TRUE(edit().flag("transcription.enabled"));
  // The switch is a bare flag name, but the language is kept in the same set as a name=value
  // entry. The text is trimmed before it is stored.
  EXPECT_TRUE(edit().flags.contains("transcription.language=de"));
  // Wrong types change nothing.
  EXPECT_EQ(run(kId, Json{{"enabled", 1}, {"language", 7}}), (Json{{"enabled", true}, {"language", "de"}}));
  // Blank clears the text, so the default shows again.
  EXPECT_EQ(run(kId, Json{{"enabled", false}, {"language", "   "}}), (Json{{"enabled", false}, {"language", "en"}}));
  // Looks for an entry with any language, so "en" must be filled in when reporting and not written
  // back as a setting.
  EXPECT_FALSE(std::any_of(edit().flags.begin(), edit().flags.end(),
                           [](const std::string& f) { return f.starts_with("transcription.language="); }));
  const std::string long_text(300, 'x');
  // Text over 200 characters is cut, not refused: 300 go in and the first 200 are kept.
  EXPECT_EQ(run(kId, Json{{"language", long_text}})["language"], std::string(200, 'x'));
}

}  // namespace setup_options_test
