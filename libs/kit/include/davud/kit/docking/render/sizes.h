/*
 * Turns a tree of splits into rectangles and a divider drag into a list of new split sizes,
 * without modifying the tree. `children` is where a node's rectangle becomes those of its two
 * children, and the other tree walks recurse through it, so they measure one and the same layout.
 * For a drag, `travel` measures how far a subtree's edge can move, `range` adds what neighbours
 * further out can give, and `drag_divider` clamps to that and records sizes through `follow`. In a
 * path, false steps to the first child and true to the second. Positive movement goes right or
 * down.
 */
#pragma once
// How a split's space is shared within its children's limits, and how a
// dragged divider or row boundary pushes its neighbours: the shrinking side
// gives nearest first, only the element next to the boundary grows.

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "davud/kit/docking/render/dock_sizes.h"
#include "davud/kit/docking/render/limits.h"
#include "davud/kit/layout/split_rect.h"

namespace davud_kit::docking::render::sizes {

using layout::Rect;
using layout::geometry::SplitAxis;
using layout::geometry::SplitRects;
using layout::geometry::SplitSize;
using model::Node;
using model::TreePath;

using SizeUpdates = std::vector<std::pair<TreePath, SplitSize>>;

inline float extent(const Rect& r, SplitAxis axis) { return axis == SplitAxis::Horizontal ? r.width() : r.height(); }

// The size of the same kind that gives the first child extent `first` of
// `available`; nothing unless both are usable.
inline std::optional<SplitSize> resized(SplitSize::Kind kind, float first, float available) {
  if (!std::isfinite(first) || !std::isfinite(available) || !(available > 0.0F)) return std::nullopt;
  // Clamping first keeps the results within bounds. With `first` 30 of 120 the result is ratio
  // 0.25, fixed first 30 or fixed second 90.
  const float e = std::fmin(available, std::fmax(first, 0.0F));
  switch (kind) {
    case SplitSize::Kind::Ratio: return SplitSize::ratio(std::fmin(std::fmax(e / available, 0.0F), 1.0F));
    case SplitSize::Kind::FixedFirst: return SplitSize::fixed_first(e);
    case SplitSize::Kind::FixedSecond: return SplitSize::fixed_second(available - e);
  }
  return std::nullopt;
}

// Adds nothing when `resized` rejects the numbers, so that split keeps the size it has.
inline void push_size(const TreePath& path, SplitSize::Kind kind, float first, float available,
                      SizeUpdates& updates) {
  if (auto size = resized(kind, first, available)) updates.emplace_back(path, *size);
}

// The pointers refer into the caller's tree and own nothing, so they last only as long as its
// nodes stay in place.
template <class P>
struct Children {
  const Node<P>* first;
  Rect first_rect;
  const Node<P>* second;
  Rect second_rect;
};

template <class P>
using LimitsCache = render::LimitsCache<P>;

// Holds `style`, `content` and the optional `cache` by reference or pointer, so all must outlive
// the sizer. Cached limits are keyed by node address: a cache must not be kept once nodes move,
// are freed, or get different limits.
template <class P>
struct Sizer {
  const DockStyle& style;
  DockContent<P>& content;
  LimitsCache<P>* cache = nullptr;

  PanelLimits limits(const Node<P>& node) const {
    if (!cache) return node_limits(node, style, content);
    if (const PanelLimits* known = cache->find(&node)) return *known;
    const PanelLimits l = node_limits(node, style, content, cache);
    cache->store(&node, l);
    return l;
  }

  std::optional<SplitRects> split(SplitAxis axis, const SplitSize& size, const Node<P>& c1, const Node<P>& c2,
                                  const Rect& r) const {
    // This first pass applies the stored size without limits. It supplies the space left for the
    // children and the preferred first extent, which is then clamped and laid out again.
    auto s = layout::geometry::split_rect(r, axis, size, style.gap, 0.0F);
    if (!s) return std::nullopt;
    const double a = s->available;
    const PanelLimits l1 = limits(c1);
    const PanelLimits l2 = limits(c2);
    const bool h = axis == SplitAxis::Horizontal;
    const double least1 = h ? l1.min_width : l1.min_height;
    const double great1 = h ? l1.max_width : l1.max_height;
    const double least2 = h ? l2.min_width : l2.min_height;
    const double great2 = h ? l2.max_width : l2.max_height;
    double scale = 1.0;
    // When the minimums don't fit together, both shrink by the same factor. With 100 available and
    // minimums 80 and 120 the scale is 0.5, so `lo1` and `hi` both become 40 and the first child
    // gets exactly 40.
    if (least1 + least2 > a) scale = a / std::fmax(least1 + least2, 1.0);
    const double lo1 = std::fmin(least1 * scale, a);
    const double hi = std::fmin(std::fmax(a - least2 * scale, lo1), a);
    const double lo = std::fmax(lo1, a - great2);
    const double hi2 = std::fmin(hi, great1);
    // Maximums count only while both can be met; minimums win otherwise. With 300 available,
    // minimums 50 and maximums 100 for both, `lo` is 200 and `hi2` is 100, so the range falls back
    // to 50 to 250 and the preferred extent decides.
    const auto [low, high] = lo <= hi2 ? std::pair{lo, hi2} : std::pair{lo1, hi};
    const double f = std::fmin(std::fmax(static_cast<double>(s->first_extent), low), high);
    return layout::geometry::split_rect(r, axis, SplitSize::fixed_first(static_cast<float>(f)), style.gap, 0.0F);
  }

  // Nothing means the node is not a split or its rectangle could not be divided; callers then
  // treat it as a leaf or stop. In a horizontal split with a dock, the dock's side and columns set
  // the rectangles and the split's own size is not read. A dock in a vertical split gets no such
  // treatment.
  std::optional<Children<P>> children(const Node<P>& node, const Rect& r) const {
    const auto* s = node.template as<model::Split<P>>();
    if (!s) return std::nullopt;
    if (s->axis == SplitAxis::Horizontal) {
      if (const auto* d = s->first->template as<model::Dock<P>>()) {
        const auto rects = dock::dock_rects(d->side, d->columns, *s->second, r, style, content, cache);
        return Children<P>{&*s->first, rects.dock, &*s->second, rects.rest};
      }
      if (const auto* d = s->second->template as<model::Dock<P>>()) {
        const auto rects = dock::dock_rects(d->side, d->columns, *s->first, r, style, content, cache);
        return Children<P>{&*s->first, rects.rest, &*s->second, rects.dock};
      }
    }
    auto rects = split(s->axis, s->size, *s->first, *s->second, r);
    if (!rects) return std::nullopt;
    return Children<P>{&*s->first, rects->first, &*s->second, rects->second};
  }

  // (shrink, grow) of a subtree's extent at its moving boundary.
  std::pair<float, float> travel(const Node<P>& node, const Rect& r, SplitAxis axis, bool end) const {
    // `end` true means the moving boundary is the right or bottom edge, false the left or top.
    if (const auto* s = node.template as<model::Split<P>>()) {
      if (auto c = children(node, r)) {
        const bool first_dock = dock_node(*s->first);
        const bool second_dock = dock_node(*s->second);
        // The dock takes no part: the other child alone answers for the boundary, on either axis.
        if (s->axis == SplitAxis::Horizontal && (first_dock || second_dock)) {
          return first_dock ? travel(*c->second, c->second_rect, axis, end)
                            : travel(*c->first, c->first_rect, axis, end);
        }
        // Children lying across the axis share the moving edge, so the tighter one limits both.
        if (s->axis != axis) {
          const auto [s1, g1] = travel(*c->first, c->first_rect, axis, end);
          const auto [s2, g2] = travel(*c->second, c->second_rect, axis, end);
          return {std::fmin(s1, s2), std::fmin(g1, g2)};
        }
        const auto near = end ? travel(*c->second, c->second_rect, axis, end)
                              : travel(*c->first, c->first_rect, axis, end);
        const auto far = end ? travel(*c->first, c->first_rect, axis, end)
                             : travel(*c->second, c->second_rect, axis, end);
        // Shrinking can pass through the near child into the far one, but growth stays with the
        // near child. Near (20, 30) and far (50, 80) give (70, 30).
        return {near.first + far.first, near.second};
      }
    }
    // Leaves end here, as does a split that could not be laid out, measured as a whole. The floor
    // of 0 covers an extent already outside its limits.
    const float e = extent(r, axis);
    const PanelLimits l = limits(node);
    const float least = axis == SplitAxis::Horizontal ? l.min_width : l.min_height;
    const float greatest = axis == SplitAxis::Horizontal ? l.max_width : l.max_height;
    return {std::fmax(e - least, 0.0F), std::fmax(greatest - e, 0.0F)};
  }

  // A laid-out leaf group: its node, rectangle and limits.
  struct Drawn {
    const Node<P>* node;
    Rect rect;
    PanelLimits limits;
  };

  // Every leaf of the subtree in leaf order, where it is laid out.
  void groups(const Node<P>& node, const Rect& r, std::vector<Drawn>& out) const {
    if (auto c = children(node, r)) {
      groups(*c->first, c->first_rect, out);
      groups(*c->second, c->second_rect, out);
      return;
    }
    out.push_back({&node, r, limits(node)});
  }

  // Whether every divider along `axis` that borders `rect` can move at least
  // one point both ways.
  bool frees(const Node<P>& root, const Rect& root_rect, const Rect& rect, SplitAxis axis) const {
    const float cx = (rect.left + rect.right) * 0.5F;
    const float cy = (rect.top + rect.bottom) * 0.5F;
    const bool h = axis == SplitAxis::Horizontal;
    const auto start = [&](const Rect& r) { return h ? r.left : r.top; };
    const auto end = [&](const Rect& r) { return h ? r.right : r.bottom; };
    TreePath path;
    const auto walk = [&](auto& self, const Node<P>& node, const Rect& r) -> bool {
      const auto* s = node.template as<model::Split<P>>();
      if (!s) return true;
      const auto c = children(node, r);
      if (!c) return true;
      if (s->axis == axis) {
        // The centre of `rect` tells which child contains it, and edges less than half a point
        // apart count as the same, which absorbs rounding.
        const bool borders =
            (c->first_rect.left <= cx && cx <= c->first_rect.right && c->first_rect.top <= cy &&
             cy <= c->first_rect.bottom && std::fabs(end(c->first_rect) - end(rect)) < 0.5F) ||
            (c->second_rect.left <= cx && cx <= c->second_rect.right && c->second_rect.top <= cy &&
             cy <= c->second_rect.bottom && std::fabs(start(c->second_rect) - start(rect)) < 0.5F);
        if (borders) {
          // `path` must name the current split here, since `range` starts from the root again. It
          // is extended before each descent and restored after.
          const auto [lo, hi] = range(root, root_rect, path);
          if (lo > -1.0F || hi < 1.0F) return false;
        }
      }
      path.push_back(false);
      const bool first_ok = self(self, *c->first, c->first_rect);
      path.back() = true;
      const bool second_ok = first_ok && self(self, *c->second, c->second_rect);
      path.pop_back();
      return first_ok && second_ok;
    };
    return walk(walk, root, root_rect);
  }

  using Chain = std::vector<std::pair<const Node<P>*, Rect>>;

  // Entry 0 is the root and entry j the node after j steps, so the result is one longer than
  // `path`. Nothing if a step leads into a node without children.
  std::optional<Chain> chain(const Node<P>& root, const Rect& r, const TreePath& path) const {
    Chain out{{&root, r}};
    for (bool step : path) {
      auto c = children(*out.back().first, out.back().second);
      if (!c) return std::nullopt;
      if (step) {
        out.emplace_back(c->second, c->second_rect);
      } else {
        out.emplace_back(c->first, c->first_rect);
      }
    }
    return out;
  }

  // An ancestor split: `index` is its place in the chain, `side` the child the path goes through,
  // true for the second.
  struct LineEntry {
    Children<P> children;
    std::size_t index;
    bool side;
  };

  std::vector<LineEntry> line(const Chain& chain, const TreePath& path, SplitAxis axis) const {
    std::vector<LineEntry> out;
    // Runs from the nearest ancestor outwards, the order in which neighbours give way. It stops at
    // the first split across the axis or holding a dock, because elements beyond that are not
    // pushed.
    for (std::size_t j = path.size(); j-- > 0;) {
      const auto* s = chain[j].first->template as<model::Split<P>>();
      if (!s || s->axis != axis || dock_node(*s->first) || dock_node(*s->second)) break;
      auto c = children(*chain[j].first, chain[j].second);
      if (!c) break;
      out.push_back({*c, j, path[j]});
    }
    return out;
  }

  // Returns the lowest and highest delta, at most 0 and at least 0. Both are 0 when the path does
  // not lead to a split that can be laid out.
  std::pair<float, float> range(const Node<P>& root, const Rect& r, const TreePath& path) const {
    auto c = chain(root, r, path);
    if (!c) return {0.0F, 0.0F};
    const Node<P>& n = *c->back().first;
    const auto* s = n.template as<model::Split<P>>();
    if (!s) return {0.0F, 0.0F};
    auto kids = children(n, c->back().second);
    if (!kids) return {0.0F, 0.0F};
    auto [s1, g1] = travel(*kids->first, kids->first_rect, s->axis, true);
    auto [s2, g2] = travel(*kids->second, kids->second_rect, s->axis, false);
    for (const auto& entry : line(*c, path, s->axis)) {
      // If the path runs through the second child, the first lies before the divider and adds room
      // on that side; otherwise the second adds room after it. Only shrink is added, as distant
      // elements never grow.
      if (entry.side) {
        s1 += travel(*entry.children.first, entry.children.first_rect, s->axis, true).first;
      } else {
        s2 += travel(*entry.children.second, entry.children.second_rect, s->axis, false).first;
      }
    }
    // With s1 40, g1 100, s2 80 and g2 60 the divider can move from -40 to 80.
    return {-std::fmin(s1, g2), std::fmin(g1, s2)};
  }

  // Spreads a change `d` in the extent of `node` at one edge over the splits inside it. `path`
  // must name `node` on entry and is unchanged on return.
  void follow(const Node<P>& node, const Rect& r, SplitAxis axis, bool end, float d, TreePath& path,
              SizeUpdates& updates) const {
    auto c = children(node, r);
    if (!c) return;
    const auto& s = *node.template as<model::Split<P>>();
    auto descend = [&](bool step, const Node<P>& child, const Rect& rect, float amount, bool child_end) {
      path.push_back(step);
      follow(child, rect, axis, child_end, amount, path, updates);
      path.pop_back();
    };
    if (dock_node(*s.first) && s.axis == SplitAxis::Horizontal) {
      descend(true, *c->second, c->second_rect, d, end);
      return;
    }
    if (dock_node(*s.second) && s.axis == SplitAxis::Horizontal) {
      descend(false, *c->first, c->first_rect, d, end);
      return;
    }
    if (s.axis != axis) {
      descend(false, *c->first, c->first_rect, d, end);
      descend(true, *c->second, c->second_rect, d, end);
      return;
    }
    const Node<P>& near = end ? *c->second : *c->first;
    const Rect near_rect = end ? c->second_rect : c->first_rect;
    const Node<P>& far = end ? *c->first : *c->second;
    const Rect far_rect = end ? c->first_rect : c->second_rect;
    // The near child gives what it can and the far one the remainder: at `d` -50 with 20 to give,
    // `taken` is -20 and `rest` -30. Growth goes wholly to the near child.
    const float taken = d < 0.0F ? std::fmax(d, -travel(near, near_rect, axis, end).first) : d;
    const float rest = d - taken;
    const float near_extent = extent(near_rect, axis) + taken;
    const float far_extent = extent(far_rect, axis) + rest;
    // Needed even if the far child keeps its extent: the split's total changed, so an old ratio
    // would move the inner divider too.
    push_size(path, s.size.kind, end ? far_extent : near_extent, near_extent + far_extent, updates);
    descend(end, near, near_rect, taken, end);
    if (rest != 0.0F) descend(!end, far, far_rect, rest, end);
  }

  // The size updates that move the divider of the split at `path` by `delta`.
  SizeUpdates drag_divider(const Node<P>& root, const Rect& r, const TreePath& path, float delta) const {
    SizeUpdates updates;
    auto c = chain(root, r, path);
    if (!c) return updates;
    const Node<P>& n = *c->back().first;
    const auto* s = n.template as<model::Split<P>>();
    if (!s) return updates;
    auto kids = children(n, c->back().second);
    if (!kids) return updates;
    const SplitAxis axis = s->axis;
    const float f = extent(kids->first_rect, axis);
    const float e2 = extent(kids->second_rect, axis);
    const float available = f + e2;
    const auto [lo, hi] = range(root, r, path);
    const float d = std::fmin(std::fmax(delta, lo), hi);
    if (d == 0.0F || !std::isfinite(d) || available <= 0.0F) return updates;
    const float m = std::fabs(d);
    float local = 0.0F;
    float d_first = 0.0F;
    float d_second = 0.0F;
    if (d > 0.0F) {
      // `local` is what the adjacent child can give; the remainder of the move must come from
      // outer neighbours.
      local = std::fmin(m, travel(*kids->second, kids->second_rect, axis, false).first);
      d_first = m;
      d_second = -local;
    } else {
      local = std::fmin(m, travel(*kids->first, kids->first_rect, axis, true).first);
      d_first = -local;
      d_second = m;
    }
    // The total may grow here. Moving 50 between two children of 100, where the second can give
    // 30, makes them 150 and 70, leaving 20 for the ancestors to supply.
    push_size(path, s->size.kind, f + d_first, (f + d_first) + (e2 + d_second), updates);
    TreePath walk = path;
    walk.push_back(false);
    follow(*kids->first, kids->first_rect, axis, true, d_first, walk, updates);
    walk.back() = true;
    follow(*kids->second, kids->second_rect, axis, false, d_second, walk, updates);

    float rest = m - local;
    for (const auto& entry : line(*c, path, axis)) {
      // Once nothing is left to take, outer splits keep their totals and need no update.
      if (!(rest > 0.0F)) break;
      TreePath cut(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(entry.index));
      const auto& kids2 = entry.children;
      float e1 = extent(kids2.first_rect, axis);
      float e2b = extent(kids2.second_rect, axis);
      if (d > 0.0F && !entry.side) {
        const float take = std::fmin(rest, travel(*kids2.second, kids2.second_rect, axis, false).first);
        TreePath sub = cut;
        sub.push_back(true);
        follow(*kids2.second, kids2.second_rect, axis, false, -take, sub, updates);
        // The child holding the divider grows by all of `rest` before `take` is subtracted. With
        // `rest` 20, extents 200 and 100 and 15 to give, they become 220 and 85, and 5 passes
        // outwards.
        e1 += rest;
        e2b -= take;
        rest -= take;
      } else if (d > 0.0F) {
        // The first child lies behind the movement and keeps its extent; the second grew, so the
        // size is recorded against the larger total.
        e2b += rest;
      } else if (entry.side) {
        const float take = std::fmin(rest, travel(*kids2.first, kids2.first_rect, axis, true).first);
        TreePath sub = cut;
        sub.push_back(false);
        follow(*kids2.first, kids2.first_rect, axis, true, -take, sub, updates);
        e2b += rest;
        e1 -= take;
        rest -= take;
      } else {
        e1 += rest;
      }
      const auto* ms = c->at(entry.index).first->template as<model::Split<P>>();
      if (ms) push_size(cut, ms->size.kind, e1, e1 + e2b, updates);
    }
    return updates;
  }
};

// Rows of a stack or a dock column: a size and its least and greatest.
struct RowItem {
  // All three default to 0, so a row needs its limits filled in as well as its size.
  float size = 0.0F;
  float min = 0.0F;
  float max = 0.0F;
};

std::pair<float, float> row_range(const std::vector<RowItem>& rows, std::size_t i);
std::vector<float> row_drag(const std::vector<RowItem>& rows, std::size_t i, float delta);

}  // namespace davud_kit::docking::render::sizes
