#pragma once
// The instrument slot of MIDI tracks and the channel's curve equalizer:
// setting, adjusting, bypassing, removing and moving instruments, and the
// curve equalizer's parameters, switch and reset.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/insert.h"

namespace davud_dsp {
struct PluginInfo;
}

namespace davud_engine::cmd::instrument {

// A slot of that processor listing every parameter at its default.
davud_model::mixer::Insert fresh_slot(const davud_dsp::PluginInfo& info);

CommandResult set_instrument(Engine& engine, const nlohmann::ordered_json& params);
CommandResult set_instrument_param(Engine& engine, const nlohmann::ordered_json& params);
CommandResult set_curve_eq(Engine& engine, const nlohmann::ordered_json& params);
CommandResult remove_instrument(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bypass_instrument(Engine& engine, const nlohmann::ordered_json& params);
CommandResult move_instrument(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::instrument
