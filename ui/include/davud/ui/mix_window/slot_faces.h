#pragma once
// The faces of a strip's module and send slots: an empty slot with its
// number, and a used slot filled with the even mix of a colour pair, its
// number and the name of what it holds.

#include <string_view>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

struct ImDrawList;

namespace davud_ui::mix_window::slots {

// `mark` is the slot's number or letter; empty for none.
void empty_slot(ImDrawList& painter, const widgets::Rect& row, bool hovered, std::string_view mark);
void used_slot(ImDrawList& painter, const widgets::Rect& row, widgets::Rgba first, widgets::Rgba second,
               std::string_view mark, std::string_view name, widgets::Rgba text);

}  // namespace davud_ui::mix_window::slots
