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

namespace rows_detail {

constexpr std::string_view kEdit[] = {"Edit"};
constexpr std::string_view kSelectiveCut[] = {"Edit", "Selective Cut"};
constexpr std::string_view kSelectiveCopy[] = {"Edit", "Selective Copy"};
constexpr std::string_view kSelectiveClear[] = {"Edit", "Selective Clear"};
constexpr std::string_view kSelectivePaste[] = {"Edit", "Selective Paste"};
constexpr std::string_view kSelection[] = {"Edit", "Selection"};
constexpr std::string_view kCloseGapTo[] = {"Edit", "Close Gap to"};
constexpr std::string_view kCopyTo[] = {"Edit", "Copy Selection to..."};
constexpr std::string_view kMoveTo[] = {"Edit", "Move Selection to..."};
constexpr std::string_view kAutomation[] = {"Edit", "Automation"};

constexpr std::string_view kRangeParams = "{tracks?, start?, end?}";

constexpr CommandSpec kRows[] = {
    {std::nullopt, "edit.cut_pan_automation", "Pan Automation", kSelectiveCut, "{tracks?, start?, end?}: cuts pan automation only to the clipboard", &has_range, &cut_pan_automation, true, true, false},
    {std::nullopt, "edit.cut_plugin_automation", "Plugin Automation", kSelectiveCut, "{tracks?, start?, end?}: cuts plug-in automation only", &has_range, &cut_plugin_automation, true, true, false},
    {std::nullopt, "edit.copy_all_automation", "All Automation", kSelectiveCopy, "{tracks?, start?, end?}: copies automation only (no clips)", &has_range, &copy_all_automation, true, false, false},
    {std::nullopt, "edit.copy_pan_automation", "Pan Automation", kSelectiveCopy, kRangeParams, &has_range, &copy_pan_automation, true, false, false},
    {std::nullopt, "edit.copy_plugin_automation", "Plugin Automation", kSelectiveCopy, kRangeParams, &has_range, &copy_plugin_automation, true, false, false},
    {std::nullopt, "edit.copy_clip_level", "Clip Level", kSelectiveCopy, "{tracks?, start?, end?}: copies the clip level curve under the selection", &has_range, &copy_clip_level, true, false, false},
    {std::nullopt, "edit.paste_clip_level", "Paste Clip Level", {}, "{tracks?, at?}: pastes copied clip level onto the clips under the paste range", &has_clip_level_clipboard, &paste_clip_level, true, true, false},
    {std::nullopt, "edit.copy_clip_effects", "Clip Chain", kSelectiveCopy, "{clips?}: copies the first clip's clip-effect settings", &has_selection, &copy_clip_effects, true, false, false},
    {std::nullopt, "edit.cut_clip_effects", "Clip Chain", kSelectiveCut, "{clips?}: copies then removes clip-effect settings", &has_selection, &cut_clip_effects, true, true, false},
    {std::nullopt, "edit.clear_clip_effects", "Clip Chain", kSelectiveClear, "{clips?}: removes clip-effect settings (and bypass)", &has_selection, &clear_clip_effects, true, true, false},
    {std::nullopt, "edit.paste_clip_effects", "Paste Clip Chain", {}, "{clips?}", &has_clip_effects_clipboard, &paste_clip_effects, true, true, false},
    {std::nullopt, "edit.paste_merge_midi", "Merge MIDI", kSelectivePaste, "{tracks?, at?}: merges copied MIDI notes into existing MIDI clips instead of replacing them", &has_clipboard, &paste_merge_midi, true, true, false},
    {std::nullopt, "edit.paste_merge_markers", "Merge Markers", kSelectivePaste, "{at?}: adds the copied markers at the insertion point, skipping any that already exist there", &has_marker_clipboard, &paste_merge_markers, true, true, false},
    {std::nullopt, "edit.paste_to_current_automation", "To the Automation Shown", kSelectivePaste, "{tracks?, at?, param?}: pastes copied automation into the shown lane (track view) or `param`, rescaled to its range", &has_automation_clipboard, &paste_to_current_automation, true, true, false},
    {std::nullopt, "edit.play_timeline", "Play Playback Range", kSelection, "{}: plays the timeline selection", &always, &play_timeline, true, false, false},
    {std::nullopt, "edit.duplicate_extend", "Duplicate and Extend Selection", kSelection, "{tracks?, start?, end?}: duplicates the selection and extends the selection over the copy", &has_range, &duplicate_extend, true, true, false},
    {std::nullopt, "edit.extend_up_to_members", "Extend Selection Up to Members", kSelection, "{}: adds the parent folder of each selected member and its members", &has_selection, &extend_up_to_members, true, false, false},
    {std::nullopt, "edit.extend_down_to_members", "Extend Selection Down to Members", kSelection, "{}: adds the members of selected folder tracks (recursively)", &has_selection, &extend_down_to_members, true, false, false},
    {std::nullopt, "edit.marker_lane_move_up", "Move Selection to Marker Lane Above", kSelection, "{}: the selection's marker ruler lane (1..5) moves up", &always, &marker_lane_move_up, true, false, false},
    {std::nullopt, "edit.marker_lane_move_down", "Move Selection to Marker Lane Below", kSelection, "{}", &always, &marker_lane_move_down, true, false, false},
    {std::nullopt, "edit.marker_lane_extend_up", "Extend Selection to Marker Lane Above", kSelection, "{}: adds the marker ruler lane above to the selection", &always, &marker_lane_extend_up, true, false, false},
    {std::nullopt, "edit.marker_lane_extend_down", "Extend Selection to Marker Lane Below", kSelection, "{}", &always, &marker_lane_extend_down, true, false, false},
    {std::nullopt, "edit.space_clips", "Space Clips\u2026", kEdit, "{clips?, gap?: samples|{seconds} (default 0), mode?: end_to_start|start_to_start}", &has_selection, &space_clips, true, true, false},
    {std::nullopt, "edit.snap_next", "Next", kCloseGapTo, "{clips?}: moves each clip so its end meets the start of the next clip", &has_selection, &snap_next, true, true, false},
    {std::nullopt, "edit.snap_previous", "Previous", kCloseGapTo, "{clips?}: moves each clip so its start meets the end of the previous clip", &has_selection, &snap_previous, true, true, false},
    {std::nullopt, "edit.copy_to_target_clipset", "Target Version", kCopyTo, "{tracks?, start?, end?}: copies the selection into each track's target clipset", &has_range, &copy_to_target_clipset, true, true, false},
    {std::nullopt, "edit.copy_to_duplicate_clipset", "Copy of Main Version", kCopyTo, kRangeParams, &has_range, &copy_to_duplicate_clipset, true, true, false},
    {std::nullopt, "edit.move_to_target_clipset", "Target Version", kMoveTo, "{tracks?, start?, end?}: copies to the target clipset and clears it from the main", &has_range, &move_to_target_clipset, true, true, false},
    {std::nullopt, "edit.move_to_new_clipset", "New Version", kMoveTo, kRangeParams, &has_range, &move_to_new_clipset, true, true, false},
    {std::nullopt, "edit.move_to_duplicate_clipset", "Copy of Main Version", kMoveTo, kRangeParams, &has_range, &move_to_duplicate_clipset, true, true, false},
    {std::nullopt, "edit.stretch_to_range", "Stretch Selection to Playback Range", kEdit, "{clip?, start?, end?}: time-stretches the clip to fill the timeline selection (pitch preserved)", &has_selection, &stretch, true, true, false},
    {std::nullopt, "edit.automation_coalesce_volume_to_clip_level", "Merge Volume Automation into Clip Level", kAutomation, "{tracks?}: folds the whole volume curve into clip level; the fader goes to 0 dB", &has_selection, &coalesce_volume_to_clip_level, true, true, false},
    {std::nullopt, "edit.automation_coalesce_clip_level_to_volume", "Merge Clip Level into Volume Automation", kAutomation, "{tracks?}: folds all clip level into volume automation", &has_selection, &coalesce_clip_level_to_volume, true, true, false},
    {std::nullopt, "edit.automation_trim_to_all", "Trim All Enabled Parameters", kAutomation, "{tracks?, start?, end?}: offsets every enabled lane in the selection so it starts at the current control value", &has_range, &automation_trim_to_all, true, true, false},
    {std::nullopt, "edit.automation_glide_to_all", "Ramp All Enabled Parameters", kAutomation, "{tracks?, start?, end?}: ramps every enabled lane from its value at the start to the current value at the end", &has_range, &automation_glide_to_all, true, true, false},
    {std::nullopt, "edit.automation_glide_pan", "Ramp Pan Only", kAutomation, kRangeParams, &has_range, &automation_glide_pan, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::edit_more
