#pragma once
// `edit.tool`: chooses the edit tool by its id; the three Re-time tools turn
// Re-time on first.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// {"tool": id in any letter case}. Answers {"tool": the tool's variant name};
// fails with "unknown tool".
CommandResult tool(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
