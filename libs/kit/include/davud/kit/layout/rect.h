#pragma once
// Screen rectangles of the docking view: left, top, right, bottom in logical
// points, y growing downwards. Plain arithmetic, no toolkit.

#include <cmath>

namespace davud_kit::layout {

inline constexpr float max_extent = 1'000'000.0F;

struct Rect {
  float left = 0.0F;
  float top = 0.0F;
  float right = 0.0F;
  float bottom = 0.0F;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  float center_x() const { return (left + right) * 0.5F; }
  float center_y() const { return (top + bottom) * 0.5F; }
  bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// min and max that give the other operand when one is not a number.
inline float fmin(float a, float b) { return std::fmin(a, b); }
inline float fmax(float a, float b) { return std::fmax(a, b); }

// Four finite coordinates, a width and height above 0 and at most 1,000,000.
inline bool usable(const Rect& r) {
  if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom)) {
    return false;
  }
  const float w = r.width();
  const float h = r.height();
  return std::isfinite(w) && std::isfinite(h) && w > 0.0F && h > 0.0F && w <= max_extent && h <= max_extent;
}

inline Rect intersect(const Rect& a, const Rect& b) {
  return {fmax(a.left, b.left), fmax(a.top, b.top), fmin(a.right, b.right), fmin(a.bottom, b.bottom)};
}

inline Rect shrink(const Rect& r, float by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

inline bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Rounds to the nearest 1/32 point, half away from zero, so repeated frames
// lay out identically.
inline float round_32(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 32.0) / 32.0); }
inline Rect round_32(const Rect& r) { return {round_32(r.left), round_32(r.top), round_32(r.right), round_32(r.bottom)}; }

}  // namespace davud_kit::layout
