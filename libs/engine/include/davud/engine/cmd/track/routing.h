#pragma once
// Track routing from route texts, VCA assignment and the order of tracks.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// track.input {tracks?, input, fit?, create_bus?} -> {"input": route};
// track.output {tracks?, output, create_bus?} -> {"output": route}.
CommandResult route(Engine& engine, const nlohmann::ordered_json& params, bool input);
CommandResult input(Engine& engine, const nlohmann::ordered_json& params);
CommandResult output(Engine& engine, const nlohmann::ordered_json& params);
// track.vca {tracks?, vca: id | name | null} -> {"vca": id | null}.
CommandResult vca(Engine& engine, const nlohmann::ordered_json& params);
// track.move {track, to} -> {}.
CommandResult move_track(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
