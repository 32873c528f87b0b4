#pragma once
// The state and presets of the processor in a slot: one of the ten insert
// slots or the track's instrument. A hosted plug-in's own state travels as
// Base64 text and is stored in its canonical encoding.

#include <cstddef>
#include <expected>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"

namespace davud_engine::cmd::plugin_state {

struct InstrumentSlot {
  friend bool operator==(InstrumentSlot, InstrumentSlot) = default;
};
// An insert slot 0..9, or the instrument slot.
using ProcessorSlot = std::variant<std::size_t, InstrumentSlot>;

// "slot": 0..9, a..j or "instrument" (texts trimmed, any case); errors name `id`.
std::expected<ProcessorSlot, EngineError> slot_param(const nlohmann::ordered_json& params, std::string_view id);

// {track, slot, state: base64 | null} → {"bytes": n}; storing the state
// already there leaves the document untouched.
CommandResult insert_state(Engine& engine, const nlohmann::ordered_json& params);
// {track, slot, params?, preset?, state?} → {"set": n}: known numeric
// parameters are written, the rest left out; the preset name is replaced.
CommandResult plugin_preset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::plugin_state
