#pragma once
// Mute as one switch over a set of clips: all muted unless all already are.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// `edit.mute_clips`: {"muted": the new state, "clips": ids listed}.
CommandResult mute_clips(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
