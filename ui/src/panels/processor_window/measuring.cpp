#include "davud/ui/panels/processor_window/measuring.h"

#include <algorithm>

namespace davud_ui::panels::plugins {

namespace {

// Counts the bytes that start a character: every byte but UTF-8's continuation bytes.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::vector<float> item_row_heights(std::span<const std::vector<float>> rows) {
  std::vector<float> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    float tallest = 0.0F;
    for (const float h : row) {
      if (h > tallest) tallest = h;  // false for NaN
    }
    out.push_back(tallest);
  }
  return out;
}

std::size_t longest_choice(std::span<const std::string> choices, std::size_t start) {
  std::size_t longest = start;
  for (const auto& c : choices) longest = std::max(longest, characters(c));
  return longest;
}

}  // namespace davud_ui::panels::plugins
