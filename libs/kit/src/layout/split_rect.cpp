/*
 * Cuts a rectangle in two along one axis with a divider strip between the parts, or returns
 * nullopt when a number cannot be used. The checks come first, so the arithmetic after them runs
 * on finite input. The gap is taken out of the extent, the wished split is clamped, and the three
 * rectangles are laid edge to edge.
 */
#include "davud/kit/layout/split_rect.h"

#include <algorithm>
#include <cmath>

namespace davud_kit::layout::geometry {

std::optional<SplitRects> split_rect(const Rect& rect, SplitAxis axis, const SplitSize& size, float gap,
                                     float min_side) {
  const bool coords = std::isfinite(rect.left) && std::isfinite(rect.top) && std::isfinite(rect.right) &&
                      std::isfinite(rect.bottom);
  if (!coords) return std::nullopt;
  const float width = rect.right - rect.left;
  const float height = rect.bottom - rect.top;
  // Finite edges can still lie further apart than a float can hold, so the differences are checked
  // as well.
  if (!std::isfinite(width) || !std::isfinite(height) || rect.right < rect.left || rect.bottom < rect.top) {
    return std::nullopt;
  }
  if (!(gap == 0.0F || (gap > 0.0F && std::isfinite(gap)))) return std::nullopt;
  if (!std::isfinite(size.value)) return std::nullopt;
  if (!std::isfinite(min_side) || min_side < 0.0F) return std::nullopt;

  const bool horizontal = axis == SplitAxis::Horizontal;
  const float extent = horizontal ? width : height;
  const float gap_used = fmin(gap, extent);
  const float available = extent - gap_used;

  double wanted = 0.0;
  switch (size.kind) {
    case SplitSize::Kind::Ratio: wanted = static_cast<double>(size.value) * available; break;
    case SplitSize::Kind::FixedFirst: wanted = size.value; break;
    case SplitSize::Kind::FixedSecond: wanted = static_cast<double>(available) - size.value; break;
  }
  // With 100 available and min_side 80 the sides cannot both have 80, so lo and hi both become 50
  // and the split is even. Taking at most half keeps lo from passing hi.
  const double lo = std::fmin(static_cast<double>(min_side), 0.5 * available);
  const double hi = static_cast<double>(available) - lo;
  const auto first_extent = static_cast<float>(std::fmin(std::fmax(wanted, lo), hi));

  SplitRects out;
  out.first_extent = first_extent;
  out.available = available;
  if (horizontal) {
    // The cap stops float rounding in the sum from pushing the divider past the right edge.
    const float split = fmin(rect.left + first_extent, rect.right);
    const float after = fmin(split + gap_used, rect.right);
    out.first = {rect.left, rect.top, split, rect.bottom};
    out.divider = {split, rect.top, after, rect.bottom};
    out.second = {after, rect.top, rect.right, rect.bottom};
  } else {
    const float split = fmin(rect.top + first_extent, rect.bottom);
    const float after = fmin(split + gap_used, rect.bottom);
    out.first = {rect.left, rect.top, rect.right, split};
    out.divider = {rect.left, split, rect.right, after};
    out.second = {rect.left, after, rect.right, rect.bottom};
  }
  return out;
}

}  // namespace davud_kit::layout::geometry
