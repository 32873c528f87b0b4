#pragma once
// The handlers of the band command family: setting up the song, the
// musicians, their takes, locked and rested bars, requests in words and the
// band's state.

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::band {

CommandResult state(Engine& engine, const nlohmann::ordered_json& params);
CommandResult setup(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add_drummer(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add_bassist(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add_keys(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add_guitarist(Engine& engine, const nlohmann::ordered_json& params);
CommandResult add_strings(Engine& engine, const nlohmann::ordered_json& params);
CommandResult set(Engine& engine, const nlohmann::ordered_json& params);
CommandResult remove(Engine& engine, const nlohmann::ordered_json& params);
CommandResult play(Engine& engine, const nlohmann::ordered_json& params);
CommandResult play_selection(Engine& engine, const nlohmann::ordered_json& params);
CommandResult lock(Engine& engine, const nlohmann::ordered_json& params);
CommandResult rest(Engine& engine, const nlohmann::ordered_json& params);
CommandResult ask(Engine& engine, const nlohmann::ordered_json& params);
CommandResult heard(Engine& engine, const nlohmann::ordered_json& params);
CommandResult follow(Engine& engine, const nlohmann::ordered_json& params);
CommandResult listen(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::band
