/*
 * Turns a pointer position into a proposed drop without changing any layout. The caller supplies
 * targets in painting order; resolve_drop_on takes the last one under the pointer, tries its tab
 * strip first, then an edge zone of its body, then joining its tabs. Side docks have their own
 * list of DockDrop entries, settled by resolve_dock through the order of their kinds. Both
 * resolvers return nothing for a non-finite pointer or when no place accepts the drop.
 */
#pragma once
// Where a dragged panel would land: drop targets recorded while painting,
// the zones of a target's body, and the resolution of a pointer position into
// a tab insertion, an edge split or a centre join.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "davud/kit/docking/dock_model.h"
#include "davud/kit/docking/placement.h"
#include "davud/kit/layout/rect.h"

namespace davud_kit::docking::targets {

using layout::Rect;
using model::Placement;
using model::Zone;

// Bounds both the list of targets and the tabs of the target that was hit; beyond it
// resolve_drop_on proposes nothing.
inline constexpr std::size_t max_targets = 4096;
inline constexpr float inf = std::numeric_limits<float>::infinity();
// Inverted on purpose: no point is inside it and distance() gives infinity for it. Growing it by
// min and max with a first rectangle yields that rectangle.
inline constexpr Rect empty_rect{inf, inf, -inf, -inf};

template <class P>
struct TabRect {
  P panel;
  Rect rect;
};

// One painted group as a drop destination. `tabs` must be in group order, since into_strip
// compares and rebuilds that order to tell whether a drop changes anything.
template <class P>
struct DropTarget {
  std::vector<TabRect<P>> tabs;
  Rect rect;
  std::optional<Rect> strip;
  bool accepts_splits = false;
  bool accepts_tabs = false;
  // Tabs run from right to left, which flips both the midpoint test and the side of a tab that the
  // marker is drawn on.
  bool reversed = false;
  P panel;
};

// A proposal to place the dragged panel relative to `anchor`. `marker` is set for drops into a
// strip alone; drops on the body show just `preview`.
template <class P>
struct TabDrop {
  std::optional<Rect> marker;
  Placement<P> placement;
  Rect preview;
  // The drop would leave the panel where it already is, so the caller can tell it from a real
  // move.
  bool unchanged = false;
  P anchor;
};

// `proportional` selects how `edge` is read: handed to body_zone_on when true, used as drop_zone's
// margin when false. It also makes an edge preview a line of thickness `line` in place of a whole
// zone.
struct ZoneSettings {
  bool proportional = true;
  float edge = 1.0F / 3.0F;
  float line = 4.0F;
};

using Edges = std::array<bool, 4>;  // left, right, top, bottom

struct Point {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Point&, const Point&) = default;
};

// Edges on the rectangle count as inside.
inline bool inside(const Rect& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

std::optional<Rect> zone_rect(const Rect& r, Zone zone);
std::optional<Rect> edge_line(const Rect& r, Zone zone, float thickness);
std::optional<Zone> drop_zone(const Rect& r, float header, float margin, float x, float y);
std::optional<Zone> body_zone_on(const Rect& r, float header, float edge, bool accepts_tabs, const Edges& allowed,
                                 float x, float y);
inline std::optional<Zone> body_zone(const Rect& r, float header, float edge, bool accepts_tabs, float x, float y) {
  return body_zone_on(r, header, edge, accepts_tabs, {true, true, true, true}, x, y);
}
std::optional<std::array<Point, 4>> zone_shape(const Rect& r, float header, float inset, Zone zone);

// Centred on x: at x = 100 with width 4 the line spans 98 to 102.
inline Rect vertical_line(float x, float top, float bottom, float width) {
  return {x - width / 2, top, x + width / 2, bottom};
}
inline Rect horizontal_line(float y, float left, float right, float width) {
  return {left, y - width / 2, right, y + width / 2};
}
struct ColumnEdge {
  Rect zone;
  Rect line;
};
// The zone catches the pointer and the line is what gets shown, both centred on the same x. fmax
// turns a negative or NaN zone width into 0.
inline ColumnEdge column_edge(float x, float top, float bottom, float zone_width, float line_width) {
  return {vertical_line(x, top, bottom, std::fmax(zone_width, 0.0F)), vertical_line(x, top, bottom, line_width)};
}

// What a drop in a side dock proposes. The kinds are listed by precedence:
// where several drops hold the pointer, the one of the lowest kind wins.
template <class P>
struct DockSpot {
  // The numeric order is the precedence resolve_dock compares, so reordering these changes which
  // drop wins.
  enum class Kind : std::uint8_t { BesideColumn, BetweenGroups, BesideGroup, NewDock };
  Kind kind = Kind::NewDock;
  P panel{};
  bool after = false;  // after the column, or below the group
  dock_model::Side side = dock_model::Side::Start;
};

// One place in a side dock: selected while the pointer lies in `zone`,
// previewed by `line` (alone when `line_only`).
template <class P>
struct DockDrop {
  Rect zone;
  Rect line;
  DockSpot<P> spot;
  bool line_only = false;
};

// Distance from a point to a rectangle: 0 inside, infinite for an inverted
// rectangle.
inline float distance(const Rect& r, float x, float y) {
  if (r.left > r.right || r.top > r.bottom) return std::numeric_limits<float>::infinity();
  const float dx = x < r.left ? r.left - x : (x > r.right ? x - r.right : 0.0F);
  const float dy = y < r.top ? r.top - y : (y > r.bottom ? y - r.bottom : 0.0F);
  // For a rectangle from 0 to 10 on both axes, the point (13, 14) is 3 and 4 away, giving 5.
  // Beside an edge one part is 0 and the other is the distance.
  return std::hypot(dx, dy);
}

// The winner among drops whose zones hold the pointer: from the first that
// holds it, the lowest kind, the earliest among equals.
template <class P>
std::optional<DockDrop<P>> resolve_dock(const std::vector<DockDrop<P>>& drops, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const DockDrop<P>* best = nullptr;
  for (const auto& d : drops) {
    if (!layout::usable(d.zone) || !inside(d.zone, x, y)) continue;
    // Strictly lower, so an equal kind found later does not displace the earlier drop.
    if (!best || d.spot.kind < best->spot.kind) best = &d;
  }
  if (!best) return std::nullopt;
  return *best;
}

namespace targets_detail {

// The strip's bottom above the rectangle's top, or 0 when the strip is not
// a usable height.
inline float header_of(const std::optional<Rect>& clipped, const Rect& rect) {
  if (!clipped) return 0.0F;
  const Rect& s = *clipped;
  const float w = s.width();
  const float h = s.height();
  const bool ok = std::isfinite(s.left) && std::isfinite(s.top) && std::isfinite(s.right) && std::isfinite(s.bottom) &&
                  w > 0.0F && w <= layout::max_extent && h > 0.0F && h <= layout::max_extent;
  // Measured from the rectangle's top, so space above the strip counts too: a strip from 104 to
  // 130 in a rectangle starting at 100 gives 30, not 26.
  return ok ? s.bottom - rect.top : 0.0F;
}

template <class P>
bool holds(const DropTarget<P>& t, const P& panel) {
  return std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& e) { return e.panel == panel; });
}

template <class P>
std::optional<TabDrop<P>> into_strip(const P& dragged, float x, const DropTarget<P>& t, const Rect& strip,
                                     const P& anchor) {
  if (!t.accepts_tabs) return std::nullopt;
  std::optional<P> before;
  float marker_x = 0.0F;
  bool found = false;
  for (const auto& e : t.tabs) {
    if (!layout::usable(e.rect)) continue;
    const float mid = e.rect.center_x();
    // The first tab whose midpoint the pointer has not passed becomes `before`. For a tab from 100
    // to 160, x = 120 inserts ahead of it and x = 140 moves on to the next tab.
    if (t.reversed ? x > mid : x < mid) {
      before = e.panel;
      marker_x = t.reversed ? e.rect.right : e.rect.left;
      found = true;
      break;
    }
  }
  // Past the last midpoint the panel goes to the end, so the marker sits at the outer edge of the
  // furthest usable tab, kept within the strip. With no usable tab it sits where the strip begins.
  if (!found) {
    if (!t.reversed) {
      marker_x = strip.left;
      for (const auto& e : t.tabs) {
        if (layout::usable(e.rect)) marker_x = std::fmax(marker_x, e.rect.right);
      }
      marker_x = std::fmin(marker_x, strip.right);
    } else {
      marker_x = strip.right;
      for (const auto& e : t.tabs) {
        if (layout::usable(e.rect)) marker_x = std::fmin(marker_x, e.rect.left);
      }
      marker_x = std::fmax(marker_x, strip.left);
    }
  }
  const float w = std::fmin(strip.width(), 2.0F);
  // Keeps the whole marker inside the strip: in a strip from 0 to 200, a marker at 200 is drawn
  // from 198 to 200.
  const float left = std::fmin(std::fmax(marker_x - w / 2, strip.left), std::fmax(strip.right - w, strip.left));
  const Rect marker{left, strip.top, std::fmin(left + w, strip.right), strip.bottom};

  bool unchanged = false;
  // Handled apart because the dragged panel is left out of `next` below, where a search for it
  // would wrongly give the end.
  if (before && *before == dragged) {
    unchanged = holds(t, dragged);
  } else if (holds(t, dragged)) {
    std::vector<P> old;
    for (const auto& e : t.tabs) old.push_back(e.panel);
    std::vector<P> next;
    for (const P& p : old) {
      if (!(p == dragged)) next.push_back(p);
    }
    // Replays the move and compares. With tabs A, B, C, dragging B before C rebuilds A, B, C and
    // is unchanged, while B before A gives B, A, C.
    auto at = before ? std::find(next.begin(), next.end(), *before) : next.end();
    next.insert(at, dragged);
    unchanged = next == old;
  }
  return TabDrop<P>{marker, Placement<P>{typename Placement<P>::Tab{before}}, t.rect, unchanged, anchor};
}

}  // namespace targets_detail

template <class P>
std::optional<TabDrop<P>> resolve_drop_on(const P& dragged, float x, float y, const std::vector<DropTarget<P>>& targets,
                                          const ZoneSettings& settings, const Edges& allowed) {
  using Tab = typename Placement<P>::Tab;
  using Split = typename Placement<P>::Split;
  if (!std::isfinite(x) || !std::isfinite(y) || targets.empty() || targets.size() > max_targets) return std::nullopt;
  const DropTarget<P>* hit = nullptr;
  // Walks backwards because later targets were painted over earlier ones, so the topmost one gets
  // the pointer.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    if (layout::usable(it->rect) && inside(it->rect, x, y)) {
      hit = &*it;
      break;
    }
  }
  if (!hit) return std::nullopt;
  const DropTarget<P>& t = *hit;
  if (t.tabs.size() > max_targets) return std::nullopt;

  // A panel cannot be placed relative to itself, so when the target is named after the dragged
  // panel another tab stands in. If there is none, `anchor` stays the dragged panel, which the
  // tests below read as having no anchor.
  P anchor = dragged;
  if (!(t.panel == dragged)) {
    anchor = t.panel;
  } else {
    for (const auto& e : t.tabs) {
      if (!(e.panel == t.panel)) {
        anchor = e.panel;
        break;
      }
    }
  }

  float header = 0.0F;
  if (t.strip) {
    const Rect clipped = layout::intersect(*t.strip, t.rect);
    if (layout::usable(clipped) && inside(clipped, x, y)) {
      // Final for a pointer in the strip: if the target takes no tabs the result is nothing, with
      // no fallback to a split.
      return targets_detail::into_strip(dragged, x, t, clipped, anchor);
    }
    header = targets_detail::header_of(clipped, t.rect);
  }

  if (t.accepts_splits) {
    // The allowed edges and the tab permission are passed to the proportional test alone.
    const auto zone = settings.proportional
                          ? body_zone_on(t.rect, header, settings.edge, t.accepts_tabs, allowed, x, y)
                          : drop_zone(t.rect, header, settings.edge, x, y);
    if (!zone) return std::nullopt;
    if (*zone != Zone::Center) {
      // Splitting a group off from itself is pointless when it holds nothing but the dragged
      // panel.
      if (anchor == dragged) return std::nullopt;
      const auto preview = settings.proportional ? edge_line(t.rect, *zone, settings.line) : zone_rect(t.rect, *zone);
      if (!preview) return std::nullopt;
      return TabDrop<P>{std::nullopt, Placement<P>{Split{*zone}}, *preview, false, anchor};
    }
  }
  if (!t.accepts_tabs) return std::nullopt;
  // Dropping a panel on the body of its own group is reported as unchanged and not as a refusal.
  if (targets_detail::holds(t, dragged)) {
    return TabDrop<P>{std::nullopt, Placement<P>{Tab{dragged}}, t.rect, true, anchor};
  }
  if (anchor == dragged) return std::nullopt;
  return TabDrop<P>{std::nullopt, Placement<P>{Split{Zone::Center}}, t.rect, false, anchor};
}

}  // namespace davud_kit::docking::targets
