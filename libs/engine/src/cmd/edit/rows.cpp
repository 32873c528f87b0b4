// The first list of edit commands, in menu order. Each row is plain data; the
// handlers live in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/automation_copy.h"
#include "davud/engine/cmd/edit/clear_automation.h"
#include "davud/engine/cmd/edit/clip_level.h"
#include "davud/engine/cmd/edit/clipsets.h"
#include "davud/engine/cmd/edit/cut_copy.h"
#include "davud/engine/cmd/edit/duplicate.h"
#include "davud/engine/cmd/edit/extend.h"
#include "davud/engine/cmd/edit/fades.h"
#include "davud/engine/cmd/edit/history.h"
#include "davud/engine/cmd/edit/mode.h"
#include "davud/engine/cmd/edit/move.h"
#include "davud/engine/cmd/edit/mute_clips.h"
#include "davud/engine/cmd/edit/paste.h"
#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/edit/selection_memory.h"
#include "davud/engine/cmd/edit/separate.h"
#include "davud/engine/cmd/edit/silence.h"
#include "davud/engine/cmd/edit/tool.h"
#include "davud/engine/cmd/edit/trim.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::edit {

namespace rows_detail {

constexpr std::string_view kEdit[] = {"Edit"};
constexpr std::string_view kSelectiveCut[] = {"Edit", "Selective Cut"};
constexpr std::string_view kSelectiveClear[] = {"Edit", "Selective Clear"};
constexpr std::string_view kSelectivePaste[] = {"Edit", "Selective Paste"};
constexpr std::string_view kSelection[] = {"Edit", "Selection"};
constexpr std::string_view kSplit[] = {"Edit", "Split"};
constexpr std::string_view kTrim[] = {"Edit", "Trim"};
constexpr std::string_view kCopyTo[] = {"Edit", "Copy Selection to..."};
constexpr std::string_view kFades[] = {"Edit", "Fades"};

constexpr std::string_view kRangeParams = "{tracks?, start?, end?}";

constexpr CommandSpec kRows[] = {
    {"Cmd+Z", "edit.undo", "Undo", kEdit, "{}", &can_undo, &undo, true, false, false},
    {"Cmd+Shift+Z", "edit.redo", "Redo", kEdit, "{}", &can_redo, &redo, true, false, false},
    {std::nullopt, "edit.restore_last_selection", "Recall Last Selection", kEdit, "{}", &has_last_selection, &restore_selection, true, false, false},
    {"Cmd+X", "edit.cut", "Cut", kEdit, kRangeParams, &has_range, &cut, true, true, false},
    {"Cmd+C", "edit.copy", "Copy", kEdit, kRangeParams, &has_range, &copy, true, false, false},
    {"Cmd+V", "edit.paste", "Paste", kEdit, "{tracks?, at?}", &has_clipboard, &paste, true, true, false},
    {std::nullopt, "edit.clear", "Clear", kEdit, "{tracks?, start?, end?, close_gap?: bool (what follows on those tracks moves back, in any edit mode)}", &has_range, &clear, true, true, false},
    {std::nullopt, "edit.cut_clip_level", "Clip Level", kSelectiveCut, "{}", &has_range, &cut_clip_level, true, true, false},
    {std::nullopt, "edit.clear_clip_level", "Clip Level", kSelectiveClear, "{}", &has_range, &reset_clip_level, true, true, false},
    {std::nullopt, "edit.cut_all_automation", "All Automation", kSelectiveCut, kRangeParams, &has_range, &cut_all_automation, true, true, false},
    {std::nullopt, "edit.clear_all_automation", "All Automation", kSelectiveClear, "{}", &has_range, &clear_all_automation, true, true, false},
    {std::nullopt, "edit.clear_pan_automation", "Pan Automation", kSelectiveClear, "{}", &has_range, &clear_pan_automation, true, true, false},
    {std::nullopt, "edit.clear_plugin_automation", "Plugin Automation", kSelectiveClear, "{}", &has_range, &clear_plugin_automation, true, true, false},
    {std::nullopt, "edit.paste_repeat_to_fill", "Paste to Fill Selection", kSelectivePaste, "{}", &has_clipboard, &repeat_to_fill, true, true, false},
    {"Cmd+A", "edit.select_all", "Select All", kEdit, "{}", &always, &select_all, true, false, false},
    {std::nullopt, "edit.select", "Set Selection", {}, "{tracks?: [id|name], start?, end?, clips?: [id], sources?: [id] (Clip Library files), exact?: bool (ignore edit groups)}", &always, &select, true, false, false},
    {"Escape", "edit.select_none", "Deselect All", {}, "{}", &always, &select_none, true, false, false},
    {std::nullopt, "edit.selection_to_timeline", "Playback Range from Selection", kSelection, "{}", &always, &selection_to_timeline, true, false, false},
    {std::nullopt, "edit.timeline_to_selection", "Selection from Playback Range", kSelection, "{}", &always, &timeline_to_selection, true, false, false},
    {std::nullopt, "edit.move_selection_left", "Move Selection Left", kSelection, "{}", &always, &move_selection_left, true, false, false},
    {std::nullopt, "edit.move_selection_right", "Move Selection Right", kSelection, "{}", &always, &move_selection_right, true, false, false},
    {std::nullopt, "edit.halve_selection", "Halve Selection", kSelection, "{}", &always, &halve_selection, true, false, false},
    {std::nullopt, "edit.double_selection", "Double Selection", kSelection, "{}", &always, &double_selection, true, false, false},
    {std::nullopt, "edit.extend_selection_up", "Extend Selection Up", kSelection, "{}", &has_tracks, &extend_selection_up, true, false, false},
    {std::nullopt, "edit.extend_selection_down", "Extend Selection Down", kSelection, "{}", &has_tracks, &extend_selection_down, true, false, false},
    {std::nullopt, "edit.remove_selection_top", "Shrink Selection from Top", kSelection, "{}", &has_tracks, &remove_selection_top, true, false, false},
    {std::nullopt, "edit.remove_selection_bottom", "Shrink Selection from Bottom", kSelection, "{}", &has_tracks, &remove_selection_bottom, true, false, false},
    {"Cmd+D", "edit.duplicate", "Duplicate", kEdit, kRangeParams, &has_range, &duplicate, true, true, false},
    {std::nullopt, "edit.repeat", "Repeat...", kEdit, "{count: n}", &has_range, &repeat, true, true, false},
    {std::nullopt, "edit.shift", "Move in Time...", kEdit, "{by: samples|{seconds}, later?: bool}", &has_range, &shift, true, true, false},
    {std::nullopt, "edit.insert_silence", "Insert Silence", kEdit, kRangeParams, &has_range, &insert_silence, true, true, false},
    {"S", "edit.separate", "At Selection", kSplit, "{tracks?, at?|start/end}", &has_selection, &separate, true, true, false},
    {std::nullopt, "edit.separate_on_grid", "On Grid", kSplit, kRangeParams, &has_range, &separate_on_grid, true, true, false},
    {std::nullopt, "edit.separate_at_transients", "At Transients", kSplit, "{sensitivity?: 0..1}", &has_range, &separate_at_transients, true, true, false},
    {std::nullopt, "edit.rejoin", "Rejoin Split", kEdit, kRangeParams, &has_selection, &rejoin, true, true, false},
    {std::nullopt, "edit.trim_to_selection", "To Selection", kTrim, kRangeParams, &has_range, &trim_to_selection, true, true, false},
    {std::nullopt, "edit.trim_start_to_insertion", "Start to Cursor", kTrim, "{tracks?, at?}", &has_selection, &trim_start_to_insertion, true, true, false},
    {std::nullopt, "edit.trim_end_to_insertion", "End to Cursor", kTrim, "{tracks?, at?}", &has_selection, &trim_end_to_insertion, true, true, false},
    {std::nullopt, "edit.trim_to_file_boundaries", "To File Boundaries", kTrim, "{clips?}", &has_selection, &trim_to_file, true, true, false},
    {std::nullopt, "edit.trim_to_fill_selection", "To Fill Selection", kTrim, "{}", &has_range, &trim_to_fill, true, true, false},
    {"Alt+M", "edit.mute_clips", "Mute", kEdit, "{clips?}", &has_selection, &mute_clips, true, true, false},
    {std::nullopt, "edit.copy_to_new_clipset", "New Version", kCopyTo, "{}", &has_range, &copy_to_new_clipset, true, true, false},
    {std::nullopt, "edit.remove_silence", "Remove Silence", kEdit, "{threshold_db?: -48, min_length_ms?: 50, pad_before_ms?: 5, pad_after_ms?: 20, mode?: strip|extract|separate, name?, number?: 1, zeros?: 0, suffix?} (strip removes the silence; extract removes the audio and keeps the silence; separate separates the clips at the edges of the silence and does not remove any; with a name, the clips left in the selection are named name, zeros, a number counting up from number, suffix)", &has_range, &remove_silence, true, true, false},
    {std::nullopt, "edit.fades_create", "Create...", kFades, "{shape?: linear|equal power|s-curve|exponential|logarithmic, tracks?, start?, end?} or {clip: id, side: in|out, length: samples, shape?, curvature?: -1..1}", &has_range, &fades_create, true, true, false},
    {std::nullopt, "edit.fades_delete", "Delete", kFades, "{tracks?, start?, end?} | {clip, side: in|out}: the fades in the selection, or one fade of one clip (both sides of a crossfade)", &has_selection, &fades_delete, true, true, false},
    {std::nullopt, "edit.fade_to_start", "Fade to Start", kFades, "{}", &has_selection, &fade_to_start, true, true, false},
    {std::nullopt, "edit.fade_to_end", "Fade to End", kFades, "{}", &has_selection, &fade_to_end, true, true, false},
    {std::nullopt, "edit.nudge", "Nudge", {}, "{direction: 1|-1, count?: n, next?: bool (next larger value)}", &has_selection, &nudge, true, true, false},
    {std::nullopt, "edit.mode", "Edit Mode", {}, "{mode: ripple|free_move|place_at|grid|relative_grid, snap_to_grid?: bool (Ripple, FreeMove and PlaceAt)}", &always, &set_mode, true, false, false},
    {std::nullopt, "edit.snap_to_grid", "Snap to Grid", {}, "{value?: bool} (toggles when omitted): in Ripple, FreeMove and PlaceAt the Edit cursor and selections snap to the grid", &always, &snap_to_grid, true, false, false},
    {std::nullopt, "edit.ripple_lock", "Ripple Lock", {}, "{value?: bool} (toggles when omitted): keeps Ripple mode from being chosen", &always, &ripple_lock, true, false, false},
    {std::nullopt, "edit.tool", "Edit Tool", {}, "{tool: zoom|trim|selector|hand_tool|scrub_tool|pencil|smart|split, or one of Re-time: time_point|time_anchor|time_stretch (they turn Re-time on)}", &always, &tool, true, false, false},
    {std::nullopt, "edit.move_clips", "Move Clips", {}, "{clips?: [id], by?: samples, to?: position for the first clip that can move (Grid modes snap its snap point), track?: where the first clip's track goes; the others keep their distance, crossfade?: an audio clip landing partly over another is crossfaded with it over the overlap}", &has_selection, &move_clips, true, true, false},
    {std::nullopt, "edit.trim_clip", "Trim Clip", {}, "{clip: id, start?: position, end?: position, grouped?: false}: moves the clip's edges like the Trim tool, in the current Edit mode; grouped, the clips on the other tracks of its edit groups whose edge lies at the same place go with it", &always, &trim_clip, true, true, false},
    {"Cmd+Shift+G", "edit.consolidate", "Merge into One Clip", kEdit, kRangeParams, &has_range, &consolidate, true, true, false},
    {std::nullopt, "edit.crossfade_adjust", "Adjust Crossfade", {}, "{clip: id of the clip the crossfade leads into, slide?: samples, start?: samples, end?: samples, centre?: [along 0..1, gain 0..1]}: slides the crossfade, or moves its start or its end, as far as both clips have sound for it; or puts where its two curves cross", &always, &crossfade_adjust, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::edit
