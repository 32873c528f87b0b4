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

namespace rows_detail {

constexpr std::string_view kTrack[] = {"Track"};
constexpr std::string_view kBypass[] = {"Track", "Bypass Modules"};
constexpr std::string_view kMuteSends[] = {"Track", "Mute Sends"};

constexpr CommandSpec kRows[] = {
    {std::nullopt, "track.object", "Object / Bed", {}, "{tracks?, object?: bool}: routes the tracks as immersive objects (true) or to the bed; toggles when `object` is omitted", &has_selection, &track::object, true, true, false},
    {std::nullopt, "track.convert_aux_to_folder", "Convert Aux to Bus Folder", kTrack, "{tracks?}: aux inputs become routing folders; tracks feeding their input bus become members", &has_selection, &track::convert_aux_to_folder, true, true, false},
    {std::nullopt, "track.extract_midi", "Extract MIDI to New Track", kTrack, "{tracks?}: copies the MIDI clips of each MIDI/instrument track to a new MIDI track", &has_selection, &track::extract_midi, true, true, false},
    {std::nullopt, "track.save_preset", "Save Track Preset...", kTrack, "{path, track?}: writes the track's type, width, mixer, inserts, sends and instrument as JSON", &has_selection, &track::save_preset, true, false, false},
    {std::nullopt, "track.load_preset", "Load Track Preset", {}, "{path, tracks?}: applies a saved track preset's mixer, inserts, sends and instrument", &has_selection, &track::load_preset, true, true, false},
    {std::nullopt, "track.bypass_inserts_ae", "Modules 1-5", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_inserts_ae, true, true, false},
    {std::nullopt, "track.bypass_inserts_fj", "Modules 6-10", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_inserts_fj, true, true, false},
    {std::nullopt, "track.bypass_eq", "EQ", kBypass, "{tracks?, bypass?: bool}: EQ plug-ins only", &has_selection, &track::bypass_eq, true, true, false},
    {std::nullopt, "track.bypass_dynamics", "Dynamics", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_dynamics, true, true, false},
    {std::nullopt, "track.bypass_reverb", "Reverb", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_reverb, true, true, false},
    {std::nullopt, "track.bypass_delay", "Delay", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_delay, true, true, false},
    {std::nullopt, "track.bypass_modulation", "Modulation", kBypass, "{tracks?, bypass?: bool}", &has_selection, &track::bypass_modulation, true, true, false},
    {std::nullopt, "track.mute_sends_ae", "Sends 1-5", kMuteSends, "{tracks?, mute?: bool} (toggles when omitted)", &has_selection, &track::mute_sends_ae, true, true, false},
    {std::nullopt, "track.mute_sends_fj", "Sends 6-10", kMuteSends, "{tracks?, mute?: bool} (toggles when omitted)", &has_selection, &track::mute_sends_fj, true, true, false},
    {std::nullopt, "track.write_midi_rtp", "Apply Live MIDI Properties", kTrack, "{tracks?}: writes the track's real-time properties (velocity, transpose, duration, delay) into its notes and resets them", &has_selection, &track::write_midi_rtp, true, true, false},
    {std::nullopt, "track.trim_automation_write", "Write Trim Automation", {}, "{tracks?, start?, end?, db}: writes a relative volume trim (dB) over a range", &has_selection, &track::trim_automation_write, true, true, false},
    {std::nullopt, "track.coalesce_trim", "Merge Trim Automation", kTrack, "{tracks?}: adds trim automation into volume automation and removes the trim", &has_selection, &track::coalesce_trim, true, true, false},
    {std::nullopt, "track.coalesce_vca", "Merge VCA Automation into Members", kTrack, "{tracks?}: for selected VCA masters: folds VCA level/automation into every member's volume automation, then resets the VCA", &has_tracks, &track::coalesce_vca, true, true, false},
    {std::nullopt, "track.designate_target_clipset", "Set as Target Version", kTrack, "{tracks?, index?}: the active clipset (or `index`) becomes the target for Copy/Move Selection to", &has_selection, &track::designate_target_clipset, true, true, false},
    {std::nullopt, "track.show_target_clipset", "Show Target Version", kTrack, "{tracks?}: makes the target clipset the main clipset", &has_selection, &track::show_target_clipset, true, true, false},
    {std::nullopt, "track.toggle_recent_clipset", "Switch to Previous Version", kTrack, "{tracks?}: swaps to the previously shown clipset", &has_selection, &track::toggle_recent_clipset, true, true, false},
};

}  // namespace rows_detail

CommandTable specs() { return rows_detail::kRows; }

}  // namespace davud_engine::cmd::track_more
