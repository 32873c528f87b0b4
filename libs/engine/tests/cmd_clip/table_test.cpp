// The clip families as the command table holds them: order, labels,
// shortcuts, menus, parameter texts, predicates and flags of every row.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"
#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"

namespace clip_table_test {

namespace cmd = davud_engine::cmd;

// What one row of a command family must contain. The texts are views of string literals, so they
// stay valid for the whole run and nothing has to own them.
struct ExpectedRow {
  std::string_view id;
  std::string_view label;
  std::string_view shortcut;  // empty: none
  std::string_view menu;      // "Clip > Clip Level"; empty: no menu place
  std::string_view params;
  // Compared by address, so a row must use this very predicate; another function with the same
  // behaviour would fail the test.
  cmd::Predicate enabled;
  bool undoable;
};

// The parameter text shared by the rows that take an optional list of clips and nothing else.
constexpr std::string_view kClips = "{clips?}";

// The order is part of the expectation, because expect_family compares row by row at the same
// index. A command added in the middle of the family needs its entry at the same place here, or
// the rows after it are reported as different too. The list is built on the first call and handed
// out by reference afterwards.
const std::vector<ExpectedRow>& clip_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"clip.edit_lock", "Lock/Unlock Editing", "L", "Clip", kClips, &cmd::has_selection, true},
      {"clip.time_lock", "Lock/Unlock Position", "", "Clip", kClips, &cmd::has_selection, true},
      {"clip.send_to_back", "Send to Back", "", "Clip", kClips, &cmd::has_selection, true},
      {"clip.bring_to_front", "Bring to Front", "", "Clip", kClips, &cmd::has_selection, true},
      {"clip.rating", "Rating", "", "Clip > Rating", "{clips?, rating: 0..5}", &cmd::has_selection, true},
      {"clip.group", "Group", "G", "Clip", kClips, &cmd::has_selection, true},
      {"clip.ungroup", "Ungroup", "U", "Clip", kClips, &cmd::has_selection, true},
      {"clip.ungroup_all", "Ungroup All", "", "Clip", "{}", &cmd::always, true},
      {"clip.loop", "Loop Clip", "", "Clip",
       "{clips?, count?: n, length?: samples, fill?: bool}: count is the clip plus its loops; length is the whole "
       "looped clip, with the last loop cut short to fit; fill loops up to the next clip on the track, or else to "
       "the project end",
       &cmd::has_selection, true},
      {"clip.rename", "Rename...", "F2", "Clip", "{clip?, name}", &cmd::has_selection, true},
      {"clip.level", "Clip Level", "", "", "{clips?, db | delta_db}", &cmd::has_selection, true},
      {"clip.level_nudge_up", "Nudge Clip Level Up", "", "", kClips, &cmd::has_selection, true},
      {"clip.level_nudge_down", "Nudge Clip Level Down", "", "", kClips, &cmd::has_selection, true},
      {"clip.level_render", "Render", "", "Clip > Clip Level", kClips, &cmd::has_selection, true},
      {"clip.level_bypass", "Bypass", "", "Clip > Clip Level", kClips, &cmd::has_selection, true},
      {"clip.identify_snap_point", "Set Hit Point", "", "Clip", "{clip?, at?}", &cmd::has_selection, true},
      {"clip.remove_snap_point", "Remove Hit Point", "", "Clip", kClips, &cmd::clip::has_snap_point, true},
      {"clip.quantize_to_grid", "Snap Clip to Grid", "", "Clip", kClips, &cmd::has_selection, true},
      {"clip.color", "Clip Color", "", "", "{clips?, color: [r,g,b] | null}", &cmd::has_selection, true},
      {"clip.stretch_properties", "Stretch Properties", "", "Clip",
       "{clips?, ratio?: 1.0}: on Stretch Audio tracks (polyphonic/rhythmic/monophonic/hq-render) the stretch is "
       "rendered pitch-preserving; elsewhere it is varispeed",
       &cmd::has_selection, true},
      {"clip.remove_warp", "Remove Stretch", "", "Clip", kClips, &cmd::has_selection, true},
      {"clip.time_compress", "Stretch Clip to Length", "", "",
       "{clip, length: samples, side?: \"end\"|\"start\"}: renders the audio clip to `length` keeping its pitch (the "
       "end moves, or with side start the start moves and the end stays); always from the original audio, so "
       "stretching again loses nothing",
       &cmd::always, true},
      {"clip.place_source", "Place Audio File", "", "",
       "{source: id, track?: id|name (default: a new track), at?: position}", &cmd::always, true},
      {"clip.capture", "New Clip from Selection...", "", "Clip", "{name?}", &cmd::has_range, true},
  };
  return rows;
}

// The labels Bypass and Render occur here as well as among the clip level rows. The ids and menu
// paths tell them apart: these sit under Clip > Clip Chain, the others under Clip > Clip Level.
const std::vector<ExpectedRow>& clip_more_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"clip.regroup", "Regroup", "", "Clip",
       "{clips?}: puts the clips back into one clip group (reusing their most common group)", &cmd::has_selection, true},
      {"clip.unloop", "Remove Loop...", "", "Clip",
       "{clips?, mode?: remove|flatten}: remove = keep only the original clip; flatten = keep the copies as ordinary "
       "clips",
       &cmd::has_selection, true},
      {"clip.effects_set", "Set Clip Chain", "", "",
       "{clips?, params: {name: number}}: stores clip-effect settings on the clips", &cmd::has_selection, true},
      {"clip.effects_bypass", "Bypass", "", "Clip > Clip Chain", "{clips?, value?: bool} (toggles when omitted)",
       &cmd::has_selection, true},
      {"clip.effects_render", "Render", "", "Clip > Clip Chain",
       "{clips?}: renders clip level and fades into new audio and clears the clip effects", &cmd::has_selection, true},
      {"clip.conform_to_tempo", "Match Project BPM", "", "Clip",
       "{clips?, source_bpm?}: stretches audio clips so their length in bars follows the project tempo; the first "
       "conform records the clip's tempo",
       &cmd::has_selection, true},
      {"clip.remove_pitch_shift", "Remove Pitch Shift", "", "Clip",
       "{clips?}: re-renders vari-speed (stretched) clips with pitch preserved", &cmd::has_selection, true},
  };
  return rows;
}

// Both commands name their clip in the parameters, so they are enabled without a selection.
// Copying is not undoable, since it hands audio to a later paste, while the edit itself is an undo
// step.
const std::vector<ExpectedRow>& audio_edit_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"clip.edit_audio", "Edit Audio", "", "",
       "{clip, op: cut | silence | gain | fade_in | fade_out | paste | effect, start?, end? (default: the whole "
       "clip), db? (gain: up or down from 0 dB), bend? (fades: -1 hollow .. 1 full), at? (paste), slot? (effect: "
       "the insert of the clip's track to print), tail?: bool (effect: let it ring on past the end)}",
       &cmd::always, true},
      {"clip.copy_audio", "Copy Audio", "", "",
       "{clip, start?, end?}: the audio of that part of the clip, for clip.edit_audio paste", &cmd::always, false},
  };
  return rows;
}

// The two rows differ in undo: clip.remove_unused can delete files from the computer and is no
// undo step, while clip.clear leaves files on disk and is one. Clearing defaults to the list
// selection, so its predicate asks for that and not for a timeline selection.
const std::vector<ExpectedRow>& clip_list_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"clip.remove_unused", "Remove Unused", "", "",
       "{delete_files?: false}: removes from the project every audio file used nowhere on the timeline (by no clip "
       "of any version of a track, re-timed or not, nor by a sampler); with `delete_files` the files kept in the "
       "project's folder are deleted from the computer and the project is saved (cannot be undone). Returns the "
       "names removed and the files deleted",
       &cmd::always, false},
      {"clip.clear", "Clear Clips", "", "",
       "{clips?: [id], sources?: [id], with_clips?: bool}: removes clips and audio files from the project (files "
       "stay on disk); default: the Clip Library selection. A file still used on the timeline needs `with_clips: "
       "true`, which removes those clips too",
       &cmd::clip_list::has_list_selection, true},
  };
  return rows;
}

// A family of one row. Its predicate comes from the family's own namespace, because the default
// clips are those selected in the Clip Library.
const std::vector<ExpectedRow>& auto_rename_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"clip.auto_rename", "Auto Rename...", "", "",
       "{clips?: [id], name?, number?: 0..999999999, zeros?: 0..9, suffix?}: sets the names that editing gives the "
       "clips it separates from these clips (default: the Clip Library's selected clips): the piece after each cut "
       "is named `name`, then `zeros` zeros, then a number counting up from `number` (default 1), then `suffix`, in "
       "one number sequence for all of them. Without a name, the clips keep their names when they are separated",
       &cmd::auto_rename::has_clip_selection, true},
  };
  return rows;
}

// The predicates follow the parameters: commands that name one `clip` are always enabled, while
// those with an optional `clips` list need a selection to fall back on. edit.retime switches a
// mode and names no clip, so it is always enabled too, and it is the one row here that is not
// undoable.
const std::vector<ExpectedRow>& retime_rows() {
  static const std::vector<ExpectedRow> rows = {
      {"edit.retime", "Re-time", "", "",
       "{value?: bool} (toggles when omitted): shows the Re-time tools and the time points of the clips",
       &cmd::always, false},
      {"clip.retime_point", "Add Time Point", "", "",
       "{clip, at: position, anchor?: false, by?: samples}: a time point (an anchor, with `anchor`) on the audio "
       "that plays at `at`; nothing moves, unless `by` takes the new point that far in the same step. Returns the "
       "point there already when one is",
       &cmd::always, true},
      {"clip.retime_anchor", "Anchor Time Points", "", "",
       "{clip, points: [id], anchor?: bool (default: the opposite of the first of them)}: an anchor holds its place; "
       "a time point is moved",
       &cmd::always, true},
      {"clip.retime_move", "Move Time Points", "", "",
       "{clip, points: [id], by: samples}: moves the time points together; the audio between them and the points "
       "beside them is stretched and squeezed, nothing beyond those moves, and the ends of the clip hold their place",
       &cmd::always, true},
      {"clip.retime_stretch", "Stretch Between Time Points", "", "",
       "{clip, points: [id], end?: \"end\"|\"start\", by: samples}: stretches the part from the first to the last of "
       "the points: that end moves by `by`, the other holds, the points between keep their share of the way",
       &cmd::always, true},
      {"clip.retime_attacks", "Time Points at Attacks", "", "",
       "{clips?, start?, end?}: a time point on every attack of the clips, within the selection (or the range given) "
       "where it lies on them; nothing moves",
       &cmd::has_selection, true},
      {"clip.retime_quantize", "Quantize Time Points", "", "",
       "{clips?, points?: [id], strength?: 0..1 (1), start?, end?}: the time points go to the nearest line of the "
       "Grid, `strength` of the way; a clip with no time point there has one put on each of its attacks first. "
       "Anchors and the ends of the clips hold their place",
       &cmd::has_selection, true},
      {"clip.retime_polyphonic", "Polyphonic Re-time", "", "",
       "{clips?, value?: bool (default: the opposite of the first clip's)}: the clips' audio rebuilt from its "
       "spectrum, each partial on its own (chords, pads, whole mixes), or from its waveform (a voice, a solo "
       "instrument, drums)",
       &cmd::has_selection, true},
      {"clip.retime_remove", "Remove Time Points", "", "", "{clip, points: [id]}", &cmd::always, true},
      {"clip.retime_clear", "Remove Re-time", "", "",
       "{clips?}: the clips play their audio as it was, without time points", &cmd::has_selection, true},
  };
  return rows;
}

// Joins the menu parts into the form used in the expected rows: Clip and Rating become "Clip >
// Rating". A row without a menu place gives an empty text, which matches the empty menu column.
std::string menu_path(const cmd::CommandSpec& row) {
  std::string out;
  // The separator depends on whether anything has been written yet, so the path neither starts nor
  // ends with one.
  for (const std::string_view part : row.menu) out += (out.empty() ? "" : " > ") + std::string(part);
  return out;
}

// Compares a family with its expected rows, then looks the same ids up in the program's whole
// table. It returns void because the fatal ASSERT checks leave the function with a plain return.
void expect_family(cmd::CommandTable table, const std::vector<ExpectedRow>& rows) {
  // Has to be fatal: with fewer rows in the table than expected, the indexing below would run past
  // its end.
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const cmd::CommandSpec& row = table[i];
    const ExpectedRow& want = rows[i];
    // Adds the command id to any failure in this round, since the comparisons below do not name
    // the row themselves.
    SCOPED_TRACE(std::string(want.id));
    EXPECT_EQ(row.id, want.id);
    EXPECT_EQ(row.label, want.label);
    // An absent shortcut is read as empty text, the same way the expected rows write it.
    EXPECT_EQ(row.shortcut.value_or(""), want.shortcut);
    EXPECT_EQ(menu_path(row), want.menu);
    EXPECT_EQ(row.params, want.params);
    EXPECT_EQ(row.enabled, want.enabled);
    // All rows passed through here must be journaled and must not be view-only, so these two flags
    // have no column in ExpectedRow. A row with other flags needs a test of its own, as the remove
    // silence preview has.
    EXPECT_TRUE(row.journaled);
    EXPECT_EQ(row.undoable, want.undoable);
    EXPECT_FALSE(row.view_only);
    // The program's whole table holds the row as the family gives it.
    const cmd::CommandSpec* found = cmd::find_command(want.id);
    // Stops before the pointer is used when the family is not part of the whole table.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->label, row.label);
    // Comparing the handler as well as the label shows that looking up the id leads to this
    // family's command and not to another row under the same id.
    EXPECT_EQ(found->run, row.run);
  }
}

// One test for a family, so a failure names the family and does not stop the others from being
// checked.
TEST(ClipTable, ClipRows) { expect_family(cmd::clip::specs(), clip_rows()); }
TEST(ClipTable, ClipMoreRows) { expect_family(cmd::clip_more::specs(), clip_more_rows()); }
TEST(ClipTable, AudioEditRows) { expect_family(cmd::audio_edit::specs(), audio_edit_rows()); }
TEST(ClipTable, ClipListRows) { expect_family(cmd::clip_list::specs(), clip_list_rows()); }
TEST(ClipTable, AutoRenameRows) { expect_family(cmd::auto_rename::specs(), auto_rename_rows()); }
TEST(ClipTable, RetimeRows) { expect_family(cmd::retime::specs(), retime_rows()); }

// The expected list has a single row and is written in place. The inner braces build that row, the
// outer ones the vector around it.
TEST(ClipTable, RenderFxRow) {
  expect_family(cmd::render_fx::specs(),
                {{"render_fx.process", "Process Clips", "", "",
                  "{process: <built-in plugin id (engine.plugins)> | normalize | reverse | invert | gain | duplicate | "
                  "time_stretch | pitch_shift | varispeed | speed_ramp | signal_generator, params?: {..}, clips?, "
                  "tracks?, start?, end?}: signal_generator fills start..end (default: the selection) with a new clip "
                  "on each audio track in `tracks` (default: the selected tracks); speed_ramp takes change (0 slow "
                  "down, 1 speed up), selection (0 fit to, 1 extend) and fades (1 on, 0 off)",
                  &cmd::has_selection, true}});
}

// Every row of the clip families runs a handler of its own: none answers
// that it is not built.
TEST(ClipTable, NoRowIsLeftUnbuilt) {
  // One engine serves all the rows, so whatever a handler changes is still there when the next one
  // runs. The check below therefore depends on the kind of error alone and not on exact results.
  davud_engine::Engine engine;
  for (const cmd::CommandTable family :
       {cmd::clip::specs(), cmd::clip_more::specs(), cmd::clip_list::specs(), cmd::auto_rename::specs(),
        cmd::audio_edit::specs(), cmd::remove_silence::specs(), cmd::render_fx::specs(), cmd::retime::specs()}) {
    for (const cmd::CommandSpec& row : family) {
      // Calls the handler directly, without asking the row's predicate first, so commands that
      // would be disabled in an empty session are reached too. The empty clip list gives them
      // nothing to work on, and many parameters are left out on purpose.
      const auto result = row.run(engine, nlohmann::ordered_json{{"clips", nlohmann::ordered_json::array()}});
      // Success passes, and so does a refusal over absent parameters or an empty selection. The
      // one answer that fails is Unsupported.
      if (!result) {
        EXPECT_NE(result.error().kind, davud_engine::EngineError::Kind::Unsupported) << row.id;
      }
    }
  }
}

// Checked by hand and not through expect_family, which insists on a journaled row; a preview
// changes nothing and so is neither journaled nor undoable.
TEST(ClipTable, RemoveSilencePreviewRow) {
  const cmd::CommandTable rows = cmd::remove_silence::specs();
  // Fatal, because rows[0] is read straight after it.
  ASSERT_EQ(rows.size(), 1U);
  const cmd::CommandSpec& row = rows[0];
  EXPECT_EQ(row.id, "edit.remove_silence_preview");
  EXPECT_EQ(row.label, "Remove Silence Preview");
  // Tests for absence itself, which is stricter than expect_family, where a shortcut of empty text
  // would pass as none.
  EXPECT_FALSE(row.shortcut.has_value());
  EXPECT_TRUE(row.menu.empty());
  EXPECT_EQ(row.params,
            "{threshold_db?: -48, min_length_ms?: 50, pad_before_ms?: 5, pad_after_ms?: 20, tracks?, start?, end?} "
            "(the ranges edit.remove_silence finds with the same settings, padded, on each track: what Strip keeps and "
            "the Remove Silence window draws as rectangles; changes nothing)");
  // Needs a time range and not just selected clips, the same predicate as clip.capture.
  EXPECT_EQ(row.enabled, &cmd::has_range);
  // One check for three flags: it fails as soon as any of them is set.
  EXPECT_FALSE(row.journaled || row.undoable || row.view_only);
}

}  // namespace clip_table_test
