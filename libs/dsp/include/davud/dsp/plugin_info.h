#pragma once
// What a processor says about itself: id, names, category, whether it makes
// sound from notes, and its parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/dsp/params.h"

namespace davud_dsp {

enum class Category : std::uint8_t { Eq, Dynamics, PitchShift, Reverb, Delay, Modulation, Harmonic, Dither, Instrument, Other };

inline constexpr std::size_t kCategoryCount = 10;

// The variant name, also the text form ("Eq", "PitchShift", ...).
std::string_view category_name(Category category);
// The category of exactly that name (case-sensitive), or nothing.
std::optional<Category> category_from_name(std::string_view name);

struct PluginInfo {
  std::string id;          // "eq_1band", or a hosted id beginning "vst3:" / "clap:"
  std::string name;        // display name
  std::string short_name;  // short display name
  std::vector<ParamInfo> params;
  Category category = Category::Other;
  bool is_instrument = false;

  // The first parameter whose id equals `id` exactly.
  const ParamInfo* param(std::string_view id) const { return find_param(params, id); }

  friend bool operator==(const PluginInfo&, const PluginInfo&) = default;
};

}  // namespace davud_dsp
