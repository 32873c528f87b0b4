#pragma once
// The state and presets of the processor in a slot: one of the ten insert
// slots or the track's instrument. A hosted plug-in's own state travels as
// Base64 text and is stored in its canonical encoding.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/model/ids.h"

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
// A hosted plug-in's own state as the plug-in gave it, for the processor
// in one slot of a track.
struct HeldState {
  davud_model::TrackId track{};
  ProcessorSlot slot;
  std::span<const std::uint8_t> bytes;
};

// Stores each state into the document as "mix.insert_state" stores one,
// in the Base64 text the document keeps: not undoable, a state already
// there leaving the document untouched, and inside a merged gesture joining
// it rather than ending it. The states that could not be stored, each as
// its error.
std::vector<EngineError> store_states(Engine& engine, std::span<const HeldState> states);

// {track, slot, params?, preset?, state?} → {"set": n}: known numeric
// parameters are written, the rest left out; the preset name is replaced.
CommandResult plugin_preset(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::plugin_state
