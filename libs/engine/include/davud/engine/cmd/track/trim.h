#pragma once
// Trim automation (a relative level lane added to volume) and folding trim or
// a VCA master's level into ordinary volume automation.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/automation.h"

namespace davud_model::track {
struct Track;
}

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// The trim lane's parameter: slot 255, "trim".
davud_model::automation::AutoParam trim_param();

// Adds a lane (`source`, `offset` dB when it is empty) into the track's
// volume: a breakpoint at every time of either, each the clamped sum; with no
// breakpoints at all, the static level takes the offset.
void add_into_volume(davud_model::track::Track& track, const davud_model::automation::AutomationLane& source,
                     float offset);

// track.trim_automation_write {tracks?, start?, end?, db} -> {"db"}.
CommandResult trim_automation_write(Engine& engine, const nlohmann::ordered_json& params);
// track.clear_trim_automation {tracks?} -> {"tracks": n}.
CommandResult clear_trim_automation(Engine& engine, const nlohmann::ordered_json& params);
// track.coalesce_trim {tracks?} -> {"tracks": n}.
CommandResult coalesce_trim(Engine& engine, const nlohmann::ordered_json& params);
// track.coalesce_vca {tracks?} -> {"coalesced": [{"members", "vca"}]}.
CommandResult coalesce_vca(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
