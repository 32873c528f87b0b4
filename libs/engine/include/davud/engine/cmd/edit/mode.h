#pragma once
// How edits behave: the edit mode, snapping to the grid outside the grid
// modes, and the lock that keeps Ripple mode from being chosen.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// edit.mode {mode, snap_to_grid?} -> {"mode", "snap_to_grid"}.
CommandResult set_mode(Engine& engine, const nlohmann::ordered_json& params);
// edit.snap_to_grid {value?} -> {"flag", "value"}.
CommandResult snap_to_grid(Engine& engine, const nlohmann::ordered_json& params);
// edit.ripple_lock {value?} -> {"flag", "value"}.
CommandResult ripple_lock(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
