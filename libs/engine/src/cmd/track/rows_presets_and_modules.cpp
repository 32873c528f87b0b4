// The further track commands: presets, module groups, trim and VCA automation,
// objects, MIDI extraction and target versions, in table order.

#include "davud/engine/cmd/catalogue.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/family_predicates.h"
#include "davud/engine/cmd/track/slot_groups.h"
#include "davud/engine/cmd/track/trim.h"
#include "davud/engine/cmd/track/live_midi.h"
#include "davud/engine/cmd/track/presets.h"
#include "davud/engine/cmd/track/track_kinds.h"
#include "davud/engine/cmd/predicates.h"

namespace davud_engine::cmd::track_more {

namespace {

// Holds a second constant table of track commands in the same row form as the `track` table, with
// the handlers taken from that namespace. This code sits in `track_more`, so it can define its own
// `specs` and its own path arrays without a clash, and has to write `track::` before each handler.
// The path arrays repeat texts from the other table, and both spellings must agree for rows of the
// two tables to share a menu path.
constexpr std::string_view kTrack[] = {"Track"};
// Shared by seven rows: two for slot ranges and five for processor categories. The labels count
// modules from 1 while the handlers count slots from 0, so `Modules 1-5` is slots 0 to 4 and
// `Modules 6-10` is slots 5 to 9.
constexpr std::string_view kBypass[] = {"Track", "Bypass Modules"};
// Shared by the two send ranges, which cover the same slot numbers as the module ranges: `Sends
// 6-10` is slots 5 to 9.
constexpr std::string_view kMuteSends[] = {"Track", "Mute Sends"};

// Each row is journaled. `track.save_preset` is the one row that leaves `.undoable` unset, and
// also the one that sets `.takes_plugin_states`. `track.coalesce_vca` is paired with `has_tracks`;
// the other rows use `has_selection`. Rows without `.menu`, such as `track.object` and
// `track.load_preset`, have no menu path. The ids ending in `_ae` and `_fj` are repeated in the
// handlers, which pass them on for error reporting, so id and handler have to be renamed together.
constexpr CommandSpec kRows[] = {
    {.id = "track.object", .label = "Object / Bed",
     .params = "{tracks?, object?: bool}: routes the tracks as immersive objects (true) or to the bed; toggles when `object` is omitted",
     .enabled = &has_selection, .run = &track::object, .journaled = true, .undoable = true},
    {.id = "track.convert_aux_to_folder", .label = "Convert Aux to Bus Folder", .menu = kTrack,
     .params = "{tracks?}: aux inputs become routing folders; tracks feeding their input bus become members",
     .enabled = &has_selection, .run = &track::convert_aux_to_folder, .journaled = true, .undoable = true},
    {.id = "track.extract_midi", .label = "Extract MIDI to New Track", .menu = kTrack,
     .params = "{tracks?}: copies the MIDI clips of each MIDI/instrument track to a new MIDI track",
     .enabled = &has_selection, .run = &track::extract_midi, .journaled = true, .undoable = true},
    {.id = "track.save_preset", .label = "Save Track Preset...", .menu = kTrack,
     .params = "{path, track?}: writes the track's type, width, mixer, inserts, sends and instrument as JSON",
     .enabled = &has_selection, .run = &track::save_preset, .journaled = true,
     .takes_plugin_states = true},
    {.id = "track.load_preset", .label = "Load Track Preset",
     .params = "{path, tracks?}: applies a saved track preset's mixer, inserts, sends and instrument",
     .enabled = &has_selection, .run = &track::load_preset, .journaled = true, .undoable = true},
    {.id = "track.bypass_inserts_ae", .label = "Modules 1-5", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_inserts_ae, .journaled = true, .undoable = true},
    {.id = "track.bypass_inserts_fj", .label = "Modules 6-10", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_inserts_fj, .journaled = true, .undoable = true},
    {.id = "track.bypass_eq", .label = "EQ", .menu = kBypass, .params = "{tracks?, bypass?: bool}: EQ plug-ins only",
     .enabled = &has_selection, .run = &track::bypass_eq, .journaled = true, .undoable = true},
    {.id = "track.bypass_dynamics", .label = "Dynamics", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_dynamics, .journaled = true, .undoable = true},
    {.id = "track.bypass_reverb", .label = "Reverb", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_reverb, .journaled = true, .undoable = true},
    {.id = "track.bypass_delay", .label = "Delay", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_delay, .journaled = true, .undoable = true},
    {.id = "track.bypass_modulation", .label = "Modulation", .menu = kBypass, .params = "{tracks?, bypass?: bool}",
     .enabled = &has_selection, .run = &track::bypass_modulation, .journaled = true, .undoable = true},
    {.id = "track.mute_sends_ae", .label = "Sends 1-5", .menu = kMuteSends,
     .params = "{tracks?, mute?: bool} (toggles when omitted)",
     .enabled = &has_selection, .run = &track::mute_sends_ae, .journaled = true, .undoable = true},
    {.id = "track.mute_sends_fj", .label = "Sends 6-10", .menu = kMuteSends,
     .params = "{tracks?, mute?: bool} (toggles when omitted)",
     .enabled = &has_selection, .run = &track::mute_sends_fj, .journaled = true, .undoable = true},
    {.id = "track.write_midi_rtp", .label = "Apply Live MIDI Properties", .menu = kTrack,
     .params = "{tracks?}: writes the track's real-time properties (velocity, transpose, duration, delay) into its notes and resets them",
     .enabled = &has_selection, .run = &track::write_midi_rtp, .journaled = true, .undoable = true},
    {.id = "track.trim_automation_write", .label = "Write Trim Automation",
     .params = "{tracks?, start?, end?, db}: writes a relative volume trim (dB) over a range",
     .enabled = &has_selection, .run = &track::trim_automation_write, .journaled = true, .undoable = true},
    {.id = "track.coalesce_trim", .label = "Merge Trim Automation", .menu = kTrack,
     .params = "{tracks?}: adds trim automation into volume automation and removes the trim",
     .enabled = &has_selection, .run = &track::coalesce_trim, .journaled = true, .undoable = true},
    {.id = "track.coalesce_vca", .label = "Merge VCA Automation into Members", .menu = kTrack,
     .params = "{tracks?}: for selected VCA masters: folds VCA level/automation into every member's volume automation, then resets the VCA",
     .enabled = &has_tracks, .run = &track::coalesce_vca, .journaled = true, .undoable = true},
    {.id = "track.designate_target_clipset", .label = "Set as Target Version", .menu = kTrack,
     .params = "{tracks?, index?}: the active clipset (or `index`) becomes the target for Copy/Move Selection to",
     .enabled = &has_selection, .run = &track::designate_target_clipset, .journaled = true, .undoable = true},
    {.id = "track.show_target_clipset", .label = "Show Target Version", .menu = kTrack,
     .params = "{tracks?}: makes the target clipset the main clipset",
     .enabled = &has_selection, .run = &track::show_target_clipset, .journaled = true, .undoable = true},
    {.id = "track.toggle_recent_clipset", .label = "Switch to Previous Version", .menu = kTrack,
     .params = "{tracks?}: swaps to the previously shown clipset",
     .enabled = &has_selection, .run = &track::toggle_recent_clipset, .journaled = true, .undoable = true},
};

}  // namespace

// Same name as the function in `track`, told apart by the namespace; were both in one namespace,
// the program would hold two definitions of one function. The rows are constant data with static
// storage duration, so they can be read at any time during the run.
CommandTable specs() { return kRows; }

}  // namespace davud_engine::cmd::track_more
