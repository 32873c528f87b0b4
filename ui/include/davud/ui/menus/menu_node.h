#pragma once
// One node of a menu tree, shared by every menu builder, and the two label
// tables that turn the last segment of a ruler or console-section item into
// the id its command takes.

#include <string>
#include <string_view>
#include <vector>

namespace davud_ui::menus {

// The segments of a menu path are joined by this text; paths stay English.
inline constexpr std::string_view kPathJoin = " > ";

struct MenuNode {
  std::string label;  // shown, already translated where its builder translates
  std::string path;   // untranslated segments from the top level down
  std::vector<MenuNode> children;  // empty for an item that can be picked
};

// "Time" -> "min_secs"; "" for a label outside the table (exact match).
std::string ruler_id(std::string_view label);
// "Full" -> "all"; "" for a label outside the table (exact match).
std::string mix_section_id(std::string_view label);

// The console-section labels in table order.
const std::vector<std::string_view>& mix_section_labels();

// The text after the last " > " of a path; the whole path when it has none.
std::string_view last_segment(std::string_view path);

}  // namespace davud_ui::menus
