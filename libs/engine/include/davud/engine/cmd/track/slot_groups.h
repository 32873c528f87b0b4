#pragma once
// Switching groups of a track's strip slots at once: the bypass of its
// inserts (all, slots 1-5, slots 6-10, or the built-in processors of one
// category) and the mute of its sends (all, 1-5, 6-10).

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// {tracks?, bypass?} -> {"bypass"} for all; {"bypass", "inserts": n} for the others.
CommandResult bypass_inserts(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_inserts_ae(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_inserts_fj(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_eq(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_dynamics(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_reverb(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_delay(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_modulation(Engine& engine, const nlohmann::ordered_json& params);
// {tracks?, mute?} -> {"mute"} for all (never toggles); {"mute", "sends": n} for 1-5 and 6-10.
CommandResult mute_sends(Engine& engine, const nlohmann::ordered_json& params);
CommandResult mute_sends_ae(Engine& engine, const nlohmann::ordered_json& params);
CommandResult mute_sends_fj(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
