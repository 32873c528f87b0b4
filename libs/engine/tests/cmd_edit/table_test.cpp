// The two edit lists as the command table holds them: order, texts, menus,
// predicates and flags of every row, and the parameter texts callers see.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"

namespace edit_table_test {

namespace cmd = davud_engine::cmd;

// Holds a written-out copy of the edit part of the command table and compares the real table with
// it field by field. Position carries meaning: the rows are matched by index, first across the two
// edit lists and then inside the whole table, so inserting or moving a command means changing the
// same place here. Two helpers turn menu paths and predicate pointers into text, so that a
// mismatch reads as words. A last test compares the parameter texts of a few commands.
struct ExpectedRow {
  // Rows of both lists use the `edit.` prefix, so the id does not tell which list a command
  // belongs to; only its position does.
  std::string_view id;
  // Not unique: \"Clip Level\" is the label of the cut, clear and copy rows, told apart by their
  // menus. An undoable command also names its undo step with this text.
  std::string_view label;
  std::string_view shortcut;  // empty: none
  std::string_view menu;      // "Edit > Selection"; empty: no menu place
  // The predicate's name as predicate_name spells it, since a function pointer would print as a
  // bare address in a failure.
  std::string_view enabled;
  // True for rows that leave an undo step. Copying and changing the selection do not, and neither
  // do undo and redo themselves.
  bool undoable;
};

// The first 56 rows are the first list, the other 36 the second.
constexpr ExpectedRow kRows[] = {
    {"edit.undo", "Undo", "Cmd+Z", "Edit", "can_undo", false},
    {"edit.redo", "Redo", "Cmd+Shift+Z", "Edit", "can_redo", false},
    {"edit.restore_last_selection", "Recall Last Selection", "", "Edit", "has_last_selection", false},
    {"edit.cut", "Cut", "Cmd+X", "Edit", "has_range", true},
    {"edit.copy", "Copy", "Cmd+C", "Edit", "has_range", false},
    {"edit.paste", "Paste", "Cmd+V", "Edit", "has_clipboard", true},
    {"edit.clear", "Clear", "", "Edit", "has_range", true},
    {"edit.cut_clip_level", "Clip Level", "", "Edit > Selective Cut", "has_range", true},
    {"edit.clear_clip_level", "Clip Level", "", "Edit > Selective Clear", "has_range", true},
    {"edit.cut_all_automation", "All Automation", "", "Edit > Selective Cut", "has_range", true},
    {"edit.clear_all_automation", "All Automation", "", "Edit > Selective Clear", "has_range", true},
    {"edit.clear_pan_automation", "Pan Automation", "", "Edit > Selective Clear", "has_range", true},
    {"edit.clear_plugin_automation", "Plugin Automation", "", "Edit > Selective Clear", "has_range", true},
    {"edit.paste_repeat_to_fill", "Paste to Fill Selection", "", "Edit > Selective Paste", "has_clipboard", true},
    {"edit.select_all", "Select All", "Cmd+A", "Edit", "always", false},
    {"edit.select", "Set Selection", "", "", "always", false},
    {"edit.select_none", "Deselect All", "Escape", "", "always", false},
    {"edit.selection_to_timeline", "Playback Range from Selection", "", "Edit > Selection", "always", false},
    {"edit.timeline_to_selection", "Selection from Playback Range", "", "Edit > Selection", "always", false},
    {"edit.move_selection_left", "Move Selection Left", "", "Edit > Selection", "always", false},
    {"edit.move_selection_right", "Move Selection Right", "", "Edit > Selection", "always", false},
    {"edit.halve_selection", "Halve Selection", "", "Edit > Selection", "always", false},
    {"edit.double_selection", "Double Selection", "", "Edit > Selection", "always", false},
    {"edit.extend_selection_up", "Extend Selection Up", "", "Edit > Selection", "has_tracks", false},
    {"edit.extend_selection_down", "Extend Selection Down", "", "Edit > Selection", "has_tracks", false},
    {"edit.remove_selection_top", "Shrink Selection from Top", "", "Edit > Selection", "has_tracks", false},
    {"edit.remove_selection_bottom", "Shrink Selection from Bottom", "", "Edit > Selection", "has_tracks", false},
    {"edit.duplicate", "Duplicate", "Cmd+D", "Edit", "has_range", true},
    {"edit.repeat", "Repeat...", "", "Edit", "has_range", true},
    {"edit.shift", "Move in Time...", "", "Edit", "has_range", true},
    {"edit.insert_silence", "Insert Silence", "", "Edit", "has_range", true},
    {"edit.separate", "At Selection", "S", "Edit > Split", "has_selection", true},
    {"edit.separate_on_grid", "On Grid", "", "Edit > Split", "has_range", true},
    {"edit.separate_at_transients", "At Transients", "", "Edit > Split", "has_range", true},
    {"edit.rejoin", "Rejoin Split", "", "Edit", "has_selection", true},
    {"edit.trim_to_selection", "To Selection", "", "Edit > Trim", "has_range", true},
    {"edit.trim_start_to_insertion", "Start to Cursor", "", "Edit > Trim", "has_selection", true},
    {"edit.trim_end_to_insertion", "End to Cursor", "", "Edit > Trim", "has_selection", true},
    {"edit.trim_to_file_boundaries", "To File Boundaries", "", "Edit > Trim", "has_selection", true},
    {"edit.trim_to_fill_selection", "To Fill Selection", "", "Edit > Trim", "has_range", true},
    {"edit.mute_clips", "Mute", "Alt+M", "Edit", "has_selection", true},
    {"edit.copy_to_new_clipset", "New Version", "", "Edit > Copy Selection to...", "has_range", true},
    {"edit.remove_silence", "Remove Silence", "", "Edit", "has_range", true},
    {"edit.fades_create", "Create...", "", "Edit > Fades", "has_range", true},
    {"edit.fades_delete", "Delete", "", "Edit > Fades", "has_selection", true},
    {"edit.fade_to_start", "Fade to Start", "", "Edit > Fades", "has_selection", true},
    {"edit.fade_to_end", "Fade to End", "", "Edit > Fades", "has_selection", true},
    {"edit.nudge", "Nudge", "", "", "has_selection", true},
    {"edit.mode", "Edit Mode", "", "", "always", false},
    {"edit.snap_to_grid", "Snap to Grid", "", "", "always", false},
    {"edit.ripple_lock", "Ripple Lock", "", "", "always", false},
    {"edit.tool", "Edit Tool", "", "", "always", false},
    {"edit.move_clips", "Move Clips", "", "", "has_selection", true},
    {"edit.trim_clip", "Trim Clip", "", "", "always", true},
    {"edit.consolidate", "Merge into One Clip", "Cmd+Shift+G", "Edit", "has_range", true},
    {"edit.crossfade_adjust", "Adjust Crossfade", "", "", "always", true},
    {"edit.cut_pan_automation", "Pan Automation", "", "Edit > Selective Cut", "has_range", true},
    {"edit.cut_plugin_automation", "Plugin Automation", "", "Edit > Selective Cut", "has_range", true},
    {"edit.copy_all_automation", "All Automation", "", "Edit > Selective Copy", "has_range", false},
    {"edit.copy_pan_automation", "Pan Automation", "", "Edit > Selective Copy", "has_range", false},
    {"edit.copy_plugin_automation", "Plugin Automation", "", "Edit > Selective Copy", "has_range", false},
    {"edit.copy_clip_level", "Clip Level", "", "Edit > Selective Copy", "has_range", false},
    {"edit.paste_clip_level", "Paste Clip Level", "", "", "has_clip_level_clipboard", true},
    {"edit.copy_clip_effects", "Clip Chain", "", "Edit > Selective Copy", "has_selection", false},
    {"edit.cut_clip_effects", "Clip Chain", "", "Edit > Selective Cut", "has_selection", true},
    {"edit.clear_clip_effects", "Clip Chain", "", "Edit > Selective Clear", "has_selection", true},
    {"edit.paste_clip_effects", "Paste Clip Chain", "", "", "has_clip_effects_clipboard", true},
    {"edit.paste_merge_midi", "Merge MIDI", "", "Edit > Selective Paste", "has_clipboard", true},
    {"edit.paste_merge_markers", "Merge Markers", "", "Edit > Selective Paste", "has_marker_clipboard", true},
    {"edit.paste_to_current_automation", "To the Automation Shown", "", "Edit > Selective Paste", "has_automation_clipboard", true},
    {"edit.play_timeline", "Play Playback Range", "", "Edit > Selection", "always", false},
    {"edit.duplicate_extend", "Duplicate and Extend Selection", "", "Edit > Selection", "has_range", true},
    {"edit.extend_up_to_members", "Extend Selection Up to Members", "", "Edit > Selection", "has_selection", false},
    {"edit.extend_down_to_members", "Extend Selection Down to Members", "", "Edit > Selection", "has_selection", false},
    {"edit.marker_lane_move_up", "Move Selection to Marker Lane Above", "", "Edit > Selection", "always", false},
    {"edit.marker_lane_move_down", "Move Selection to Marker Lane Below", "", "Edit > Selection", "always", false},
    {"edit.marker_lane_extend_up", "Extend Selection to Marker Lane Above", "", "Edit > Selection", "always", false},
    {"edit.marker_lane_extend_down", "Extend Selection to Marker Lane Below", "", "Edit > Selection", "always", false},
    {"edit.space_clips", "Space Clips\u2026", "", "Edit", "has_selection", true},
    {"edit.snap_next", "Next", "", "Edit > Close Gap to", "has_selection", true},
    {"edit.snap_previous", "Previous", "", "Edit > Close Gap to", "has_selection", true},
    {"edit.copy_to_target_clipset", "Target Version", "", "Edit > Copy Selection to...", "has_range", true},
    {"edit.copy_to_duplicate_clipset", "Copy of Main Version", "", "Edit > Copy Selection to...", "has_range", true},
    {"edit.move_to_target_clipset", "Target Version", "", "Edit > Move Selection to...", "has_range", true},
    {"edit.move_to_new_clipset", "New Version", "", "Edit > Move Selection to...", "has_range", true},
    {"edit.move_to_duplicate_clipset", "Copy of Main Version", "", "Edit > Move Selection to...", "has_range", true},
    {"edit.stretch_to_range", "Stretch Selection to Playback Range", "", "Edit", "has_selection", true},
    {"edit.automation_coalesce_volume_to_clip_level", "Merge Volume Automation into Clip Level", "", "Edit > Automation", "has_selection", true},
    {"edit.automation_coalesce_clip_level_to_volume", "Merge Clip Level into Volume Automation", "", "Edit > Automation", "has_selection", true},
    {"edit.automation_trim_to_all", "Trim All Enabled Parameters", "", "Edit > Automation", "has_range", true},
    {"edit.automation_glide_to_all", "Ramp All Enabled Parameters", "", "Edit > Automation", "has_range", true},
    {"edit.automation_glide_pan", "Ramp Pan Only", "", "Edit > Automation", "has_range", true},
};

// Joins the levels of a menu path in the form used by the expected rows: the parts \"Edit\" and
// \"Selection\" become \"Edit > Selection\". The separator is left out while the text is still
// empty, so one level stands alone and a row without a menu place gives an empty string.
std::string joined(std::span<const std::string_view> menu) {
  std::string text;
  for (const auto part : menu) text += (text.empty() ? "" : " > ") + std::string(part);
  return text;
}

// Finds the name by comparing function addresses, so a row passes only if it uses the very
// function listed here, not another one that behaves alike.
std::string predicate_name(cmd::Predicate predicate) {
  // A command that uses a new predicate needs an entry here as well as its name in the expected
  // row.
  const std::map<cmd::Predicate, std::string> names = {
      {&cmd::always, "always"},
      {&cmd::has_range, "has_range"},
      {&cmd::has_selection, "has_selection"},
      {&cmd::has_clipboard, "has_clipboard"},
      {&cmd::has_tracks, "has_tracks"},
      {&cmd::can_undo, "can_undo"},
      {&cmd::can_redo, "can_redo"},
      {&cmd::edit::has_last_selection, "has_last_selection"},
      {&cmd::edit_more::has_clip_level_clipboard, "has_clip_level_clipboard"},
      {&cmd::edit_more::has_clip_effects_clipboard, "has_clip_effects_clipboard"},
      {&cmd::edit_more::has_marker_clipboard, "has_marker_clipboard"},
      {&cmd::edit_more::has_automation_clipboard, "has_automation_clipboard"}};
  const auto found = names.find(predicate);
  // No expected row says \"other\", so an unlisted predicate shows up as a mismatch and does not
  // stop the test.
  return found == names.end() ? "other" : found->second;
}

// Walks both lists as one sequence. An added, removed or moved command fails here until the
// expected rows agree.
TEST(EditTable, TwoListsInOrderWithTheirTexts) {
  const auto first = cmd::edit::specs();
  const auto second = cmd::edit_more::specs();
  // Both sizes are asserted because the loop indexes the lists by the expected rows: 56 + 36 makes
  // the 92 entries it walks.
  ASSERT_EQ(first.size(), 56U);
  ASSERT_EQ(second.size(), 36U);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const ExpectedRow& want = kRows[i];
    // Index 56 is the first row of the second list: 56 - 56 = 0, edit.cut_pan_automation. Index
    // 91, the last, reads entry 35.
    const cmd::CommandSpec& row = i < first.size() ? first[i] : second[i - first.size()];
    // Names the command in every failure below, since the compared values alone would not tell
    // which row they belong to.
    SCOPED_TRACE(std::string(want.id));
    EXPECT_EQ(row.id, want.id);
    EXPECT_EQ(row.label, want.label);
    // A row without a shortcut holds no value, which is read as the empty text that the expected
    // rows use for it.
    EXPECT_EQ(row.shortcut.value_or(""), want.shortcut);
    EXPECT_EQ(joined(row.menu), want.menu);
    EXPECT_EQ(predicate_name(row.enabled), want.enabled);
    EXPECT_EQ(row.undoable, want.undoable);
    // From here on the expectation is the same for every edit command, so it has no column in the
    // expected rows. Commands that change nothing in the session, such as the copy rows, are
    // journaled too.
    EXPECT_TRUE(row.journaled);
    EXPECT_FALSE(row.view_only);
    // A command without parameters still states so with \"{}\"; an empty text is not accepted.
    EXPECT_FALSE(row.params.empty());
    EXPECT_NE(row.run, nullptr);
  }
}

// Checks where the edit commands sit in the full table, which the separate lists cannot show: the
// file commands come first, then the first edit list and directly after it the second.
TEST(EditTable, PlacedRightAfterTheFileFamily) {
  const auto table = cmd::command_specs();
  // Measured, not written as a number, so file commands can be added without touching this test.
  // With n of them, edit.undo is at n and edit.cut_pan_automation at n + 56.
  const std::size_t file_rows = cmd::file::specs().size();
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    EXPECT_EQ(table[file_rows + i].id, kRows[i].id);
  }
  // The ids above would match even if the rows were divided differently among the families, so the
  // family names are checked by position as well.
  EXPECT_EQ(cmd::kFamilies[1].name, "edit");
  EXPECT_EQ(cmd::kFamilies[2].name, "edit_more");
}

// A sample from both lists. In these texts a `?` marks an optional parameter, `|` separates
// alternatives, and a remark may follow the closing brace after a colon.
TEST(EditTable, ParameterTextsOfSomeRows) {
  const std::map<std::string_view, std::string_view> texts = {
      {"edit.undo", "{}"},
      {"edit.cut", "{tracks?, start?, end?}"},
      {"edit.paste", "{tracks?, at?}"},
      {"edit.select",
       "{tracks?: [id|name], start?, end?, clips?: [id], sources?: [id] (Clip Library files), exact?: bool (ignore "
       "edit groups)}"},
      {"edit.tool",
       "{tool: zoom|trim|selector|hand_tool|scrub_tool|pencil|smart|split, or one of Re-time: "
       "time_point|time_anchor|time_stretch (they turn Re-time on)}"},
      {"edit.play_timeline", "{}: plays the timeline selection"},
      {"edit.snap_next", "{clips?}: moves each clip so its end meets the start of the next clip"},
      {"edit.snap_previous", "{clips?}: moves each clip so its start meets the end of the previous clip"},
      {"edit.separate", "{tracks?, at?|start/end}"},
  };
  // The whole text is compared, so a change of wording, spacing or punctuation in a sampled row
  // has to be repeated here.
  for (const auto& [id, text] : texts) EXPECT_EQ(cmd::find_command(id)->params, text) << id;
}

}  // namespace edit_table_test
