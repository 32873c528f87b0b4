// The command table as a whole: its rows, their order, flags, predicates,
// shortcuts and menus, lookup by id, and the description of a row.

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace cmd_table_test_detail {

namespace cmd = davud_engine::cmd;
using davud_engine::Engine;
using davud_engine::EngineError;
using Json = nlohmann::ordered_json;

// Checks the full command table from several sides, with `command_specs()` as the list the rest is
// measured against: the families joined in order must reproduce it, `find_command` must point into
// it, and a few rows are run on an `Engine`. The counts are linked, so a new row changes the
// total, its family's count, one flag group and one predicate group, and perhaps the shortcut or
// menu counts. `position_of` counts from 1 and gives the table's size plus 1 for an unknown id.
std::size_t position_of(std::string_view id) {
  const auto table = cmd::command_specs();
  const auto at = std::find_if(table.begin(), table.end(), [&](const cmd::CommandSpec& row) { return row.id == id; });
  return static_cast<std::size_t>(at - table.begin()) + 1;
}

TEST(CommandTableTest, RowsInOrderWithUniqueWellFormedIds) {
  const auto table = cmd::command_specs();
  // Stops the test on a wrong size, before the fixed index below is used. `table[117]` counts from
  // 0 and is the 118th row, while `position_of` counts from 1, so 326 there means `table[325]`.
  ASSERT_EQ(table.size(), 543U);
  EXPECT_EQ(table.front().id, "session.new");
  EXPECT_EQ(table.back().id, "band.ask");
  EXPECT_EQ(table[117].id, "view.zoom_in");
  EXPECT_EQ(position_of("render_fx.process"), 326U);
  EXPECT_EQ(position_of("band.state"), 526U);

  // `regex_match` needs the whole id to fit: two parts joined by one dot, each beginning with a
  // small letter and going on with small letters, digits or underscores.
  const std::regex rule("[a-z][a-z0-9_]*\\.[a-z][a-z0-9_]*");
  std::set<std::string_view> ids;
  for (const auto& row : table) {
    EXPECT_TRUE(std::regex_match(std::string(row.id), rule)) << row.id;
    // `insert` reports false in `second` when the id is already in the set, which is how a repeat
    // shows.
    EXPECT_TRUE(ids.insert(row.id).second) << "repeated id " << row.id;
    EXPECT_FALSE(row.label.empty()) << row.id;
    EXPECT_NE(row.enabled, nullptr) << row.id;
    EXPECT_TRUE(row.runs()) << row.id;
  }
  // The same list on every call.
  EXPECT_EQ(cmd::command_specs().data(), table.data());
}

TEST(CommandTableTest, FamiliesConcatenateInTheirCounts) {
  // The counts add up to the 543 rows of the table. They also explain fixed positions: the
  // families from "file" to "render_fx" hold 326 rows, so `render_fx.process` is row 326, and 525
  // rows come before "band", so `band.state` is row 526.
  const std::map<std::string_view, std::size_t> counts = {
      {"file", 25},        {"edit", 56},         {"edit_more", 36},   {"view", 15},       {"navigate", 9},
      {"track", 48},       {"clip", 24},         {"event", 24},       {"mix", 38},        {"options", 27},
      {"transport", 13},   {"tab", 1},           {"query", 8},        {"health", 1},      {"render_fx", 1},
      {"audio_edit", 2},   {"snapshots", 7},     {"audio_midi", 1},   {"midi", 12},       {"view_more", 57},
      {"track_more", 21},  {"clip_more", 7},     {"clip_list", 2},    {"auto_rename", 1}, {"event_more", 19},
      {"setup_more", 29},  {"clap", 1},          {"vst3", 1},         {"surround", 3},    {"plugin_state", 2},
      {"instrument", 6},   {"sampler", 2},       {"video", 3},        {"zoom_toggle", 2}, {"remove_silence", 1},
      {"retime", 10},      {"assist", 6},        {"assist_session", 4}, {"band", 18}};
  ASSERT_EQ(cmd::kFamilies.size(), 39U);
  const auto table = cmd::command_specs();
  // Walks the full table in step with the families. A family out of order shows as differing ids.
  std::size_t at = 0;
  for (const auto& family : cmd::kFamilies) {
    const auto rows = family.specs();
    // `at` throws for a name that is not in the map, so a family missing from `counts` fails the
    // test instead of being passed over.
    EXPECT_EQ(rows.size(), counts.at(family.name)) << family.name;
    for (const auto& row : rows) {
      ASSERT_LT(at, table.size());
      EXPECT_EQ(table[at].id, row.id) << family.name;
      ++at;
    }
  }
  // Reaching the end exactly shows that the table has no row beyond those the families supply.
  EXPECT_EQ(at, table.size());
  EXPECT_EQ(cmd::kFamilies.front().name, "file");
  EXPECT_EQ(cmd::kFamilies[12].name, "query");
  EXPECT_EQ(cmd::kFamilies.back().name, "band");
}

TEST(CommandTableTest, FlagCombinations) {
  std::map<std::string, std::vector<std::string_view>> by_combination;
  for (const auto& row : cmd::command_specs()) {
    // The key joins the letters of the set flags in a fixed order, so a row that is journaled and
    // undoable becomes "JU". A row with no flag gives an empty key, filed under "0".
    std::string key = std::string(row.journaled ? "J" : "") + (row.undoable ? "U" : "") + (row.view_only ? "V" : "");
    by_combination[key.empty() ? "0" : key].push_back(row.id);
    // A view-only row may carry neither of the other flags, which is why "V" appears below without
    // a combined form.
    if (row.view_only) {
      EXPECT_FALSE(row.journaled || row.undoable) << row.id;
    }
  }
  // The five groups cover the table: 302 + 203 + 1 + 13 + 24 = 543. The "U" and "V" lists are
  // compared as vectors, so their table order counts too.
  EXPECT_EQ(by_combination["JU"].size(), 302U);
  EXPECT_EQ(by_combination["J"].size(), 203U);
  EXPECT_EQ(by_combination["U"], (std::vector<std::string_view>{"mix.plugin_preset"}));
  EXPECT_EQ(by_combination["V"],
            (std::vector<std::string_view>{"view.zoom_in", "view.zoom_out", "view.zoom_by", "view.zoom_set",
                                           "view.zoom_preset", "view.zoom_to_selection", "view.zoom_fit",
                                           "view.scroll", "view.waveform_zoom", "view.show_cursor",
                                           "view.show_playhead", "view.back", "view.forward"}));
  // Copied into a set, so for the rows without flags membership matters and order does not.
  const std::set<std::string_view> none(by_combination["0"].begin(), by_combination["0"].end());
  EXPECT_EQ(none, (std::set<std::string_view>{
                      "file.get_info", "session.inspect", "track.inspect", "clip.inspect", "engine.commands",
                      "engine.history", "engine.plugins", "engine.coverage", "session.format_time",
                      "session.audio_health", "mix.snapshots", "midi.notes", "view.flags", "event.time_ops_window",
                      "event.tempo_ops_window", "event.midi_ops_window", "setup.keyboard_shortcuts",
                      "engine.clap_plugins", "engine.vst3_plugins", "mix.insert_state", "video.list",
                      "edit.remove_silence_preview", "assist.analyze", "band.state"}));
}

TEST(CommandTableTest, PredicateCounts) {
  // Keyed by function address, so a row belongs to a shared predicate when it holds that very
  // function, not one that merely gives the same answer.
  const std::map<cmd::Predicate, std::string> shared = {
      {&cmd::always, "always"},           {&cmd::has_selection, "has_selection"},
      {&cmd::has_range, "has_range"},     {&cmd::has_tracks, "has_tracks"},
      {&cmd::has_clipboard, "has_clipboard"}, {&cmd::can_undo, "can_undo"},
      {&cmd::can_redo, "can_redo"}};
  std::map<std::string, std::size_t> counts;
  std::map<std::string_view, cmd::Predicate> family_rows;
  for (const auto& row : cmd::command_specs()) {
    const auto found = shared.find(row.enabled);
    if (found != shared.end()) {
      ++counts[found->second];
    } else {
      // Whatever is not shared is kept with its id, so a row that takes on a predicate outside the
      // shared list turns up here and breaks the comparison at the end.
      family_rows[row.id] = row.enabled;
    }
  }
  // The shared counts add up to 527, and with the 16 rows of `expected` they make the full 543. A
  // predicate that no row uses would read as 0 here.
  EXPECT_EQ(counts["always"], 285U);
  EXPECT_EQ(counts["has_selection"], 155U);
  EXPECT_EQ(counts["has_range"], 46U);
  EXPECT_EQ(counts["has_tracks"], 36U);
  EXPECT_EQ(counts["has_clipboard"], 3U);
  EXPECT_EQ(counts["can_undo"], 1U);
  EXPECT_EQ(counts["can_redo"], 1U);
  EXPECT_EQ(cmd::find_command("edit.undo")->enabled, &cmd::can_undo);
  EXPECT_EQ(cmd::find_command("edit.redo")->enabled, &cmd::can_redo);

  const std::map<std::string_view, cmd::Predicate> expected = {
      {"session.revert", &cmd::file::has_document_path},
      {"edit.restore_last_selection", &cmd::edit::has_last_selection},
      {"edit.paste_clip_level", &cmd::edit_more::has_clip_level_clipboard},
      {"edit.paste_clip_effects", &cmd::edit_more::has_clip_effects_clipboard},
      {"edit.paste_merge_markers", &cmd::edit_more::has_marker_clipboard},
      {"edit.paste_to_current_automation", &cmd::edit_more::has_automation_clipboard},
      {"track.split_into_mono", &cmd::track::can_split_mono},
      {"track.midi_to_audio", &cmd::track::can_convert_to_audio},
      {"clip.remove_snap_point", &cmd::clip::has_snap_point},
      {"mix.snapshot_recall", &cmd::snapshots::has_snapshots},
      {"mix.snapshot_next", &cmd::snapshots::has_snapshots},
      {"mix.snapshot_previous", &cmd::snapshots::has_snapshots},
      {"mix.snapshot_rename", &cmd::snapshots::has_snapshots},
      {"mix.snapshot_delete", &cmd::snapshots::has_snapshots},
      {"clip.clear", &cmd::clip_list::has_list_selection},
      {"clip.auto_rename", &cmd::auto_rename::has_clip_selection}};
  EXPECT_EQ(family_rows, expected);
}

TEST(CommandTableTest, ShortcutsAreUniqueAndWellFormed) {
  // Modifiers must stand in the order Cmd, Alt, Shift, so "Cmd+Alt+S" fits and "Alt+Cmd+S" does
  // not. With one spelling for each key combination, comparing the texts is enough to find a
  // shared shortcut.
  const std::regex rule("(Cmd\\+)?(Alt\\+)?(Shift\\+)?([A-Z]|F2|PageUp|PageDown|Up|Down|Left|Right|End|Enter|Escape|Space|\\[|\\])");
  std::map<std::string_view, std::string_view> owner;
  for (const auto& row : cmd::command_specs()) {
    if (!row.shortcut) continue;
    EXPECT_TRUE(std::regex_match(std::string(*row.shortcut), rule)) << *row.shortcut;
    EXPECT_TRUE(owner.emplace(*row.shortcut, row.id).second) << "shared shortcut " << *row.shortcut;
  }
  // The size is checked before the lookups below, because `owner[...]` would add an entry for a
  // key that is not there.
  EXPECT_EQ(owner.size(), 43U);
  EXPECT_EQ(owner["Space"], "transport.toggle");
  EXPECT_EQ(owner["Escape"], "edit.select_none");
  EXPECT_EQ(owner["Cmd+Alt+S"], "session.save_as");
  EXPECT_EQ(owner["["], "markers.previous");
  EXPECT_EQ(cmd::find_command("edit.select_none")->label, "Deselect All");
  EXPECT_EQ(cmd::find_command("edit.consolidate")->label, "Merge into One Clip");
}

TEST(CommandTableTest, MenusAndTextsOfDescribedRows) {
  const auto* mix = cmd::find_command("file.import_session_data");
  // The menu path is copied into a vector so that it can be compared as a whole, from the top menu
  // down to the innermost one.
  EXPECT_EQ(std::vector<std::string_view>(mix->menu.begin(), mix->menu.end()),
            (std::vector<std::string_view>{"File", "Import"}));
  EXPECT_TRUE(cmd::find_command("clip.remove_unused")->menu.empty());
  const auto* note_grid = cmd::find_command("view.midi_editor_clip_effects");
  EXPECT_EQ(std::vector<std::string_view>(note_grid->menu.begin(), note_grid->menu.end()),
            (std::vector<std::string_view>{"View", "More Panels", "Lower Dock", "NoteGrid"}));
  EXPECT_EQ(cmd::find_command("setup.session")->params,
            "{frame_rate?: '29.97 Drop'\u2026, bit_depth?: 16|24|32f, timecode_start?: position, name?}");
  EXPECT_EQ(cmd::find_command("mix.insert_state")->params,
            "{track, slot: 0..9 | \"a\"..\"j\" | \"instrument\", state: base64 | null} \u2192 {bytes}. Not undoable "
            "and not journaled (states can be large).");
  EXPECT_EQ(cmd::find_command("session.audio_health")->label, "Project Audio Health");
  EXPECT_EQ(cmd::find_command("engine.history")->menu.size(), 1U);

  // Paths whose rows are all described here hold exactly their number of rows.
  std::map<std::vector<std::string_view>, std::size_t> paths;
  // Counts rows by their complete path, so {"View", "Clip"} and {"View", "Rulers"} are separate
  // entries. Rows without a menu are left out.
  for (const auto& row : cmd::command_specs()) {
    if (!row.menu.empty()) ++paths[std::vector<std::string_view>(row.menu.begin(), row.menu.end())];
  }
  // Just these paths are held to a number. A row added to one of them must raise its count here;
  // other paths are not compared.
  const std::map<std::vector<std::string_view>, std::size_t> full_counts = {
      {{"View", "Timeline Sections"}, 15}, {{"View", "Rulers"}, 9}, {{"View", "Clip"}, 12},
      {{"View", "Waveforms"}, 5},          {{"View", "Send Faders"}, 12}, {{"View", "Navigate"}, 4},
      {{"AI Session"}, 8},     {{"Studio", "MIDI"}, 4}};
  for (const auto& [path, count] : full_counts) EXPECT_EQ(paths[path], count) << path.front();
}

TEST(CommandTableTest, LookupIsExact) {
  ASSERT_NE(cmd::find_command("view.zoom_in"), nullptr);
  EXPECT_EQ(cmd::find_command("view.zoom_in")->id, "view.zoom_in");
  // Near misses: a capital letter, a trailing space, a prefix of a real id, nothing at all, and a
  // family with no command. Both ways of looking up must return null for each.
  for (const char* miss : {"View.zoom_in", "view.zoom_in ", "view.zoom", "", "view."}) {
    EXPECT_EQ(cmd::find_command(miss), nullptr) << miss;
    EXPECT_EQ(cmd::find_command_linear(cmd::command_specs(), miss), nullptr) << miss;
  }
  // The index and the walk agree on every row.
  for (const auto& row : cmd::command_specs()) {
    // The addresses are compared, not the contents, so a lookup has to return the table's own row.
    // `row` must stay a reference for this; the address of a loop copy would not match.
    EXPECT_EQ(cmd::find_command(row.id), &row);
    EXPECT_EQ(cmd::find_command(cmd::command_specs(), row.id), &row);
    EXPECT_EQ(cmd::find_command_linear(cmd::command_specs(), row.id), &row);
  }
}

// `info` asks the predicate at the moment of the call. The same row is therefore disabled with a
// reason on a new engine and enabled without one after history has been pushed, and the earlier
// result has to be fetched again.
TEST(CommandTableTest, InfoFollowsThePredicate) {
  Engine engine;
  const auto* undo = cmd::find_command("edit.undo");
  auto info = undo->info(engine);
  EXPECT_FALSE(info.enabled);
  EXPECT_EQ(info.disabled_reason, "nothing to undo");

  engine.push_undo("Change", engine.snapshot());
  engine.session_mut().name = "changed";
  engine.push_undo("Change", std::make_shared<const davud_model::session::Session>());
  info = undo->info(engine);
  EXPECT_TRUE(info.enabled);
  EXPECT_EQ(info.disabled_reason, std::nullopt);

  // In JSON an empty menu stays an empty array, whereas an absent shortcut or reason becomes null.
  const Json described = cmd::find_command("clip.remove_unused")->info(engine).to_json();
  EXPECT_EQ(described["menu"], Json::array());
  EXPECT_TRUE(described["shortcut"].is_null());
  EXPECT_TRUE(described["disabled_reason"].is_null());
}

// The calls are meant to fail inside the handlers. A `BadParams` error with the handler's own
// wording shows that the row was found, enabled and run. There is an audio track, but the empty
// `tracks` list and the lack of a selection leave nothing to work on.
TEST(CommandTableTest, AssistRowsRunTheirHandlers) {
  Engine engine;
  engine.session_mut().add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  const std::pair<const char*, const char*> rows[] = {
      {"assist.ask", "bad parameters for `assist.ask`: `text` required"},
      {"assist.tempo", "bad parameters for `assist.tempo`: select the audio to find the tempo of"},
      {"assist.audio_to_midi", "bad parameters for `assist.audio_to_midi`: select the audio clip to read the notes of"},
  };
  for (const auto& [id, error] : rows) {
    const auto result = engine.execute(id, Json{{"tracks", Json::array()}});
    ASSERT_FALSE(result.has_value()) << id;
    EXPECT_EQ(result.error().kind, EngineError::Kind::BadParams) << id;
    EXPECT_EQ(result.error().display(), error);
  }
}

TEST(CommandTableTest, ViewSideRowsRunTheirHandlers) {
  Engine engine;
  // These need neither tracks nor parameters, so a new engine and an empty object must be enough
  // for each to succeed.
  for (const char* id : {"transport.status", "view.flags", "view.zoom_in", "options.click", "edit.tab"}) {
    const auto result = engine.execute(id, Json::object());
    EXPECT_TRUE(result.has_value()) << id << ": " << (result ? "" : result.error().display());
  }
}

TEST(CommandTableTest, ThreadsAskingAtOnceSeeOneTable) {
  // Sized before any thread starts, so the vector does not reallocate while they write. Each
  // thread stores into its own element, and no lock is needed for that.
  std::vector<const cmd::CommandSpec*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it while the thread may still be
    // waiting to run.
    threads.emplace_back([&seen, i] { seen[i] = cmd::find_command("band.ask"); });
  }
  // All threads must have finished before `seen` is read. `band.ask` is the last row, so every
  // pointer must equal the address of `back()`, which shows that the threads met one table and not
  // several copies.
  for (auto& thread : threads) thread.join();
  for (const auto* row : seen) EXPECT_EQ(row, &cmd::command_specs().back());
}

}  // namespace cmd_table_test_detail
