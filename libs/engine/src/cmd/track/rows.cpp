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

namespace {

// Binds the ids of the track commands to their handlers, menu places, parameter texts and enabling
// predicates, as one constant table that `specs` hands out. Nothing runs here: a row stores the
// addresses of a predicate and a handler, and the handlers are defined elsewhere in this
// namespace, among them `route`'s two wrappers, `duplicate` and `bypass_inserts`. The small arrays
// in front are menu paths, outermost menu first, and rows share them by name. A row without
// `.menu` leaves that field at its default, as `track.rename` and `track.input` do.
constexpr std::string_view kTrack[] = {"Track"};
// Path of a submenu inside Track. In this table one row uses it, `track.bypass_inserts`, whose
// label is just `All`; the label makes sense only together with this path, because
// `track.mute_sends` carries the same label under another one. The rows for slot ranges and
// processor categories sit in the `track_more` table, which spells the same path in an array of
// its own. Changing the text here alone would leave `All` under a different path from those rows.
constexpr std::string_view kBypass[] = {"Track", "Bypass Modules"};
// Counterpart of the path above for sends, used here by `track.mute_sends`. That command behaves
// differently from its neighbours `Sends 1-5` and `Sends 6-10` in the `track_more` table: called
// without `mute` it mutes, while those two toggle. The path has to be spelled as it is there for
// the three rows to share it.
constexpr std::string_view kMuteSends[] = {"Track", "Mute Sends"};
// Used by `track.change_width` alone. The last element repeats that row's label, but the two are
// separate strings: one is part of the path, the other names the command. Since the row sets no
// format of its own, a caller has to supply `format`; `change_width` returns an error when it is
// missing or not a known format id.
constexpr std::string_view kChannelFormat[] = {"Track", "Change Channel Format"};

// The ids are repeated as literals in handlers, for example `track.move` in `move_track`, which
// uses them for its errors, so an id has to be changed in both places. Designated initializers
// must follow the field order of CommandSpec, or the row does not compile. Each row is journaled;
// `track.bounce`, `track.set_record_to_input_only`, `track.scroll_to` and `track.folder_toggle`
// leave `.undoable` unset. The `.params` texts describe what a handler reads and enforce nothing:
// `clipsets?: true` in `track.duplicate` matches the default that `duplicate` applies itself. Rows
// that need one named track, such as `track.rename`, are paired with `has_tracks`, not
// `has_selection`.
constexpr CommandSpec kRows[] = {
    {.id = "track.new", .label = "New...", .menu = kTrack,
     .params = "{count?: 1, format?: mono|stereo|5.1…, kind?: audio|aux|master|midi|instrument|vca|folder, name?, timebase?: samples|ticks, instrument?: plugin id, rows?: [objects with the same fields] (1-128 tracks total)}",
     .enabled = &always, .run = &new_track, .journaled = true, .undoable = true},
    {.id = "track.group", .label = "Group...", .menu = kTrack, .params = "{name?, tracks?, edit?: true, mix?: true}",
     .enabled = &has_selection, .run = &group, .journaled = true, .undoable = true},
    {.id = "track.group_quick", .label = "Quick Group",
     .params = "{tracks?}: groups the tracks at once under a generic name and paints them one random color",
     .enabled = &has_selection, .run = &quick_group, .journaled = true, .undoable = true},
    {.id = "track.leave_groups", .label = "Remove from Groups",
     .params = "{tracks?}: takes the tracks out of every group; a group left without tracks is deleted",
     .enabled = &has_selection, .run = &leave_groups, .journaled = true, .undoable = true},
    {.id = "track.ungroup", .label = "Delete Group", .params = "{group: id|name}",
     .enabled = &always, .run = &delete_group, .journaled = true, .undoable = true},
    {.id = "track.group_toggle", .label = "Toggle Group Active", .params = "{group: id|name}",
     .enabled = &always, .run = &toggle_group, .journaled = true, .undoable = true},
    {.id = "track.group_modify", .label = "Modify Group", .params = "{group: id|name, name?, tracks?, edit?, mix?}",
     .enabled = &always, .run = &modify_group, .journaled = true, .undoable = true},
    {.id = "track.duplicate", .label = "Duplicate...", .menu = kTrack,
     .params = "{tracks?, clipsets?: true, automation?: true, inserts?: true, sends?: true}",
     .enabled = &has_selection, .run = &duplicate, .journaled = true, .undoable = true},
    {.id = "track.split_into_mono", .label = "Convert to Mono Tracks", .menu = kTrack, .params = "{tracks?}",
     .enabled = &can_split_mono, .run = &split_mono, .journaled = true, .undoable = true},
    {.id = "track.make_inactive", .label = "Deactivate", .menu = kTrack, .params = "{tracks?, inactive?: bool}",
     .enabled = &has_selection, .run = &make_inactive, .journaled = true, .undoable = true},
    {.id = "track.move_to_new_folder", .label = "Create Folder", .menu = kTrack, .params = "{tracks?, name?}",
     .enabled = &has_selection, .run = &move_to_folder, .journaled = true, .undoable = true},
    {.id = "track.move_to_folder", .label = "Move to Folder", .params = "{tracks?, folder}",
     .enabled = &has_selection, .run = &move_into_folder, .journaled = true, .undoable = true},
    {.id = "track.remove_from_folder", .label = "Remove from Folder", .params = "{tracks?}",
     .enabled = &has_selection, .run = &remove_from_folder, .journaled = true, .undoable = true},
    {.id = "track.change_width", .label = "Change Channel Format", .menu = kChannelFormat,
     .params = "{tracks?, format: mono|stereo|…}",
     .enabled = &has_selection, .run = &change_width, .journaled = true, .undoable = true},
    {.id = "track.delete", .label = "Delete", .menu = kTrack, .params = "{tracks?}",
     .enabled = &has_selection, .run = &delete_tracks, .journaled = true, .undoable = true},
    {.id = "track.rename", .label = "Rename Track", .params = "{track, name}",
     .enabled = &has_tracks, .run = &rename, .journaled = true, .undoable = true},
    {.id = "track.comments", .label = "Track Notes", .params = "{track, comments}",
     .enabled = &has_tracks, .run = &comments, .journaled = true, .undoable = true},
    {.id = "track.note_style", .label = "Note Style",
     .params = "{track, color?: [r,g,b] | null (the theme's text), size?: points 8-24 | null (the section's own)}: how the note is written in the Timeline's Note section",
     .enabled = &has_tracks, .run = &note_style, .journaled = true, .undoable = true},
    {.id = "track.color", .label = "Track Color", .params = "{tracks?, color: [r,g,b] | palette index}",
     .enabled = &has_selection, .run = &color, .journaled = true, .undoable = true},
    {.id = "track.height", .label = "Track Height",
     .params = "{tracks?, height: \"1\"…\"7\" (the presets, shortest to tallest) | points}",
     .enabled = &has_selection, .run = &height, .journaled = true, .undoable = true},
    {.id = "track.height_up", .label = "Increase Track Height", .params = "{tracks?}: one preset taller",
     .enabled = &has_selection, .run = &height_up, .journaled = true, .undoable = true},
    {.id = "track.height_down", .label = "Decrease Track Height", .params = "{tracks?}: one preset shorter",
     .enabled = &has_selection, .run = &height_down, .journaled = true, .undoable = true},
    {.id = "track.view", .label = "Track View",
     .params = "{tracks?, view: waveform|blocks|notes|volume|pan|mute|<automation id>}",
     .enabled = &has_selection, .run = &view, .journaled = true, .undoable = true},
    {.id = "track.hide", .label = "Hide Track", .params = "{tracks?, hidden?: bool}",
     .enabled = &has_selection, .run = &hide, .journaled = true, .undoable = true},
    {.id = "track.pin", .label = "Pin Track", .params = "{tracks?}",
     .enabled = &has_selection, .run = &pin, .journaled = true, .undoable = true},
    {.id = "track.move", .label = "Move Track", .params = "{track, to: index}",
     .enabled = &has_tracks, .run = &move_track, .journaled = true, .undoable = true},
    {.id = "track.freeze", .label = "Freeze", .menu = kTrack, .params = "{tracks?}",
     .enabled = &has_selection, .run = &freeze, .journaled = true, .undoable = true},
    {.id = "track.commit", .label = "Print Track...", .menu = kTrack, .params = "{tracks?}",
     .enabled = &has_selection, .run = &commit, .journaled = true, .undoable = true},
    {.id = "track.midi_to_audio", .label = "Convert MIDI to Audio", .menu = kTrack,
     .params = "{tracks?}: each MIDI track rendered through its instrument and modules to a new audio track below; the MIDI track stays, inactive",
     .enabled = &can_convert_to_audio, .run = &track::midi_to_audio, .journaled = true, .undoable = true},
    {.id = "track.bounce", .label = "Export Track...", .menu = kTrack,
     .params = "{dir, tracks?}: each track as it sounds alone, to a file of its own in the folder",
     .enabled = &has_selection, .run = &bounce, .journaled = true},
    {.id = "track.bypass_inserts", .label = "All", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_inserts, .journaled = true, .undoable = true},
    {.id = "track.mute_sends", .label = "All", .menu = kMuteSends, .params = "{tracks?, mute?: bool}",
     .enabled = &has_selection, .run = &track::mute_sends, .journaled = true, .undoable = true},
    {.id = "track.set_record_to_input_only", .label = "Monitor Input on Armed Tracks", .menu = kTrack, .params = "{}",
     .enabled = &always, .run = &set_record_to_input_only, .journaled = true},
    {.id = "track.scroll_to", .label = "Go to Track...", .menu = kTrack, .params = "{track}",
     .enabled = &has_tracks, .run = &scroll_to, .journaled = true},
    {.id = "track.clear_clip_indicators", .label = "Reset Peak Lights", .menu = kTrack, .params = "{}",
     .enabled = &always, .run = &clear_clip_indicators, .journaled = true, .undoable = true},
    {.id = "track.clear_trim_automation", .label = "Clear Trim Automation", .menu = kTrack, .params = "{tracks?}",
     .enabled = &has_selection, .run = &track::clear_trim_automation, .journaled = true, .undoable = true},
    {.id = "track.create_click", .label = "Add Metronome Track", .menu = kTrack, .params = "{}",
     .enabled = &always, .run = &create_click, .journaled = true, .undoable = true},
    {.id = "track.clipset_new", .label = "New Version", .params = "{track?, name?}",
     .enabled = &has_selection, .run = &clipset_new, .journaled = true, .undoable = true},
    {.id = "track.clipset_duplicate", .label = "Duplicate Version", .params = "{track?, name?}",
     .enabled = &has_selection, .run = &clipset_duplicate, .journaled = true, .undoable = true},
    {.id = "track.clipset_select", .label = "Select Version", .params = "{track?, index | name}",
     .enabled = &has_selection, .run = &select_clipset, .journaled = true, .undoable = true},
    {.id = "track.clipset_delete_unused", .label = "Delete Unused Versions", .params = "{track?}",
     .enabled = &has_selection, .run = &delete_unused_clipsets, .journaled = true, .undoable = true},
    {.id = "track.folder_toggle", .label = "Open/Close Folder", .params = "{track, open?: bool}",
     .enabled = &has_tracks, .run = &folder_toggle, .journaled = true},
    {.id = "track.vca", .label = "Assign to VCA", .params = "{tracks?, vca: VCA track id|name | null}",
     .enabled = &has_selection, .run = &vca, .journaled = true, .undoable = true},
    {.id = "track.clipset_promote", .label = "Promote to Main Version",
     .params = "{track | tracks, clipset: index, start?, end?, crossfade_ms?} (copy that range from an alternate clipset into the active one; a short crossfade at each end when asked)",
     .enabled = &has_tracks, .run = &promote_clipset, .journaled = true, .undoable = true},
    {.id = "track.input", .label = "Track Input",
     .params = "{tracks?, input: none|bus name|hardware name, fit?: bool: the track takes the width of a hardware input (one: mono, a pair: stereo)}",
     .enabled = &has_selection, .run = &input, .journaled = true, .undoable = true},
    {.id = "track.output", .label = "Track Output", .params = "{tracks?, output: main|none|bus name}",
     .enabled = &has_selection, .run = &output, .journaled = true, .undoable = true},
    {.id = "track.timebase", .label = "Track Time Mode", .params = "{tracks?, ticks: bool}",
     .enabled = &has_selection, .run = &timebase, .journaled = true, .undoable = true},
    {.id = "track.stretch_mode", .label = "Audio Stretch",
     .params = "{tracks?, algorithm?: polyphonic|rhythmic|monophonic|varispeed|hq-render|none}",
     .enabled = &has_selection, .run = &stretch_mode, .journaled = true, .undoable = true},
};

}  // namespace

// The table's only way out of this file, since `kRows` has internal linkage. The array has static
// storage duration, so the addresses of its rows, menu paths and string literals stay valid for
// the whole run. A function of the same name and signature exists in `track_more`; the namespaces
// keep the two definitions apart, so a caller has to qualify which one it wants. A new command of
// this table needs a row above and no change here.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::track
