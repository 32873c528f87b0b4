// The track commands of the Track menu and their handlers' rows, in table order.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/track/attributes.h"
#include "davud/engine/cmd/track/create.h"
#include "davud/engine/cmd/track/folders.h"
#include "davud/engine/cmd/track/print.h"
#include "davud/engine/cmd/track/groups.h"
#include "davud/engine/cmd/track/routing.h"
#include "davud/engine/cmd/track/structure.h"
#include "davud/engine/cmd/track/versions.h"
#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/track/slot_groups.h"
#include "davud/engine/cmd/track/trim.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::track {

namespace rows_detail {

constexpr std::string_view kTrack[] = {"Track"};
constexpr std::string_view kBypass[] = {"Track", "Bypass Modules"};
constexpr std::string_view kMuteSends[] = {"Track", "Mute Sends"};
constexpr std::string_view kChannelFormat[] = {"Track", "Change Channel Format"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "track.new", "New...", kTrack, "{count?: 1, format?: mono|stereo|5.1…, kind?: audio|aux|master|midi|instrument|vca|folder, name?, timebase?: samples|ticks, instrument?: plugin id, rows?: [objects with the same fields] (1-128 tracks total)}", &always, &new_track, true, true, false},
    {std::nullopt, "track.group", "Group...", kTrack, "{name?, tracks?, edit?: true, mix?: true}", &has_selection, &group, true, true, false},
    {std::nullopt, "track.group_quick", "Quick Group", {}, "{tracks?}: groups the tracks at once under a generic name and paints them one random color", &has_selection, &quick_group, true, true, false},
    {std::nullopt, "track.leave_groups", "Remove from Groups", {}, "{tracks?}: takes the tracks out of every group; a group left without tracks is deleted", &has_selection, &leave_groups, true, true, false},
    {std::nullopt, "track.ungroup", "Delete Group", {}, "{group: id|name}", &always, &delete_group, true, true, false},
    {std::nullopt, "track.group_toggle", "Toggle Group Active", {}, "{group: id|name}", &always, &toggle_group, true, true, false},
    {std::nullopt, "track.group_modify", "Modify Group", {}, "{group: id|name, name?, tracks?, edit?, mix?}", &always, &modify_group, true, true, false},
    {std::nullopt, "track.duplicate", "Duplicate...", kTrack, "{tracks?, clipsets?: true, automation?: true, inserts?: true, sends?: true}", &has_selection, &duplicate, true, true, false},
    {std::nullopt, "track.split_into_mono", "Convert to Mono Tracks", kTrack, "{tracks?}", &can_split_mono, &split_mono, true, true, false},
    {std::nullopt, "track.make_inactive", "Deactivate", kTrack, "{tracks?, inactive?: bool}", &has_selection, &make_inactive, true, true, false},
    {std::nullopt, "track.move_to_new_folder", "Create Folder", kTrack, "{tracks?, name?}", &has_selection, &move_to_folder, true, true, false},
    {std::nullopt, "track.move_to_folder", "Move to Folder", {}, "{tracks?, folder}", &has_selection, &move_into_folder, true, true, false},
    {std::nullopt, "track.remove_from_folder", "Remove from Folder", {}, "{tracks?}", &has_selection, &remove_from_folder, true, true, false},
    {std::nullopt, "track.change_width", "Change Channel Format", kChannelFormat, "{tracks?, format: mono|stereo|…}", &has_selection, &change_width, true, true, false},
    {std::nullopt, "track.delete", "Delete", kTrack, "{tracks?}", &has_selection, &delete_tracks, true, true, false},
    {std::nullopt, "track.rename", "Rename Track", {}, "{track, name}", &has_tracks, &rename, true, true, false},
    {std::nullopt, "track.comments", "Track Notes", {}, "{track, comments}", &has_tracks, &comments, true, true, false},
    {std::nullopt, "track.note_style", "Note Style", {}, "{track, color?: [r,g,b] | null (the theme's text), size?: points 8-24 | null (the section's own)}: how the note is written in the Timeline's Note section", &has_tracks, &note_style, true, true, false},
    {std::nullopt, "track.color", "Track Color", {}, "{tracks?, color: [r,g,b] | palette index}", &has_selection, &color, true, true, false},
    {std::nullopt, "track.height", "Track Height", {}, "{tracks?, height: \"1\"…\"7\" (the presets, shortest to tallest) | points}", &has_selection, &height, true, true, false},
    {std::nullopt, "track.height_up", "Increase Track Height", {}, "{tracks?}: one preset taller", &has_selection, &height_up, true, true, false},
    {std::nullopt, "track.height_down", "Decrease Track Height", {}, "{tracks?}: one preset shorter", &has_selection, &height_down, true, true, false},
    {std::nullopt, "track.view", "Track View", {}, "{tracks?, view: waveform|blocks|notes|volume|pan|mute|<automation id>}", &has_selection, &view, true, true, false},
    {std::nullopt, "track.hide", "Hide Track", {}, "{tracks?, hidden?: bool}", &has_selection, &hide, true, true, false},
    {std::nullopt, "track.pin", "Pin Track", {}, "{tracks?}", &has_selection, &pin, true, true, false},
    {std::nullopt, "track.move", "Move Track", {}, "{track, to: index}", &has_tracks, &move_track, true, true, false},
    {std::nullopt, "track.freeze", "Freeze", kTrack, "{tracks?}", &has_selection, &freeze, true, true, false},
    {std::nullopt, "track.commit", "Print Track...", kTrack, "{tracks?}", &has_selection, &commit, true, true, false},
    {std::nullopt, "track.midi_to_audio", "Convert MIDI to Audio", kTrack, "{tracks?}: each MIDI track rendered through its instrument and modules to a new audio track below; the MIDI track stays, inactive", &can_convert_to_audio, &track::midi_to_audio, true, true, false},
    {std::nullopt, "track.bounce", "Export Track...", kTrack, "{dir, tracks?}: each track as it sounds alone, to a file of its own in the folder", &has_selection, &bounce, true, false, false},
    {std::nullopt, "track.bypass_inserts", "All", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_inserts, true, true, false},
    {std::nullopt, "track.mute_sends", "All", kMuteSends, "{tracks?, mute?: bool}", &has_selection, &track::mute_sends, true, true, false},
    {std::nullopt, "track.set_record_to_input_only", "Monitor Input on Armed Tracks", kTrack, "{}", &always, &set_record_to_input_only, true, false, false},
    {std::nullopt, "track.scroll_to", "Go to Track...", kTrack, "{track}", &has_tracks, &scroll_to, true, false, false},
    {std::nullopt, "track.clear_clip_indicators", "Reset Peak Lights", kTrack, "{}", &always, &clear_clip_indicators, true, true, false},
    {std::nullopt, "track.clear_trim_automation", "Clear Trim Automation", kTrack, "{tracks?}", &has_selection, &track::clear_trim_automation, true, true, false},
    {std::nullopt, "track.create_click", "Add Metronome Track", kTrack, "{}", &always, &create_click, true, true, false},
    {std::nullopt, "track.clipset_new", "New Version", {}, "{track?, name?}", &has_selection, &clipset_new, true, true, false},
    {std::nullopt, "track.clipset_duplicate", "Duplicate Version", {}, "{track?, name?}", &has_selection, &clipset_duplicate, true, true, false},
    {std::nullopt, "track.clipset_select", "Select Version", {}, "{track?, index | name}", &has_selection, &select_clipset, true, true, false},
    {std::nullopt, "track.clipset_delete_unused", "Delete Unused Versions", {}, "{track?}", &has_selection, &delete_unused_clipsets, true, true, false},
    {std::nullopt, "track.folder_toggle", "Open/Close Folder", {}, "{track, open?: bool}", &has_tracks, &folder_toggle, true, false, false},
    {std::nullopt, "track.vca", "Assign to VCA", {}, "{tracks?, vca: VCA track id|name | null}", &has_selection, &vca, true, true, false},
    {std::nullopt, "track.clipset_promote", "Promote to Main Version", {}, "{track | tracks, clipset: index, start?, end?, crossfade_ms?} (copy that range from an alternate clipset into the active one; a short crossfade at each end when asked)", &has_tracks, &promote_clipset, true, true, false},
    {std::nullopt, "track.input", "Track Input", {}, "{tracks?, input: none|bus name|hardware name, fit?: bool: the track takes the width of a hardware input (one: mono, a pair: stereo)}", &has_selection, &input, true, true, false},
    {std::nullopt, "track.output", "Track Output", {}, "{tracks?, output: main|none|bus name}", &has_selection, &output, true, true, false},
    {std::nullopt, "track.timebase", "Track Time Mode", {}, "{tracks?, ticks: bool}", &has_selection, &timebase, true, true, false},
    {std::nullopt, "track.stretch_mode", "Audio Stretch", {}, "{tracks?, algorithm?: polyphonic|rhythmic|monophonic|varispeed|hq-render|none}", &has_selection, &stretch_mode, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::track
