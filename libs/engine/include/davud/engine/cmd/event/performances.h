#pragma once
// Whole-clip note edits: picking notes by pitch (and splitting them onto new
// tracks), and keeping or restoring a clip's original performance.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event_more {

// `event.select_split_notes`: {"matched", "split", "tracks": the new tracks by source track id}.
CommandResult select_split(Engine& engine, const nlohmann::ordered_json& params);
// `event.flatten_performance` (flatten) and `event.restore_performance`: {"clips": clips stored or restored}.
CommandResult performance(Engine& engine, const nlohmann::ordered_json& params, bool flatten);
CommandResult flatten_performance(Engine& engine, const nlohmann::ordered_json& params);
CommandResult restore_performance(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event_more
