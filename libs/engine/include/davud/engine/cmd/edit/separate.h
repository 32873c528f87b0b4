#pragma once
// The split commands: separating clips at the selection, on the grid or at
// transients, rejoining split pieces, and merging a range into one clip.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// `edit.separate`: {tracks?, at?|start/end}. Answers {"separated": n}.
CommandResult separate(Engine& engine, const nlohmann::ordered_json& params);
// `edit.separate_on_grid`: {tracks?, start?, end?}. Answers {"separated": n}.
CommandResult separate_on_grid(Engine& engine, const nlohmann::ordered_json& params);
// `edit.separate_at_transients`: {tracks?, start?, end?, sensitivity?}. Answers {"separated": n}.
CommandResult separate_at_transients(Engine& engine, const nlohmann::ordered_json& params);
// `edit.rejoin`: {tracks?, start?, end?}. Answers {"joined": n}.
CommandResult rejoin(Engine& engine, const nlohmann::ordered_json& params);
// `edit.consolidate`: {tracks?, start?, end?}. Answers {"consolidated": n}.
CommandResult consolidate(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
