#pragma once
// The insert commands: filling, emptying, moving or copying (with the
// automation of the slot) and bypassing one of a strip's ten insert slots;
// setting an insert's parameters one by one or all at once; and choosing
// the track a compressor or gate listens to. Also the processor lookup that
// every insert, instrument and plug-in state command uses.

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "davud/dsp/plugin_info.h"
#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::clap {

// The description of a processor id: a built-in first, then a hosted CLAP
// plug-in, then a hosted VST3 class; none for any other id ("au:" included)
// and for a hosted plug-in the Zavodu Redovavi set aside.
std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id);
// Why the Zavodu Redovavi set this hosted plug-in aside; none when it did not.
std::optional<std::string> set_aside_reason(std::string_view id);

}  // namespace davud_engine::cmd::clap

namespace davud_engine::cmd::mix {

// A JSON number as a 32-bit float (beyond the float range an infinity),
// clamped into the parameter's range (switches and choices rounded).
float clamp_param(const davud_dsp::ParamInfo& info, const nlohmann::ordered_json& number);

// {track?, slot?, plugin, params?} → {"track", "slot", "plugin"}
CommandResult insert(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot} → {}
CommandResult insert_remove(Engine& engine, const nlohmann::ordered_json& params);
// {track?, from, to, to_track?, copy?} → {"track", "slot"}: without copy the
// two slots trade inserts and lanes (a swap).
CommandResult insert_move(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot, value?} → {"bypass"}; without a boolean value it toggles.
CommandResult insert_bypass(Engine& engine, const nlohmann::ordered_json& params);

// {track?, slot, param, value} → {"value": the stored, clamped value}
CommandResult insert_param(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot, params, preset?} → {"set": n}; all entries or none.
CommandResult insert_params(Engine& engine, const nlohmann::ordered_json& params);
// {track?, slot, key: track | null} → {"key", "key_name"}
CommandResult insert_key(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::mix
