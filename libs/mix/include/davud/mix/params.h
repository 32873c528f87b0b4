#pragma once
// Brings a processor slot's parameters up to date before it runs in a block:
// each stored parameter of the insert, or its automation lane's value at the
// block start, is sent only when its bits differ from the last value sent.
// A new built-in processor starts at the values of its first call instead
// of gliding there from its defaults.

#include <cstddef>
#include <cstdint>

namespace davud_model::mixer {
struct Insert;
}
namespace davud_model::track {
struct Track;
}

namespace davud_mix::strip {

struct PluginSlot;

// `slot_index` is an insert position, kInstrumentSlotIndex (lanes of plug-in
// slot 254) or kCurveSlotIndex (no lanes). Allocates nothing in steady state.
void apply_params(PluginSlot& slot, const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                  std::size_t slot_index, std::int64_t position);

}  // namespace davud_mix::strip
