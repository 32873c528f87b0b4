#pragma once
// Brings a processor slot's parameters up to date before it runs in a block:
// each stored parameter of the insert, or its automation lane's value at the
// block start, is sent only when its bits differ from the last value sent.
// A new built-in processor starts at the values of its first call instead
// of gliding there from its defaults.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace davud_dsp {
class Plugin;
}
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
// A slot without lanes settles once it holds the stored values: the session
// it renders is the same one until the next arrival (`session_arrived`).
void apply_params(PluginSlot& slot, const davud_model::mixer::Insert& insert, const davud_model::track::Track& track,
                  std::size_t slot_index, std::int64_t position);

// Starts a new built-in processor at the insert's stored values away from
// the audio thread, as its first `apply_params` would (values sent, then
// reset), so that its first block only sends what automation changes.
// Fills `values` and `names_print` as a slot keeps them; a hosted processor
// is left alone (both cleared).
void prime_params(davud_dsp::Plugin& plugin, std::string_view id, const davud_model::mixer::Insert& insert,
                  std::vector<float>& values, std::uint64_t& names_print);

}  // namespace davud_mix::strip
