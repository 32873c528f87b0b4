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

namespace {

// One constant table ties each edit command's id and label to a predicate that says when it is
// enabled and a handler that runs it. The small arrays before it are menu paths, shared by the
// rows that sit in the same submenu, and specs() hands the finished table out. Nothing is executed
// or stored here: a row only holds text, flags and function addresses. Rows without a menu path,
// such as edit.nudge and edit.move_clips, are still full commands with an id, a predicate and a
// handler.
constexpr std::string_view kEdit[] = {"Edit"};
// The path tells apart rows that share a label: "Clip Level" and "All Automation" each stand here
// and again under Selective Clear. Code that has to name one command should therefore use the id,
// edit.cut_clip_level or edit.clear_clip_level, and not the label.
constexpr std::string_view kSelectiveCut[] = {"Edit", "Selective Cut"};
// The rows here take no parameters, whereas edit.cut_all_automation in the submenu above accepts
// tracks and a range. Handler names don't always follow the ids: edit.clear_clip_level runs
// reset_clip_level, so look a handler up through its row instead of searching for the id's last
// part.
constexpr std::string_view kSelectiveClear[] = {"Edit", "Selective Clear"};
// Holds edit.paste_repeat_to_fill, which runs repeat_to_fill. Its row is enabled by has_clipboard,
// as plain paste is, and not by has_range, so the range to fill isn't part of what the row checks.
constexpr std::string_view kSelectivePaste[] = {"Edit", "Selective Paste"};
// Rows on this path are journaled but not undoable, since they change what is selected or the
// playback range and not the clips. Those that grow or shrink the selection by tracks need
// has_tracks. Those that work along the timeline are always enabled, so their handlers also get
// called when nothing is selected.
constexpr std::string_view kSelection[] = {"Edit", "Selection"};
// The labels here, such as "On Grid", only make sense below their submenu's name. Splitting at the
// selection asks for has_selection, as it also takes a single position, while the grid and
// transient splits ask for has_range. edit.rejoin, which undoes a split, sits directly in the Edit
// menu.
constexpr std::string_view kSplit[] = {"Edit", "Split"};
// Trimming to the selection or to fill it needs has_range; trimming to the cursor or to the file
// boundaries needs only has_selection. edit.trim_clip isn't on this path: it takes a clip id and
// new edges as parameters, has no menu entry and is always enabled.
constexpr std::string_view kTrim[] = {"Edit", "Trim"};
// Holds edit.copy_to_new_clipset. Unlike edit.copy its row is undoable, because it adds to the
// session, where a plain copy fills the clipboard.
constexpr std::string_view kCopyTo[] = {"Edit", "Copy Selection to..."};
// Only creating fades needs has_range; deleting them and fading to the start or end go by
// has_selection. Create and delete each describe two forms in their parameter text, one for a
// range and one for a single side of one clip. edit.crossfade_adjust has no menu path.
constexpr std::string_view kFades[] = {"Edit", "Fades"};

// Shared by the rows whose parameters are just optional tracks and an optional range, among them
// cut, copy, duplicate and consolidate. It is only text: nothing in this table ties it to what a
// handler reads, so the two have to be changed together. When one command gains a parameter, give
// its row its own string, as edit.clear has for close_gap; changing this one would describe the
// new parameter for the other commands too.
constexpr std::string_view kRangeParams = "{tracks?, start?, end?}";

// Designated initialisers have to follow the order in which CommandSpec declares its fields, so
// shortcut comes first and undoable last, and fields left out take their defaults. Each row sets
// journaled, so a new row has to say so as well. undoable marks the commands that edit material;
// undo, redo, copy, selection, mode and tool rows leave it out. An enabled row can still be
// refused by its handler: edit.snap_to_grid is always enabled, yet returns an error in the grid
// modes.
constexpr CommandSpec kRows[] = {
    {.shortcut = "Cmd+Z", .id = "edit.undo", .label = "Undo", .menu = kEdit, .params = "{}",
     .enabled = &can_undo, .run = &undo, .journaled = true},
    {.shortcut = "Cmd+Shift+Z", .id = "edit.redo", .label = "Redo", .menu = kEdit, .params = "{}",
     .enabled = &can_redo, .run = &redo, .journaled = true},
    {.id = "edit.restore_last_selection", .label = "Recall Last Selection", .menu = kEdit, .params = "{}",
     .enabled = &has_last_selection, .run = &restore_selection, .journaled = true},
    {.shortcut = "Cmd+X", .id = "edit.cut", .label = "Cut", .menu = kEdit, .params = kRangeParams,
     .enabled = &has_range, .run = &cut, .journaled = true, .undoable = true},
    {.shortcut = "Cmd+C", .id = "edit.copy", .label = "Copy", .menu = kEdit, .params = kRangeParams,
     .enabled = &has_range, .run = &copy, .journaled = true},
    {.shortcut = "Cmd+V", .id = "edit.paste", .label = "Paste", .menu = kEdit, .params = "{tracks?, at?}",
     .enabled = &has_clipboard, .run = &paste, .journaled = true, .undoable = true},
    {.id = "edit.clear", .label = "Clear", .menu = kEdit,
     .params = "{tracks?, start?, end?, close_gap?: bool (what follows on those tracks moves back, in any edit mode)}",
     .enabled = &has_range, .run = &clear, .journaled = true, .undoable = true},
    {.id = "edit.cut_clip_level", .label = "Clip Level", .menu = kSelectiveCut, .params = "{}",
     .enabled = &has_range, .run = &cut_clip_level, .journaled = true, .undoable = true},
    {.id = "edit.clear_clip_level", .label = "Clip Level", .menu = kSelectiveClear, .params = "{}",
     .enabled = &has_range, .run = &reset_clip_level, .journaled = true, .undoable = true},
    {.id = "edit.cut_all_automation", .label = "All Automation", .menu = kSelectiveCut, .params = kRangeParams,
     .enabled = &has_range, .run = &cut_all_automation, .journaled = true, .undoable = true},
    {.id = "edit.clear_all_automation", .label = "All Automation", .menu = kSelectiveClear, .params = "{}",
     .enabled = &has_range, .run = &clear_all_automation, .journaled = true, .undoable = true},
    {.id = "edit.clear_pan_automation", .label = "Pan Automation", .menu = kSelectiveClear, .params = "{}",
     .enabled = &has_range, .run = &clear_pan_automation, .journaled = true, .undoable = true},
    {.id = "edit.clear_plugin_automation", .label = "Plugin Automation", .menu = kSelectiveClear, .params = "{}",
     .enabled = &has_range, .run = &clear_plugin_automation, .journaled = true, .undoable = true},
    {.id = "edit.paste_repeat_to_fill", .label = "Paste to Fill Selection", .menu = kSelectivePaste, .params = "{}",
     .enabled = &has_clipboard, .run = &repeat_to_fill, .journaled = true, .undoable = true},
    {.shortcut = "Cmd+A", .id = "edit.select_all", .label = "Select All", .menu = kEdit, .params = "{}",
     .enabled = &always, .run = &select_all, .journaled = true},
    {.id = "edit.select", .label = "Set Selection",
     .params = "{tracks?: [id|name], start?, end?, clips?: [id], sources?: [id] (Clip Library files), exact?: bool (ignore edit groups)}",
     .enabled = &always, .run = &select, .journaled = true},
    {.shortcut = "Escape", .id = "edit.select_none", .label = "Deselect All", .params = "{}",
     .enabled = &always, .run = &select_none, .journaled = true},
    {.id = "edit.selection_to_timeline", .label = "Playback Range from Selection", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &selection_to_timeline, .journaled = true},
    {.id = "edit.timeline_to_selection", .label = "Selection from Playback Range", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &timeline_to_selection, .journaled = true},
    {.id = "edit.move_selection_left", .label = "Move Selection Left", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &move_selection_left, .journaled = true},
    {.id = "edit.move_selection_right", .label = "Move Selection Right", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &move_selection_right, .journaled = true},
    {.id = "edit.halve_selection", .label = "Halve Selection", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &halve_selection, .journaled = true},
    {.id = "edit.double_selection", .label = "Double Selection", .menu = kSelection, .params = "{}",
     .enabled = &always, .run = &double_selection, .journaled = true},
    {.id = "edit.extend_selection_up", .label = "Extend Selection Up", .menu = kSelection, .params = "{}",
     .enabled = &has_tracks, .run = &extend_selection_up, .journaled = true},
    {.id = "edit.extend_selection_down", .label = "Extend Selection Down", .menu = kSelection, .params = "{}",
     .enabled = &has_tracks, .run = &extend_selection_down, .journaled = true},
    {.id = "edit.remove_selection_top", .label = "Shrink Selection from Top", .menu = kSelection, .params = "{}",
     .enabled = &has_tracks, .run = &remove_selection_top, .journaled = true},
    {.id = "edit.remove_selection_bottom", .label = "Shrink Selection from Bottom", .menu = kSelection, .params = "{}",
     .enabled = &has_tracks, .run = &remove_selection_bottom, .journaled = true},
    {.shortcut = "Cmd+D", .id = "edit.duplicate", .label = "Duplicate", .menu = kEdit, .params = kRangeParams,
     .enabled = &has_range, .run = &duplicate, .journaled = true, .undoable = true},
    {.id = "edit.repeat", .label = "Repeat...", .menu = kEdit, .params = "{count: n}",
     .enabled = &has_range, .run = &repeat, .journaled = true, .undoable = true},
    {.id = "edit.shift", .label = "Move in Time...", .menu = kEdit, .params = "{by: samples|{seconds}, later?: bool}",
     .enabled = &has_range, .run = &shift, .journaled = true, .undoable = true},
    {.id = "edit.insert_silence", .label = "Insert Silence", .menu = kEdit, .params = kRangeParams,
     .enabled = &has_range, .run = &insert_silence, .journaled = true, .undoable = true},
    {.shortcut = "S", .id = "edit.separate", .label = "At Selection", .menu = kSplit,
     .params = "{tracks?, at?|start/end}",
     .enabled = &has_selection, .run = &separate, .journaled = true, .undoable = true},
    {.id = "edit.separate_on_grid", .label = "On Grid", .menu = kSplit, .params = kRangeParams,
     .enabled = &has_range, .run = &separate_on_grid, .journaled = true, .undoable = true},
    {.id = "edit.separate_at_transients", .label = "At Transients", .menu = kSplit, .params = "{sensitivity?: 0..1}",
     .enabled = &has_range, .run = &separate_at_transients, .journaled = true, .undoable = true},
    {.id = "edit.rejoin", .label = "Rejoin Split", .menu = kEdit, .params = kRangeParams,
     .enabled = &has_selection, .run = &rejoin, .journaled = true, .undoable = true},
    {.id = "edit.trim_to_selection", .label = "To Selection", .menu = kTrim, .params = kRangeParams,
     .enabled = &has_range, .run = &trim_to_selection, .journaled = true, .undoable = true},
    {.id = "edit.trim_start_to_insertion", .label = "Start to Cursor", .menu = kTrim, .params = "{tracks?, at?}",
     .enabled = &has_selection, .run = &trim_start_to_insertion, .journaled = true, .undoable = true},
    {.id = "edit.trim_end_to_insertion", .label = "End to Cursor", .menu = kTrim, .params = "{tracks?, at?}",
     .enabled = &has_selection, .run = &trim_end_to_insertion, .journaled = true, .undoable = true},
    {.id = "edit.trim_to_file_boundaries", .label = "To File Boundaries", .menu = kTrim, .params = "{clips?}",
     .enabled = &has_selection, .run = &trim_to_file, .journaled = true, .undoable = true},
    {.id = "edit.trim_to_fill_selection", .label = "To Fill Selection", .menu = kTrim, .params = "{}",
     .enabled = &has_range, .run = &trim_to_fill, .journaled = true, .undoable = true},
    {.shortcut = "Alt+M", .id = "edit.mute_clips", .label = "Mute", .menu = kEdit, .params = "{clips?}",
     .enabled = &has_selection, .run = &mute_clips, .journaled = true, .undoable = true},
    {.id = "edit.copy_to_new_clipset", .label = "New Version", .menu = kCopyTo, .params = "{}",
     .enabled = &has_range, .run = &copy_to_new_clipset, .journaled = true, .undoable = true},
    {.id = "edit.remove_silence", .label = "Remove Silence", .menu = kEdit,
     .params = "{threshold_db?: -48, min_length_ms?: 50, pad_before_ms?: 5, pad_after_ms?: 20, mode?: strip|extract|separate, name?, number?: 1, zeros?: 0, suffix?} (strip removes the silence; extract removes the audio and keeps the silence; separate separates the clips at the edges of the silence and does not remove any; with a name, the clips left in the selection are named name, zeros, a number counting up from number, suffix)",
     .enabled = &has_range, .run = &remove_silence, .journaled = true, .undoable = true},
    {.id = "edit.fades_create", .label = "Create...", .menu = kFades,
     .params = "{shape?: linear|equal power|s-curve|exponential|logarithmic, tracks?, start?, end?} or {clip: id, side: in|out, length: samples, shape?, curvature?: -1..1}",
     .enabled = &has_range, .run = &fades_create, .journaled = true, .undoable = true},
    {.id = "edit.fades_delete", .label = "Delete", .menu = kFades,
     .params = "{tracks?, start?, end?} | {clip, side: in|out}: the fades in the selection, or one fade of one clip (both sides of a crossfade)",
     .enabled = &has_selection, .run = &fades_delete, .journaled = true, .undoable = true},
    {.id = "edit.fade_to_start", .label = "Fade to Start", .menu = kFades, .params = "{}",
     .enabled = &has_selection, .run = &fade_to_start, .journaled = true, .undoable = true},
    {.id = "edit.fade_to_end", .label = "Fade to End", .menu = kFades, .params = "{}",
     .enabled = &has_selection, .run = &fade_to_end, .journaled = true, .undoable = true},
    {.id = "edit.nudge", .label = "Nudge", .params = "{direction: 1|-1, count?: n, next?: bool (next larger value)}",
     .enabled = &has_selection, .run = &nudge, .journaled = true, .undoable = true},
    {.id = "edit.mode", .label = "Edit Mode",
     .params = "{mode: ripple|free_move|place_at|grid|relative_grid, snap_to_grid?: bool (Ripple, FreeMove and PlaceAt)}",
     .enabled = &always, .run = &set_mode, .journaled = true},
    {.id = "edit.snap_to_grid", .label = "Snap to Grid",
     .params = "{value?: bool} (toggles when omitted): in Ripple, FreeMove and PlaceAt the Edit cursor and selections snap to the grid",
     .enabled = &always, .run = &snap_to_grid, .journaled = true},
    {.id = "edit.ripple_lock", .label = "Ripple Lock",
     .params = "{value?: bool} (toggles when omitted): keeps Ripple mode from being chosen",
     .enabled = &always, .run = &ripple_lock, .journaled = true},
    {.id = "edit.tool", .label = "Edit Tool",
     .params = "{tool: zoom|trim|selector|hand_tool|scrub_tool|pencil|smart|split, or one of Re-time: time_point|time_anchor|time_stretch (they turn Re-time on)}",
     .enabled = &always, .run = &tool, .journaled = true},
    {.id = "edit.move_clips", .label = "Move Clips",
     .params = "{clips?: [id], by?: samples, to?: position for the first clip that can move (Grid modes snap its snap point), track?: where the first clip's track goes; the others keep their distance, crossfade?: an audio clip landing partly over another is crossfaded with it over the overlap}",
     .enabled = &has_selection, .run = &move_clips, .journaled = true, .undoable = true},
    {.id = "edit.trim_clip", .label = "Trim Clip",
     .params = "{clip: id, start?: position, end?: position, grouped?: false}: moves the clip's edges like the Trim tool, in the current Edit mode; grouped, the clips on the other tracks of its edit groups whose edge lies at the same place go with it",
     .enabled = &always, .run = &trim_clip, .journaled = true, .undoable = true},
    {.shortcut = "Cmd+Shift+G", .id = "edit.consolidate", .label = "Merge into One Clip", .menu = kEdit,
     .params = kRangeParams, .enabled = &has_range, .run = &consolidate, .journaled = true, .undoable = true},
    {.id = "edit.crossfade_adjust", .label = "Adjust Crossfade",
     .params = "{clip: id of the clip the crossfade leads into, slide?: samples, start?: samples, end?: samples, centre?: [along 0..1, gain 0..1]}: slides the crossfade, or moves its start or its end, as far as both clips have sound for it; or puts where its two curves cross",
     .enabled = &always, .run = &crossfade_adjust, .journaled = true, .undoable = true},
};

}  // namespace

// kRows lives at namespace scope, as do the menu paths its rows point to, so what the table refers
// to lasts for the whole program; a local array would be gone once this returned. The array takes
// its length from its initialiser, so adding a row needs no count changed here or above.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::edit
