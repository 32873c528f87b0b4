#pragma once
// The preset tables, split over two files by processor family.

#include <span>
#include <string_view>

#include "davud/dsp/factory_presets.h"

namespace davud_dsp::factory_presets {

struct PresetTable {
  std::string_view id;
  std::span<const Preset> presets;
};

namespace detail {

// Equalisers, dynamics, the channel strip, utilities and dither.
std::span<const PresetTable> dynamics_tables();
// Reverbs, delays, modulation, harmonic and pitch effects.
std::span<const PresetTable> effects_tables();

}  // namespace detail

}  // namespace davud_dsp::factory_presets
