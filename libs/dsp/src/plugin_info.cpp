/*
 * Maps plugin categories to names and back through one table, whose order has to match the enum.
 */
#include "davud/dsp/plugin_info.h"

#include <array>

namespace davud_dsp {

namespace {

constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "Eq", "Dynamics", "PitchShift", "Reverb", "Delay", "Modulation", "Harmonic", "Dither", "Instrument", "Other"};

}  // namespace

std::string_view category_name(Category category) {
  const auto index = static_cast<std::size_t>(category);
  // A value outside the table reads as Other, whereas category_from_name returns nothing for an
  // unknown name, matching case exactly.
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view{"Other"};
}

std::optional<Category> category_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    if (kCategoryNames[i] == name) return static_cast<Category>(i);
  }
  return std::nullopt;
}

}  // namespace davud_dsp
