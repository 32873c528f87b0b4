#pragma once
// Close Gap: each chosen clip moves along its own track until its end meets
// the next clip's start (next) or its start meets the previous clip's end
// (previous). The moves follow the rules of clip moves, so locked clips stay.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit_more {

enum class GapSide : bool { Previous, Next };

// The clips of `clips`/`clip`/the selection, handled latest first for next and
// earliest first for previous. Answers {"moved": the count of moved clips}.
CommandResult snap(Engine& engine, const nlohmann::ordered_json& params, GapSide side);
// The rows `edit.snap_next` and `edit.snap_previous`.
CommandResult snap_next(Engine& engine, const nlohmann::ordered_json& params);
CommandResult snap_previous(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
