/*
 * A window's stored rectangle is only a wish: window_limits adds title and strip to the limits of
 * the window's tree, window_rect fits the stored rectangle to them and to bounds_, and window_body
 * cuts the title, strip and side insets off again. drawn_trees pairs each root that shows content
 * with its rectangle, and drawn_groups breaks those down into groups. leaves_room compares the
 * groups before and after an action, which it tries on a copy so that layout_ stays as it is.
 */
#pragma once
// Whether a proposed drop leaves every drawn group room, and where windows lie.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/limits.h"
#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

// One panel that may not move pins the whole window. Permissions come straight from content_ and
// not from perms(), so the area's lock has to be tested here as well. A tree without panels counts
// as resizable when the area is unlocked.
template <class P>
bool Renderer<P>::window_resizable(const model::Floating<P>& window) const {
  if (area_.locked) return false;
  for (const P& p : model::tree_panels(window.root)) {
    if (!content_.permissions(p).movable) return false;
  }
  return true;
}

template <class P>
float Renderer<P>::window_strip(const model::Floating<P>& window) const {
  return style_.window_title_height > 0.0F && window_resizable(window) ? 4.0F : 0.0F;
}

template <class P>
resize::SizeLimits Renderer<P>::window_limits(const model::Floating<P>& window) const {
  const float t = style_.window_title_height;
  const float strip = window_strip(window);
  const PanelLimits tree = node_limits(window.root, style_, content_, &limits_cache_);
  float least = tree.min_height;
  float greatest = tree.max_height;
  // Equal least and greatest values fix the height of a minimized window. With a title of 24, a
  // strip of 4 and a header of 28, a minimized tab group is exactly 56 high; other roots shrink to
  // 28.
  if (window.minimized) {
    least = greatest = window.root.template is<model::Tabs<P>>() ? style_.header_height : 0.0F;
  }
  // std::fmin returns its other operand for a NaN, so a NaN or infinite limit becomes max_extent.
  const auto cap = [](float v) { return std::fmin(v, layout::max_extent); };
  resize::SizeLimits out;
  out.min_width = cap(tree.min_width);
  out.min_height = cap(least + t + strip);
  // Raising the maximum to the minimum keeps the pair ordered, which the clamp in window_rect
  // relies on.
  out.max_width = cap(std::fmax(tree.max_width, out.min_width));
  out.max_height = cap(std::fmax(greatest + t + strip, out.min_height));
  return out;
}

template <class P>
Rect Renderer<P>::window_rect(const model::Floating<P>& window) const {
  const auto l = window_limits(window);
  const Rect stored = from_model(window.rect);
  // The left and top edges stay put while the size is fitted: a stored width of 50 with limits 120
  // to 400 gives 120.
  const float w = std::fmin(std::fmax(stored.width(), l.min_width), l.max_width);
  const float h = std::fmin(std::fmax(stored.height(), l.min_height), l.max_height);
  return clamp_float({stored.left, stored.top, stored.left + w, stored.top + h}, bounds_);
}

template <class P>
Rect Renderer<P>::window_body(const model::Floating<P>& window) const {
  const Rect r = window_rect(window);
  const float top = std::fmin(r.top + style_.window_title_height + window_strip(window), r.bottom);
  const float inset = window_resizable(window) && !window.minimized ? 4.0F : 0.0F;
  // The fmax calls keep the body from turning inside out. A window from 100 to 106 with an inset
  // of 4 gives left 104 and right 104, not 102.
  return {r.left + inset, top, std::fmax(r.right - inset, r.left + inset), std::fmax(r.bottom - inset, top)};
}

// The result points into l, so l must outlive it and stay unmodified meanwhile.
template <class P>
auto Renderer<P>::drawn_trees(const model::Layout<P>& l) const -> std::vector<Tree> {
  std::vector<Tree> out;
  if (l.root) out.emplace_back(&*l.root, area_rect_);
  for (const auto& w : l.floating) {
    if (!w.minimized) out.emplace_back(&w.root, window_body(w));
  }
  return out;
}

template <class P>
auto Renderer<P>::drawn_groups(const model::Layout<P>& l) const -> std::vector<DrawnGroup> {
  std::vector<DrawnGroup> out;
  for (const auto& [root, rect] : drawn_trees(l)) fresh_sizer().groups(*root, rect, out);
  return out;
}

template <class P>
std::optional<P> Renderer<P>::first_panel(const Node<P>& node) {
  if (const auto* t = node.template as<model::Tabs<P>>(); t && !t->panels.empty()) return t->panels.front();
  if (const auto* st = node.template as<model::Stack<P>>(); st && !st->entries.empty())
    return st->entries.front().panel;
  return std::nullopt;
}

template <class P>
bool Renderer<P>::leaves_room(const Act& action) const {
  model::Layout<P> copy = layout_;
  // An action the model refuses yields true, so true says nothing about permission; accepted()
  // answers that.
  if (!model::apply_with_permissions(copy, action, permission_function())) return true;
  std::unordered_map<P, std::pair<float, float>> old;
  for (const auto& g : drawn_groups(layout_)) {
    // Groups are matched across the two layouts by their first panel, because node addresses
    // differ in the copy.
    if (auto f = first_panel(*g.node)) old[*f] = {g.rect.width(), g.rect.height()};
  }
  const auto sizer = fresh_sizer();
  for (const auto& [root, rect] : drawn_trees(copy)) {
    std::vector<DrawnGroup> groups;
    sizer.groups(*root, rect, groups);
    for (const auto& g : groups) {
      const auto f = first_panel(*g.node);
      if (!f) continue;
      const float w = g.rect.width();
      const float h = g.rect.height();
      // A group that did not shrink by more than half a unit passes even if it was already below
      // its minimum, so existing tightness does not block a drop. From 200 wide, 199.6 passes but
      // 199.4 goes on to the checks.
      if (auto it = old.find(*f); it != old.end() && w >= it->second.first - 0.5F && h >= it->second.second - 0.5F) {
        continue;
      }
      const float sx = w - g.limits.min_width;
      const float sy = h - g.limits.min_height;
      if (std::isnan(sy) ? sx <= -0.01F : std::fmin(sx, sy) <= -0.01F) return false;
      // With less than one unit to spare, such as 100.4 against a minimum of 100, the sizer must
      // also agree for that axis.
      if (sx < 1.0F && !sizer.frees(*root, rect, g.rect, model::SplitAxis::Horizontal)) return false;
      if (sy < 1.0F && !sizer.frees(*root, rect, g.rect, model::SplitAxis::Vertical)) return false;
    }
  }
  return true;
}

template <class P>
targets::TabDrop<P> Renderer<P>::settled(targets::TabDrop<P> drop, const P& panel) const {
  if (drop.unchanged) return drop;
  model::Layout<P> copy = layout_;
  const Act action{typename Act::Move{panel, drop.anchor, drop.placement}};
  // A refused move leaves unchanged false, so the flag means a permitted move that would alter
  // nothing.
  drop.unchanged = model::apply_with_permissions(copy, action, permission_function()).has_value() &&
                   model::same_arrangement(copy, layout_);
  return drop;
}

}  // namespace davud_kit::docking::render
