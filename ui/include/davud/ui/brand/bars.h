#pragma once
// The brand's bar decorations: the vent slots that fill a bar's free room
// and the diagonal violet-blue-cyan gradient.

#include <optional>

#include "davud/kit/layout/rect.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::brand {

using Rect = davud_kit::layout::Rect;

// The vents of a bar: `count` slots on each side of a 34-point gap at the
// bar's centre, the first left slot at `left_start`, the first right one at
// `right_start`, 6 points apart, each 2.5 wide from `top` to `bottom`.
struct VentLayout {
  int count = 0;
  float left_start = 0.0F;
  float right_start = 0.0F;
  float top = 0.0F;
  float bottom = 0.0F;
};
// None when less than 90 points are free on either side (or the room is not
// a number); `left_limit` is where the bar is occupied up to from the left.
std::optional<VentLayout> vent_layout(const Rect& rect, float left_limit);

// The vents' colours in the current theme: the bar's base, the slot and its highlight.
struct VentColours {
  widgets::Rgba base;
  widgets::Rgba slot;
  widgets::Rgba highlight;
};
VentColours vent_colours();

void vents(ImDrawList& painter, const Rect& rect, float left_limit);

// The gradient's colour at t (0..1 along the diagonal), opaque.
widgets::Rgba gradient_at(float t);
// Fills `rect` with the gradient from its top-left to its bottom-right corner.
void gradient_rect(ImDrawList& painter, const Rect& rect, float corner_radius, float opacity);

}  // namespace davud_ui::brand
