#pragma once
// SULM II's presets: the factory list and the constants of its preset store.

#include "preset_store.h"

#include <array>

namespace tkv {

// Ids that presets never store nor reset: engine settings and bypass.
inline constexpr std::array<const char*, 5> kept_parameter_ids{"quality", "linPhase", "opLevel", "noise", "bypass"};
// Ids that an A/B switch leaves as they are.
inline constexpr std::array<const char*, 3> ab_fixed_parameter_ids{"quality", "opLevel", "bypass"};

// Built once per process on first use.
const PresetProduct& sulm_preset_product();

}  // namespace tkv
