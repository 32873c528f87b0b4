#pragma once
// The read-only catalogue of factory presets of the built-in effects: named
// settings that a processor's preset bar offers beside the user's own. A
// preset lists only the parameters that matter to it; applied, every other
// parameter goes back to its default, so a preset is always a complete
// setting. Static data: nothing here allocates.

#include <array>
#include <span>
#include <string_view>

#include "davud/dsp/plugin.h"

namespace davud_dsp::factory_presets {

// A plain value in the parameter's own unit (Toggle 0/1, Choice an index).
struct PresetValue {
  std::string_view id;
  float value = 0.0f;
};

inline constexpr std::size_t kMaxPresetValues = 20;

struct Preset {
  std::string_view name;
  std::array<PresetValue, kMaxPresetValues> pairs{};

  // The listed pairs (the unused tail of `pairs` has empty ids).
  std::span<const PresetValue> values() const {
    std::size_t n = 0;
    while (n < pairs.size() && !pairs[n].id.empty()) ++n;
    return {pairs.data(), n};
  }
};

// The presets of the built-in processor with that id, in catalogue order;
// empty for any other id (hosted ids, instruments, "invert").
std::span<const Preset> factory_presets(std::string_view id);

// Sets every parameter of `plugin`, in its parameter order, to the preset's
// value where the preset lists it and to the default otherwise.
void apply_preset(Plugin& plugin, const Preset& preset);

}  // namespace davud_dsp::factory_presets
