#pragma once
// Lining up the chosen clips of each track one after another with a fixed gap.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit_more {

// edit.space_clips {clips?, gap?, mode?: end_to_start|start_to_start} -> {"clips", "gap"}.
CommandResult space_clips(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
