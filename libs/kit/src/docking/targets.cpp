/*
 * Turns a pointer position over a docked rectangle into a docking zone, and builds the rectangles,
 * strips and four-point shapes that belong to a zone. The pointer tests and the shapes first cut
 * the header off the top through one shared body computation, while half rectangles and edge lines
 * use the whole rectangle. Both pointer tests put their distances to the edges in an array ordered
 * Left, Right, Top, Bottom and let one helper pick the smallest. Nothing is kept between calls,
 * and an empty optional means that the input gave no answer.
 */
#include "davud/kit/docking/targets.h"

namespace davud_kit::docking::targets {

namespace {

struct Body {
  Rect rect;
  bool usable = false;
};

bool header_ok(float header) { return std::isfinite(header) && header >= 0.0F; }

// Clamping the header to the height keeps the top from passing the bottom: a header of 30 on a
// rectangle 20 high leaves a body of height 0, which is marked unusable.
Body body_of(const Rect& r, float header) {
  Body b{{r.left, r.top + std::fmin(header, r.height()), r.right, r.bottom}, false};
  const float h = b.rect.height();
  b.usable = std::isfinite(b.rect.top) && b.rect.width() > 0.0F && b.rect.width() <= layout::max_extent && h > 0.0F &&
             h <= layout::max_extent;
  return b;
}

// The edge with the smallest value, in the order Left, Right, Top, Bottom.
std::optional<Zone> smallest(const std::array<float, 4>& values, const Edges& allowed, float& best) {
  static constexpr std::array<Zone, 4> order{Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
  std::optional<Zone> out;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!allowed[i]) continue;
    // isless is false for equal values, so a tie keeps the earlier edge: 0.2, 0.5, 0.2, 0.9 gives
    // Left.
    if (!out || std::isless(values[i], best) ||
        (std::isnan(best) && !std::isnan(values[i]))) {  // total order: NaN sorts last
      out = order[i];
      best = values[i];
    }
  }
  return out;
}

}  // namespace

std::optional<Rect> zone_rect(const Rect& r, Zone zone) {
  if (!layout::usable(r)) return std::nullopt;
  const float mx = r.left + r.width() * 0.5F;
  const float my = r.top + r.height() * 0.5F;
  switch (zone) {
    case Zone::Center: return r;
    case Zone::Left: return Rect{r.left, r.top, mx, r.bottom};
    case Zone::Right: return Rect{mx, r.top, r.right, r.bottom};
    case Zone::Top: return Rect{r.left, r.top, r.right, my};
    case Zone::Bottom: return Rect{r.left, my, r.right, r.bottom};
  }
  return std::nullopt;
}

std::optional<Rect> edge_line(const Rect& r, Zone zone, float thickness) {
  if (!layout::usable(r)) return std::nullopt;
  // fmax also turns a NaN thickness into 1, and the fmin calls below keep the line inside a
  // rectangle thinner than that.
  const float t = std::fmax(thickness, 1.0F);
  const float tw = std::fmin(r.width(), t);
  const float th = std::fmin(r.height(), t);
  switch (zone) {
    case Zone::Center: return std::nullopt;
    case Zone::Left: return Rect{r.left, r.top, r.left + tw, r.bottom};
    case Zone::Right: return Rect{r.right - tw, r.top, r.right, r.bottom};
    case Zone::Top: return Rect{r.left, r.top, r.right, r.top + th};
    case Zone::Bottom: return Rect{r.left, r.bottom - th, r.right, r.bottom};
  }
  return std::nullopt;
}

std::optional<Zone> drop_zone(const Rect& r, float header, float margin, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y) || !layout::usable(r) || !inside(r, x, y) || !header_ok(header)) {
    return std::nullopt;
  }
  const Body b = body_of(r, header);
  if (y < b.rect.top) return Zone::Center;
  if (!b.usable) return Zone::Center;
  // The cap of a quarter of the shorter side keeps opposite bands apart: on a 200 by 100 body a
  // margin of 40 becomes 25, so half the height stays Center.
  const float m = std::fmin(std::fmax(margin, 0.0F), 0.25F * std::fmin(b.rect.width(), b.rect.height()));
  if (!(m > 0.0F)) return Zone::Center;
  const std::array<float, 4> d{(x - b.rect.left) / m, (b.rect.right - x) / m, (y - b.rect.top) / m,
                               (b.rect.bottom - y) / m};
  float best = 0.0F;
  const auto zone = smallest(d, {true, true, true, true}, best);
  // Distances are in units of m, so 1 is the inner border of a band. All four edges are allowed,
  // so zone holds a value here.
  return best <= 1.0F ? *zone : Zone::Center;
}

std::optional<Zone> body_zone_on(const Rect& r, float header, float edge, bool accepts_tabs, const Edges& allowed,
                                 float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y) || !layout::usable(r) || !inside(r, x, y) || !header_ok(header)) {
    return std::nullopt;
  }
  const Body b = body_of(r, header);
  if (y < b.rect.top || !b.usable) return Zone::Center;
  if (!(edge > 0.0F)) return Zone::Center;
  // Distances are fractions of the body here: on a 400 by 100 body, a point 40 from the left and
  // 20 from the top scores 0.1 against 0.2 and picks Left.
  const std::array<float, 4> f{(x - b.rect.left) / b.rect.width(), (b.rect.right - x) / b.rect.width(),
                               (y - b.rect.top) / b.rect.height(), (b.rect.bottom - y) / b.rect.height()};
  const Edges candidates = accepts_tabs ? Edges{true, true, true, true} : allowed;
  float best = 0.0F;
  const auto zone = smallest(f, candidates, best);
  if (!zone) return std::nullopt;
  // Without tabs there is no Center to fall back on, so the nearest allowed edge wins however far
  // away it is.
  if (!accepts_tabs) return zone;
  return best <= std::fmin(edge, 0.5F) ? *zone : Zone::Center;
}

std::optional<std::array<Point, 4>> zone_shape(const Rect& r, float header, float inset, Zone zone) {
  if (!layout::usable(r) || !header_ok(header)) return std::nullopt;
  const Body b = body_of(r, header);
  if (!std::isfinite(b.rect.top) || !(b.rect.height() > 0.0F) || b.rect.height() > layout::max_extent) {
    return std::nullopt;
  }
  const float m = std::fmin(std::fmax(inset, 0.0F), 0.25F * std::fmin(b.rect.width(), b.rect.height()));
  // The edge shapes are trapezoids of depth m and would have no area at 0, while Center is then
  // simply the whole body.
  if (zone != Zone::Center && !(m > 0.0F)) return std::nullopt;
  const float L = b.rect.left;
  const float R = b.rect.right;
  const float T = b.rect.top;
  const float B = b.rect.bottom;
  // The five shapes share their corners and together tile the body. With y pointing down, the
  // points of each run clockwise.
  switch (zone) {
    case Zone::Center: return std::array<Point, 4>{{{L + m, T + m}, {R - m, T + m}, {R - m, B - m}, {L + m, B - m}}};
    case Zone::Left: return std::array<Point, 4>{{{L, T}, {L + m, T + m}, {L + m, B - m}, {L, B}}};
    case Zone::Right: return std::array<Point, 4>{{{R - m, T + m}, {R, T}, {R, B}, {R - m, B - m}}};
    case Zone::Top: return std::array<Point, 4>{{{L, T}, {R, T}, {R - m, T + m}, {L + m, T + m}}};
    case Zone::Bottom: return std::array<Point, 4>{{{L + m, B - m}, {R - m, B - m}, {R, B}, {L, B}}};
  }
  return std::nullopt;
}

}  // namespace davud_kit::docking::targets
