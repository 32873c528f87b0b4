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

#include <span>

#include "davud/dsp/plugin_info.h"
#include "davud/mix/slot_troubles.h"
#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::clap {

// The description of a processor id: a built-in first, then a hosted CLAP
// plug-in, then a hosted VST3 class; none for any other id ("au:" included)
// and for a hosted plug-in the Zavodu Redovavi set aside.
std::optional<davud_dsp::PluginInfo> plugin_info(std::string_view id);
// Why the Zavodu Redovavi set this hosted plug-in aside; none when it did not.
std::optional<std::string> set_aside_reason(std::string_view id);
// The name a set-aside plug-in is told by, found without loading it: as the
// Zavodu Redovavi recorded it, else as the hosts' lists of what they found
// name it, else its id.
std::string set_aside_name(std::string_view id);
// Refuses a print of `command` through the hosted plug-in `id` on the track
// named `track` when the Zavodu Redovavi has set it aside (before the render,
// or during it: it stopped answering or threw). The render ran without it,
// so printing would put the audio back unprocessed and drop the insert.
std::optional<EngineError> refused_print(std::string_view command, std::string_view id, std::string_view track);
// Refuses a print of `command` on the track named `track` whose render took
// a processor out as it went (it threw, or its output was not finite): from
// there on the audio would be printed unprocessed. `troubles` are the render's.
std::optional<EngineError> refused_failed_print(std::string_view command, std::string_view track,
                                                std::span<const davud_mix::SlotTrouble> troubles);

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
