#pragma once
// The 14 factory presets: the host's programs, the editor's preset menu and the
// reference for "do the current settings still equal the named preset?".

#include "parameters.h"
#include "signal_chain.h"

#include <array>

namespace vek {

struct FactoryPreset {
  const char* name;
  ChainSettings values;
};

inline constexpr int factory_preset_count = 14;

extern const std::array<FactoryPreset, factory_preset_count> factory_presets;

using ParamValues = std::array<float, param_count>;

// The 25 plain values of a chain setting in parameter order (bools 0/1, ratio as its index).
ParamValues values_of(const ChainSettings& settings, bool bypass);
// The chain setting of 25 plain values: switches and ratio are on above 0.5.
ChainSettings settings_of(const ParamValues& values);

// True when `preset` is not a factory preset index, or when a parameter other
// than bypass is off that preset by more than just over half its step.
bool preset_differs(const ParamValues& values, int preset);

}  // namespace vek
