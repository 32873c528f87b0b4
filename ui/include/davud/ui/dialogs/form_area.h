#pragma once
// The fixed-width area a dialog form is laid out in, so rows that take the
// whole width know it from the first frame on, and the two text colours the
// forms share.

#include <functional>

#include "davud/ui/widgets/colours.h"

namespace davud_ui::dialogs {

// Runs `content` in an area `width` points wide whose height follows it,
// with `row_gap` points between rows.
void form_area(const char* id, float width, float row_gap, const std::function<void()>& content);

// Labels: (24, 25, 28) light, (228, 231, 238) dark.
widgets::Rgba strong_text();
// Explanations, counts and weak labels: (68, 70, 76) light, (138, 144, 158) dark.
widgets::Rgba weak_text();

}  // namespace davud_ui::dialogs
