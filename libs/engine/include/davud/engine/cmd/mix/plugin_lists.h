#pragma once
// The lists of hosted CLAP and VST3 plug-ins, optionally after a fresh scan.
// They read the host registries only and never change the session.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::clap {
// {rescan?: bool} → [descriptor, ...]; only the boolean true rescans.
CommandResult list_plugins(Engine& engine, const nlohmann::ordered_json& params);
}  // namespace davud_engine::cmd::clap

namespace davud_engine::cmd::vst3 {
// {rescan?: bool} → [descriptor, ...]; only the boolean true rescans.
CommandResult list_plugins(Engine& engine, const nlohmann::ordered_json& params);
}  // namespace davud_engine::cmd::vst3
