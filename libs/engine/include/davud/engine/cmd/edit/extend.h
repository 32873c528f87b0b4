#pragma once
// Growing the selection: the next visible track above or below, the folder
// relations of the selected tracks, and the edit selection duplicated and
// extended over its copy.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// edit.extend_selection_up (step -1) and edit.extend_selection_down (+1) -> {"tracks"}.
CommandResult extend_tracks(Engine& engine, int step);
CommandResult extend_selection_up(Engine& engine, const nlohmann::ordered_json& params);
CommandResult extend_selection_down(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit

namespace davud_engine::cmd::edit_more {

// edit.extend_up_to_members (up) and edit.extend_down_to_members -> {"tracks"}.
CommandResult extend_members(Engine& engine, bool up);
CommandResult extend_up_to_members(Engine& engine, const nlohmann::ordered_json& params);
CommandResult extend_down_to_members(Engine& engine, const nlohmann::ordered_json& params);
// edit.duplicate_extend {tracks?, start?, end?, length?} -> {"clips", "selection"}.
CommandResult duplicate_extend(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
