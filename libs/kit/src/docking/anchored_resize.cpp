/*
 * Computes the rect of a drag on an edge or corner while the opposite side stays in place. create
 * records the starting rect, the direction per axis and the pointer's offset from the grabbed
 * edge. rect then works out each new pointer position from that unchanged start, so rounding does
 * not build up between calls. Input that is not finite or cannot be met gives nothing instead of a
 * guess.
 */
#include "davud/kit/docking/anchored_resize.h"

#include <cmath>

namespace davud_kit::docking::resize {

namespace {
// -1 moves the left or top end, 1 the right or bottom end, and 0 leaves the axis alone.
bool direction(float d) { return d == -1.0F || d == 0.0F || d == 1.0F; }

// The new ends of one axis, or nothing when the limits cannot be met.
std::optional<std::pair<float, float>> axis(float d, float lo_end, float hi_end, float target, float least,
                                            float greatest, float bound_lo, float bound_hi) {
  if (d == 0.0F) return std::pair{lo_end, hi_end};
  if (d < 0.0F) {
    // With the right end at 300, sizes from 50 to 200 and a bound of 0, the left end may lie
    // between 100 and 250, so a target of 20 gives 100.
    const float lo = std::fmax(hi_end - greatest, bound_lo);
    const float hi = hi_end - least;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return std::nullopt;
    return std::pair{std::fmin(std::fmax(target, lo), hi), hi_end};
  }
  const float lo = lo_end + least;
  const float hi = std::fmin(lo_end + greatest, bound_hi);
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return std::nullopt;
  return std::pair{lo_end, std::fmin(std::fmax(target, lo), hi)};
}
}  // namespace

std::optional<AnchoredResize> AnchoredResize::create(const layout::Rect& r, std::pair<float, float> p, float dx,
                                                     float dy) {
  if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom) ||
      !std::isfinite(p.first) || !std::isfinite(p.second)) {
    return std::nullopt;
  }
  if (!(r.right > r.left) || !(r.bottom > r.top)) return std::nullopt;
  if (!direction(dx) || !direction(dy) || (dx == 0.0F && dy == 0.0F)) {
    return std::nullopt;
  }
  // An axis with direction 0 also gets an offset, but axis ignores the target made from it.
  const float cx = dx < 0.0F ? r.left : r.right;
  const float cy = dy < 0.0F ? r.top : r.bottom;
  // Keeping the offset stops the edge from jumping to the pointer: grabbed at 303 with the edge at
  // 300, a pointer at 350 puts the edge at 347.
  return AnchoredResize{r, {p.first - cx, p.second - cy}, dx, dy};
}

std::optional<layout::Rect> AnchoredResize::rect(std::pair<float, float> p, const layout::Rect& b,
                                                 const SizeLimits& l) const {
  if (!std::isfinite(p.first) || !std::isfinite(p.second)) return std::nullopt;
  if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) || !std::isfinite(b.bottom) ||
      !(b.right > b.left) || !(b.bottom > b.top)) {
    return std::nullopt;
  }
  if (!std::isfinite(l.min_width) || !std::isfinite(l.min_height) || !(l.min_width > 0.0F) || !(l.min_height > 0.0F) ||
      !std::isfinite(l.max_width) || !std::isfinite(l.max_height) || l.min_width > l.max_width ||
      l.min_height > l.max_height) {
    return std::nullopt;
  }
  const bool inside = start.left >= b.left && start.top >= b.top && start.right <= b.right && start.bottom <= b.bottom;
  // Only the minimum is tested here. A start larger than the maximum is accepted: a moving axis is
  // cut to the maximum, a still one keeps its size.
  if (!inside || start.width() < l.min_width || start.height() < l.min_height) return std::nullopt;
  const float tx = p.first - grab.first;
  const float ty = p.second - grab.second;
  // Finite values can still overflow when subtracted.
  if (!std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
  const auto x = axis(dx, start.left, start.right, tx, l.min_width, l.max_width, b.left, b.right);
  const auto y = axis(dy, start.top, start.bottom, ty, l.min_height, l.max_height, b.top, b.bottom);
  if (!x || !y) return std::nullopt;
  return layout::Rect{x->first, y->first, x->second, y->second};
}

}  // namespace davud_kit::docking::resize
