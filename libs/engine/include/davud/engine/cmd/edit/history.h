#pragma once
// `edit.undo` and `edit.redo`: one step back or forward through the engine's
// history. Neither makes an undo step of its own.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// Answers {"undone": true} when a step was undone, else {"undone": false}.
CommandResult undo(Engine& engine, const nlohmann::ordered_json& params);
// Answers {"redone": true} when a step was redone, else {"redone": false}.
CommandResult redo(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
