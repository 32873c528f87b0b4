#pragma once
// A live plug-in's saved state as the audio side hands it to the autosave:
// which track and slot it sits in, and its bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "davud/engine/cmd/mix/plugin_state.h"
#include "davud/model/ids.h"

namespace davud_ui::app::autosave {

// The instrument slot of a track, as plug-in states name it.
inline constexpr std::size_t kInstrumentSlot = static_cast<std::size_t>(-1);

// One live plug-in's state: its track, its slot (an insert index or the instrument slot) and its bytes.
struct PluginState {
  davud_model::TrackId track{};
  std::size_t slot = 0;
  std::vector<std::uint8_t> state;
};

// The engine's name of a slot as plug-in states name it.
inline davud_engine::cmd::plugin_state::ProcessorSlot processor_slot(std::size_t slot) {
  if (slot == kInstrumentSlot) return davud_engine::cmd::plugin_state::InstrumentSlot{};
  return slot;
}

}  // namespace davud_ui::app::autosave
