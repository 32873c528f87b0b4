/*
 * Computes the least and greatest size of a layout subtree from its panels' limits, the style's
 * header and gap sizes and the stored widths of side docks. node_limits() recurses through splits
 * and combines the two children along and across the split's axis. LimitsCache, when given, spares
 * repeated measuring of the children. Every result passes through capped(), so a greatest size is
 * never below its least and neither exceeds layout::max_extent.
 */
#pragma once
// How far a subtree of the layout may shrink and grow, and how a floating
// window is kept inside its bounds.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "davud/kit/docking/content.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/layout/rect.h"

namespace davud_kit::docking::render {

using surface::DockContent;
using surface::DockStyle;
using surface::PanelLimits;

namespace limits_detail {
// fmin returns the other argument when one is NaN, so a NaN extent becomes max_extent.
inline float cap(float v) { return std::fmin(v, layout::max_extent); }
inline PanelLimits capped(PanelLimits l) {
  l.min_width = cap(l.min_width);
  l.min_height = cap(l.min_height);
  // The least size wins a conflict: least 300 with greatest 200 gives 300 for both. The minimums
  // must be capped first for this to hold after capping.
  l.max_width = cap(std::fmax(l.max_width, l.min_width));
  l.max_height = cap(std::fmax(l.max_height, l.min_height));
  return l;
}
}  // namespace limits_detail

// A panel that may neither move, close nor join a tab group: drawn alone
// without a header.
template <class P>
bool fixed_panel(DockContent<P>& content, const P& panel) {
  const auto p = content.permissions(panel);
  return !p.movable && !p.closable && !p.accepts_tabs;
}

template <class P>
bool dock_node(const model::Node<P>& node) {
  return node.template is<model::Dock<P>>();
}

// Limits of subtrees measured this frame, kept only for the nodes of the one
// layout the cache is bound to. A node of any other tree (a clone tested and
// dropped, a temporary) is measured afresh and never stored: its address may
// be reused by a later clone, and a stored entry would then answer for a
// different subtree.
template <class P>
class LimitsCache {
public:
  LimitsCache() = default;
  explicit LimitsCache(const model::Layout<P>& layout) { bind(layout); }

  // Remembers nodes by address, so the layout must stay alive and its nodes in place while the
  // cache is used. Binding again drops all stored limits, which is needed after a change to the
  // layout, the style or the panels' limits.
  void bind(const model::Layout<P>& layout) {
    members_.clear();
    limits_.clear();
    std::vector<const model::Node<P>*> open;
    if (layout.root) open.push_back(&*layout.root);
    for (const auto& w : layout.floating) open.push_back(&w.root);
    while (!open.empty()) {
      const model::Node<P>* n = open.back();
      open.pop_back();
      members_.insert(n);
      if (const auto* s = n->template as<model::Split<P>>()) {
        open.push_back(&*s->first);
        open.push_back(&*s->second);
      }
    }
  }
  // Null means not measured yet. The pointer stays good while further limits are stored, but not
  // past the next bind().
  const PanelLimits* find(const model::Node<P>* node) const {
    auto it = limits_.find(node);
    return it == limits_.end() ? nullptr : &it->second;
  }
  void store(const model::Node<P>* node, const PanelLimits& limits) {
    // emplace keeps an entry that already exists, so the first measurement stands until the next
    // bind().
    if (members_.contains(node)) limits_.emplace(node, limits);
  }
  std::size_t size() const { return limits_.size(); }

private:
  std::unordered_set<const model::Node<P>*> members_;
  std::unordered_map<const model::Node<P>*, PanelLimits> limits_;
};

// The cache is asked only for the children of a split. The node passed in is itself measured on
// every call and not stored, though its children may be answered from the cache.
template <class P>
PanelLimits node_limits(const model::Node<P>& node, const DockStyle& style, DockContent<P>& content,
                        LimitsCache<P>* cache = nullptr) {
  using limits_detail::capped;
  const float least = style.min_panel_size;
  if (const auto* tabs = node.template as<model::Tabs<P>>()) {
    if (tabs->panels.empty()) return capped({0.0F, style.header_height, layout::max_extent, layout::max_extent});
    // Tabs share one rectangle, so the most demanding minimum and the most generous maximum count:
    // widths 100 to 200 and 150 to 400 give 150 to 400.
    PanelLimits out{least, least, 0.0F, 0.0F};
    for (const P& p : tabs->panels) {
      const PanelLimits l = content.limits(p);
      out.min_width = std::fmax(out.min_width, l.min_width);
      out.min_height = std::fmax(out.min_height, l.min_height);
      out.max_width = std::fmax(out.max_width, l.max_width);
      out.max_height = std::fmax(out.max_height, l.max_height);
    }
    out.max_width = std::fmax(out.max_width, out.min_width);
    out.max_height = std::fmax(out.max_height, out.min_height);
    const bool headless = tabs->panels.size() == 1 && fixed_panel(content, tabs->panels.front());
    if (!headless) {
      // Panel limits cover the body alone, so the header is added to both ends of the height
      // range.
      out.min_height += style.header_height;
      out.max_height += style.header_height;
    }
    return capped(out);
  }
  if (const auto* stack = node.template as<model::Stack<P>>()) {
    if (stack->entries.empty()) return capped({0.0F, 0.0F, layout::max_extent, layout::max_extent});
    // Entries lie one above the other, so heights add up: with headers of 24, a closed entry and
    // an open one needing 80 make 24 + 24 + 80 = 128. Closed entries still count towards the
    // width, and the greatest height stays open.
    PanelLimits out{0.0F, 0.0F, 0.0F, layout::max_extent};
    for (const auto& entry : stack->entries) {
      const PanelLimits l = content.limits(entry.panel);
      out.min_width = std::fmax(out.min_width, std::fmax(l.min_width, least));
      out.min_height += style.header_height;
      if (entry.open) out.min_height += std::fmax(l.min_height, least);
      out.max_width = std::fmax(out.max_width, l.max_width);
    }
    out.max_width = std::fmax(out.max_width, out.min_width);
    return capped(out);
  }
  if (const auto* dock = node.template as<model::Dock<P>>()) {
    float width = 0.0F;
    for (const auto& column : dock->columns) {
      if (column.iconic) {
        // The same sum of column widths that dock_rects() uses, so both agree on the room a dock
        // asks for. The limits of the panels inside play no part.
        width += std::clamp(column.iconic_width.value_or(style.iconic_min_width), style.iconic_min_width,
                            style.iconic_max_width);
      } else {
        width += column.width;
      }
    }
    return capped({std::fmax(least, width), least, layout::max_extent, layout::max_extent});
  }
  const auto& split = *node.template as<model::Split<P>>();
  auto child = [&](const model::Node<P>& c) {
    if (!cache) return node_limits(c, style, content);
    // The lookup uses the child's own address, the same one bind() registered.
    if (const PanelLimits* known = cache->find(&c)) return *known;
    const PanelLimits l = node_limits(c, style, content, cache);
    cache->store(&c, l);
    return l;
  };
  const PanelLimits a = child(*split.first);
  const PanelLimits b = child(*split.second);
  PanelLimits out;
  if (split.axis == model::SplitAxis::Horizontal) {
    // The dock gap applies only if a side dock is a direct child of this split; one nested deeper
    // does not count.
    const bool with_dock = dock_node(*split.first) || dock_node(*split.second);
    const float g = (with_dock && style.dock_gap) ? *style.dock_gap : style.gap;
    // Along the axis sizes add up with the gap: minimums of 100 and 150 with a gap of 4 need 254.
    // Across it both children share one extent, so the larger minimum and the smaller maximum
    // bind.
    out = {a.min_width + b.min_width + g, std::fmax(a.min_height, b.min_height), a.max_width + b.max_width + g,
           std::fmin(a.max_height, b.max_height)};
  } else {
    out = {std::fmax(a.min_width, b.min_width), a.min_height + b.min_height + style.gap,
           std::fmin(a.max_width, b.max_width), a.max_height + b.max_height + style.gap};
  }
  // Across the axis the children can contradict each other, such as one at most 200 high beside
  // one at least 300 high; the minimum then wins.
  out.max_width = std::fmax(out.max_width, out.min_width);
  out.max_height = std::fmax(out.max_height, out.min_height);
  return capped(out);
}

// Keeps a floating window inside usable bounds: at least 1 point per axis,
// at most the bounds' size, its corner pushed inside.
inline layout::Rect clamp_float(const layout::Rect& r, const layout::Rect& b) {
  // Without usable bounds the window is left exactly as it is.
  if (!layout::usable(b)) return r;
  auto keep = [](float value, float old) { return std::isnan(value) ? old : value; };
  const float w = keep(std::fmin(std::fmax(r.width(), 1.0F), b.width()), r.width());
  const float h = keep(std::fmin(std::fmax(r.height(), 1.0F), b.height()), r.height());
  // Uses the width already limited above, so the right edge fits too: in bounds from 0 to 800, a
  // window 200 wide at 700 moves to 600, and one 1000 wide becomes 800 wide at 0.
  const float x = keep(std::fmin(std::fmax(r.left, b.left), b.right - w), r.left);
  const float y = keep(std::fmin(std::fmax(r.top, b.top), b.bottom - h), r.top);
  return {x, y, x + w, y + h};
}

}  // namespace davud_kit::docking::render
