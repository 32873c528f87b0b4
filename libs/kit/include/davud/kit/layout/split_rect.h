#pragma once
// Cutting a split's rectangle into its first part, divider strip and second
// part.

#include <optional>

#include "davud/kit/layout/geometry.h"
#include "davud/kit/layout/rect.h"

namespace davud_kit::layout::geometry {

struct SplitRects {
  Rect first;
  Rect divider;
  Rect second;
  float first_extent = 0.0F;  // the first child's extent along the axis after clamping
  float available = 0.0F;     // the extent along the axis minus the divider
};

// Nothing for unusable input (non-finite coordinates, a reversed rectangle, a
// negative gap or min_side, a non-finite size number). Each child keeps at
// least min_side, or half of the available extent when there is less room.
std::optional<SplitRects> split_rect(const Rect& rect, SplitAxis axis, const SplitSize& size, float gap,
                                     float min_side);

}  // namespace davud_kit::layout::geometry
