#pragma once
// The main counter box (the current position in the main counter's format,
// with the format menu) and the grid and nudge box (the grid lines switch and
// the two value fields with their menus).

#include "davud/kit/ui/kit.h"
#include "davud/ui/toolbar/strip.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

// The counter's click area: the box's left 180 px (its right 10 px open no menu).
Rect counter_click_area(const Rect& box);

void counter_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& box);
void grid_box(AppCore& core, davud_kit::ui::Context& kit, const Rect& box);

}  // namespace davud_ui::toolbar
