#pragma once
// The selection's range of marker ruler lanes (1 to 5, kept in the edit
// state's values "selection.marker_lane.top" and ".bottom"), moved or
// extended one lane up or down.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit_more {

// direction -1 (up) or +1 (down); extend keeps the other edge. Answers
// {"lane": [top, bottom], "markers": [numbers of the markers covered]}.
CommandResult marker_lane(Engine& engine, int direction, bool extend);
// The four rows; none reads parameters.
CommandResult marker_lane_move_up(Engine& engine, const nlohmann::ordered_json& params);
CommandResult marker_lane_move_down(Engine& engine, const nlohmann::ordered_json& params);
CommandResult marker_lane_extend_up(Engine& engine, const nlohmann::ordered_json& params);
CommandResult marker_lane_extend_down(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
