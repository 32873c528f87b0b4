// The edit commands of the Selective Cut, Copy, Clear and Paste, Selection,
// Close Gap to, Copy and Move Selection to and Automation menus, with a few of
// the Edit menu's own (the family edit_more), in menu order. Each row is plain
// data; the handlers live in the files of their areas.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/automation_copy.h"
#include "davud/engine/cmd/edit/automation_trim.h"
#include "davud/engine/cmd/edit/clip_effects.h"
#include "davud/engine/cmd/edit/clip_level.h"
#include "davud/engine/cmd/edit/clipsets.h"
#include "davud/engine/cmd/edit/close_gap.h"
#include "davud/engine/cmd/edit/coalesce.h"
#include "davud/engine/cmd/edit/extend.h"
#include "davud/engine/cmd/edit/marker_lane.h"
#include "davud/engine/cmd/edit/paste_merge.h"
#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/edit/spacing.h"
#include "davud/engine/cmd/edit/stretch.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::edit_more {

namespace {

// Menu paths, outermost menu first. The number of entries gives the depth: a row with kEdit sits
// directly on the Edit menu, as Space Clips and Stretch Selection to Playback Range do, while a
// two-entry path puts the row in a submenu. Each path is written once and shared by its rows, so
// changing a string here moves or renames the submenu for every row that names it. The arrays have
// static storage, so a row that only views its path never outlives it.
constexpr std::string_view kEdit[] = {"Edit"};
// Holds the pan, plug-in and clip chain cuts. Each of them also removes what it copies, so these
// rows set undoable, whereas the rows under Selective Copy leave it unset.
constexpr std::string_view kSelectiveCut[] = {"Edit", "Selective Cut"};
constexpr std::string_view kSelectiveCopy[] = {"Edit", "Selective Copy"};
// Used by one row, the clip chain clear. That row needs only selected clips, not a time range,
// because it works on whole clips.
constexpr std::string_view kSelectiveClear[] = {"Edit", "Selective Clear"};
// Each row under this path is enabled by a different clipboard check: copied clips for Merge MIDI,
// copied markers for Merge Markers and copied automation for the shown lane. A new paste row needs
// the check that matches what its handler reads, or the menu would offer it with nothing of that
// kind to paste. The clip level and clip chain pastes follow the same pattern but name no menu.
constexpr std::string_view kSelectivePaste[] = {"Edit", "Selective Paste"};
// Most rows here change what is selected rather than the material, so they leave undoable unset.
// Duplicate and Extend Selection is the exception: it also creates a copy, so it sets undoable and
// needs a range.
constexpr std::string_view kSelection[] = {"Edit", "Selection"};
// The labels under this path are just Next and Previous, so they make sense only when shown
// together with the path.
constexpr std::string_view kCloseGapTo[] = {"Edit", "Close Gap to"};
// This path and kMoveTo share the labels Target Version and Copy of Main Version, so a label
// identifies a command only together with its path, and code must tell rows apart by id. The copy
// rows are undoable as well as the move rows, because copying into a clipset changes the track,
// unlike copying to the clipboard.
constexpr std::string_view kCopyTo[] = {"Edit", "Copy Selection to..."};
constexpr std::string_view kMoveTo[] = {"Edit", "Move Selection to..."};
// The two merge rows take whole tracks and so ask only for a selection. The trim and ramp rows act
// between a start and an end and therefore ask for a range.
constexpr std::string_view kAutomation[] = {"Edit", "Automation"};

// Parameter text for rows that need no explanation beyond the keys themselves. A question mark
// marks a key the caller may leave out. Each row using this text is enabled by has_range, which
// fits keys that describe tracks and a span of time. Rows that add a description after a colon
// spell the keys out again, since a string_view cannot be joined to a literal the way two adjacent
// literals can. If the common keys change, those longer texts must be changed by hand too.
constexpr std::string_view kRangeParams = "{tracks?, start?, end?}";

// Designated initializers must follow the order in which CommandSpec declares its fields, so a new
// row keeps the sequence id, label, menu, params, enabled, run, journaled, undoable. A field left
// out takes its default: the clip level and clip chain pastes give no menu, and rows that only
// copy, play or change the selection give no undoable. Every row sets journaled, including those
// that cannot be undone. The id need not match the handler's name: edit.stretch_to_range runs
// stretch, and the merge commands have an automation prefix that their handlers lack.
constexpr CommandSpec kRows[] = {
    {.id = "edit.cut_pan_automation", .label = "Pan Automation", .menu = kSelectiveCut,
     .params = "{tracks?, start?, end?}: cuts pan automation only to the clipboard",
     .enabled = &has_range, .run = &cut_pan_automation, .journaled = true, .undoable = true},
    {.id = "edit.cut_plugin_automation", .label = "Plugin Automation", .menu = kSelectiveCut,
     .params = "{tracks?, start?, end?}: cuts plug-in automation only",
     .enabled = &has_range, .run = &cut_plugin_automation, .journaled = true, .undoable = true},
    {.id = "edit.copy_all_automation", .label = "All Automation", .menu = kSelectiveCopy,
     .params = "{tracks?, start?, end?}: copies automation only (no clips)",
     .enabled = &has_range, .run = &copy_all_automation, .journaled = true},
    {.id = "edit.copy_pan_automation", .label = "Pan Automation", .menu = kSelectiveCopy, .params = kRangeParams,
     .enabled = &has_range, .run = &copy_pan_automation, .journaled = true},
    {.id = "edit.copy_plugin_automation", .label = "Plugin Automation", .menu = kSelectiveCopy, .params = kRangeParams,
     .enabled = &has_range, .run = &copy_plugin_automation, .journaled = true},
    {.id = "edit.copy_clip_level", .label = "Clip Level", .menu = kSelectiveCopy,
     .params = "{tracks?, start?, end?}: copies the clip level curve under the selection",
     .enabled = &has_range, .run = &copy_clip_level, .journaled = true},
    {.id = "edit.paste_clip_level", .label = "Paste Clip Level",
     .params = "{tracks?, at?}: pastes copied clip level onto the clips under the paste range",
     .enabled = &has_clip_level_clipboard, .run = &paste_clip_level, .journaled = true, .undoable = true},
    {.id = "edit.copy_clip_effects", .label = "Clip Chain", .menu = kSelectiveCopy,
     .params = "{clips?}: copies the first clip's clip-effect settings",
     .enabled = &has_selection, .run = &copy_clip_effects, .journaled = true},
    {.id = "edit.cut_clip_effects", .label = "Clip Chain", .menu = kSelectiveCut,
     .params = "{clips?}: copies then removes clip-effect settings",
     .enabled = &has_selection, .run = &cut_clip_effects, .journaled = true, .undoable = true},
    {.id = "edit.clear_clip_effects", .label = "Clip Chain", .menu = kSelectiveClear,
     .params = "{clips?}: removes clip-effect settings (and bypass)",
     .enabled = &has_selection, .run = &clear_clip_effects, .journaled = true, .undoable = true},
    {.id = "edit.paste_clip_effects", .label = "Paste Clip Chain", .params = "{clips?}",
     .enabled = &has_clip_effects_clipboard, .run = &paste_clip_effects, .journaled = true, .undoable = true},
    {.id = "edit.paste_merge_midi", .label = "Merge MIDI", .menu = kSelectivePaste,
     .params = "{tracks?, at?}: merges copied MIDI notes into existing MIDI clips instead of replacing them",
     .enabled = &has_clipboard, .run = &paste_merge_midi, .journaled = true, .undoable = true},
    {.id = "edit.paste_merge_markers", .label = "Merge Markers", .menu = kSelectivePaste,
     .params = "{at?}: adds the copied markers at the insertion point, skipping any that already exist there",
     .enabled = &has_marker_clipboard, .run = &paste_merge_markers, .journaled = true, .undoable = true},
    {.id = "edit.paste_to_current_automation", .label = "To the Automation Shown", .menu = kSelectivePaste,
     .params = "{tracks?, at?, param?}: pastes copied automation into the shown lane (track view) or `param`, rescaled to its range",
     .enabled = &has_automation_clipboard, .run = &paste_to_current_automation, .journaled = true, .undoable = true},
    {.id = "edit.play_timeline", .label = "Play Playback Range", .menu = kSelection,
     .params = "{}: plays the timeline selection", .enabled = &always, .run = &play_timeline, .journaled = true},
    {.id = "edit.duplicate_extend", .label = "Duplicate and Extend Selection", .menu = kSelection,
     .params = "{tracks?, start?, end?}: duplicates the selection and extends the selection over the copy",
     .enabled = &has_range, .run = &duplicate_extend, .journaled = true, .undoable = true},
    {.id = "edit.extend_up_to_members", .label = "Extend Selection Up to Members", .menu = kSelection,
     .params = "{}: adds the parent folder of each selected member and its members",
     .enabled = &has_selection, .run = &extend_up_to_members, .journaled = true},
    {.id = "edit.extend_down_to_members", .label = "Extend Selection Down to Members", .menu = kSelection,
     .params = "{}: adds the members of selected folder tracks (recursively)",
     .enabled = &has_selection, .run = &extend_down_to_members, .journaled = true},
    {.id = "edit.marker_lane_move_up", .label = "Move Selection to Marker Lane Above", .menu = kSelection,
     .params = "{}: the selection's marker ruler lane (1..5) moves up",
     .enabled = &always, .run = &marker_lane_move_up, .journaled = true},
    {.id = "edit.marker_lane_move_down", .label = "Move Selection to Marker Lane Below", .menu = kSelection,
     .params = "{}", .enabled = &always, .run = &marker_lane_move_down, .journaled = true},
    {.id = "edit.marker_lane_extend_up", .label = "Extend Selection to Marker Lane Above", .menu = kSelection,
     .params = "{}: adds the marker ruler lane above to the selection",
     .enabled = &always, .run = &marker_lane_extend_up, .journaled = true},
    {.id = "edit.marker_lane_extend_down", .label = "Extend Selection to Marker Lane Below", .menu = kSelection,
     .params = "{}", .enabled = &always, .run = &marker_lane_extend_down, .journaled = true},
    {.id = "edit.space_clips", .label = "Space Clips\u2026", .menu = kEdit,
     .params = "{clips?, gap?: samples|{seconds} (default 0), mode?: end_to_start|start_to_start}",
     .enabled = &has_selection, .run = &space_clips, .journaled = true, .undoable = true},
    {.id = "edit.snap_next", .label = "Next", .menu = kCloseGapTo,
     .params = "{clips?}: moves each clip so its end meets the start of the next clip",
     .enabled = &has_selection, .run = &snap_next, .journaled = true, .undoable = true},
    {.id = "edit.snap_previous", .label = "Previous", .menu = kCloseGapTo,
     .params = "{clips?}: moves each clip so its start meets the end of the previous clip",
     .enabled = &has_selection, .run = &snap_previous, .journaled = true, .undoable = true},
    {.id = "edit.copy_to_target_clipset", .label = "Target Version", .menu = kCopyTo,
     .params = "{tracks?, start?, end?}: copies the selection into each track's target clipset",
     .enabled = &has_range, .run = &copy_to_target_clipset, .journaled = true, .undoable = true},
    {.id = "edit.copy_to_duplicate_clipset", .label = "Copy of Main Version", .menu = kCopyTo, .params = kRangeParams,
     .enabled = &has_range, .run = &copy_to_duplicate_clipset, .journaled = true, .undoable = true},
    {.id = "edit.move_to_target_clipset", .label = "Target Version", .menu = kMoveTo,
     .params = "{tracks?, start?, end?}: copies to the target clipset and clears it from the main",
     .enabled = &has_range, .run = &move_to_target_clipset, .journaled = true, .undoable = true},
    {.id = "edit.move_to_new_clipset", .label = "New Version", .menu = kMoveTo, .params = kRangeParams,
     .enabled = &has_range, .run = &move_to_new_clipset, .journaled = true, .undoable = true},
    {.id = "edit.move_to_duplicate_clipset", .label = "Copy of Main Version", .menu = kMoveTo, .params = kRangeParams,
     .enabled = &has_range, .run = &move_to_duplicate_clipset, .journaled = true, .undoable = true},
    {.id = "edit.stretch_to_range", .label = "Stretch Selection to Playback Range", .menu = kEdit,
     .params = "{clip?, start?, end?}: time-stretches the clip to fill the timeline selection (pitch preserved)",
     .enabled = &has_selection, .run = &stretch, .journaled = true, .undoable = true},
    {.id = "edit.automation_coalesce_volume_to_clip_level", .label = "Merge Volume Automation into Clip Level", .menu = kAutomation,
     .params = "{tracks?}: folds the whole volume curve into clip level; the fader goes to 0 dB",
     .enabled = &has_selection, .run = &coalesce_volume_to_clip_level, .journaled = true, .undoable = true},
    {.id = "edit.automation_coalesce_clip_level_to_volume", .label = "Merge Clip Level into Volume Automation", .menu = kAutomation,
     .params = "{tracks?}: folds all clip level into volume automation",
     .enabled = &has_selection, .run = &coalesce_clip_level_to_volume, .journaled = true, .undoable = true},
    {.id = "edit.automation_trim_to_all", .label = "Trim All Enabled Parameters", .menu = kAutomation,
     .params = "{tracks?, start?, end?}: offsets every enabled lane in the selection so it starts at the current control value",
     .enabled = &has_range, .run = &automation_trim_to_all, .journaled = true, .undoable = true},
    {.id = "edit.automation_glide_to_all", .label = "Ramp All Enabled Parameters", .menu = kAutomation,
     .params = "{tracks?, start?, end?}: ramps every enabled lane from its value at the start to the current value at the end",
     .enabled = &has_range, .run = &automation_glide_to_all, .journaled = true, .undoable = true},
    {.id = "edit.automation_glide_pan", .label = "Ramp Pan Only", .menu = kAutomation, .params = kRangeParams,
     .enabled = &has_range, .run = &automation_glide_pan, .journaled = true, .undoable = true},
};

}  // namespace

// The one way out of this table, since kRows is local to the file. The rows are constants with
// static storage, so the returned table stays usable for the life of the program even where it
// only refers to them. A handler becomes reachable through this family once it has a row above.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::edit_more
