#pragma once
// The channel-strip commands: fader level, pan, the switches (mute, solo,
// solo safe, record arm, input monitoring, phase), input trim, one control
// of the console channel and the master strip's console model. Level, mute,
// solo and record arm reach the other members of the tracks' mix groups.
// Record arm and input monitoring are live switches: they leave the
// document clean and add no undo step.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::mix {

// {tracks?, db | delta_db} or {levels: [[track, db], ...]} → {"tracks": n}
CommandResult volume(Engine& engine, const nlohmann::ordered_json& params);
// {tracks?, pan, index?} → {"pan": the clamped value}
CommandResult pan(Engine& engine, const nlohmann::ordered_json& params);
// {tracks?, value?} → {"value": the new state}; without a boolean value the
// switch turns on unless every target is on already.
CommandResult mute(Engine& engine, const nlohmann::ordered_json& params);
CommandResult solo(Engine& engine, const nlohmann::ordered_json& params);  // also {exclusive?}
CommandResult solo_safe(Engine& engine, const nlohmann::ordered_json& params);
CommandResult record_arm(Engine& engine, const nlohmann::ordered_json& params);
CommandResult input_monitor(Engine& engine, const nlohmann::ordered_json& params);
CommandResult phase_invert(Engine& engine, const nlohmann::ordered_json& params);
// {} → {}
CommandResult clear_solos(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear_mutes(Engine& engine, const nlohmann::ordered_json& params);
// {tracks?, db} → {"db": the clamped value}
CommandResult trim(Engine& engine, const nlohmann::ordered_json& params);
// {tracks?, param, value} → {"param", "value" (as asked), "tracks": n}
CommandResult channel_param(Engine& engine, const nlohmann::ordered_json& params);
// {console?} → {"console": the master strip's model}
CommandResult console(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::mix
