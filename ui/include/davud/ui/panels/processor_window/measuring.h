#pragma once
// The two measuring rules a face applies on its own before it combines the
// sizes of its parts: the height of one row of items, and the length of a
// picker's longest choice.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace davud_ui::panels::plugins {

// The height of each item row: its tallest item, from 0 (an empty row is 0
// high); a height that is not a number never wins.
std::vector<float> item_row_heights(std::span<const std::vector<float>> rows);

// The length in characters (Unicode scalar values, not bytes) of the longest
// choice, or `start` when that is larger.
std::size_t longest_choice(std::span<const std::string> choices, std::size_t start = 0);

}  // namespace davud_ui::panels::plugins
