#pragma once
// What the docking view asks of a layout around its edits: where a tab or
// group may be moved from its menu (move_targets), in which order the
// floating windows are painted (paint_order), and the four outer edges in
// their fixed order (edge_areas). None of these can fail.

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/places.h"
#include "davud/kit/docking/tree.h"

namespace davud_kit::docking::model {

namespace view_queries_detail {

// Whether a panel may take others into its group: a permission function's
// `accepts_tabs`, or a plain yes/no filter.
template <class P, class Filter>
bool accepts_tabs(const Filter& filter, const P& panel) {
  if constexpr (std::is_same_v<std::invoke_result_t<const Filter&, const P&>, bool>) {
    return filter(panel);
  } else {
    return filter(panel).accepts_tabs;
  }
}

// For each panel, whether its place (the first one `place` would find:
// floating windows first, then the main tree) is `own`.
template <class P>
std::unordered_map<P, bool> shares_place(const Layout<P>& layout, const Place& own) {
  std::unordered_map<P, bool> same;
  auto note = [&](const P& panel, const Place& at) { same.try_emplace(panel, at == own); };
  for (std::size_t w = 0; w < layout.floating.size(); ++w) {
    for (const auto& leaf : leaves(layout.floating[w].root)) {
      const Place at{Place::Window{w, leaf.path}};
      for (const P& panel : tree_panels(*leaf.node)) note(panel, at);
    }
  }
  if (!layout.root) return same;
  for (const auto& leaf : leaves(*layout.root)) {
    if (const auto* dock = leaf.node->template as<Dock<P>>()) {
      for (std::size_t c = 0; c < dock->columns.size(); ++c) {
        const auto& groups = dock->columns[c].groups;
        for (std::size_t g = 0; g < groups.size(); ++g) {
          const Place at{Place::Dock{leaf.path, c, g}};
          for (const P& panel : groups[g].panels) note(panel, at);
        }
      }
    } else {
      const Place at{Place::Root{leaf.path}};
      for (const P& panel : tree_panels(*leaf.node)) note(panel, at);
    }
  }
  return same;
}

}  // namespace view_queries_detail

// The panels a tab or group may be moved into, in layout order: every panel
// other than `moved` that accepts tabs and does not share the moved panel's
// own group (its tab group, stack, side-dock group or floating-window leaf).
// A moved panel that is not in the layout has no group to leave out.
// `filter` is a permission function or a panel predicate.
template <class P, class Filter>
std::vector<P> move_targets(const Layout<P>& layout, const P& moved, const Filter& filter) {
  const std::optional<Place> own = place(layout, moved);
  std::unordered_map<P, bool> same;
  if (own) same = view_queries_detail::shares_place(layout, *own);
  std::vector<P> targets;
  for (const P& panel : panels(layout)) {
    if (panel == moved || !view_queries_detail::accepts_tabs(filter, panel)) continue;
    if (own) {
      const auto found = same.find(panel);
      if (found != same.end() && found->second) continue;
    }
    targets.push_back(panel);
  }
  return targets;
}

// The order in which floating windows are painted, as indices into
// `windows`, bottom first. A window's layer is the one `layer_of` names for
// its first panel; windows follow the position of their layer in the
// toolkit's current `layer_order`, and windows whose layer is not there yet,
// or that hold no panel, come after all others in their own order.
template <class P, class Id, class LayerOf>
std::vector<std::size_t> paint_order(const std::vector<Floating<P>>& windows, const LayerOf& layer_of,
                                     std::span<const Id> layer_order) {
  constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> keys(windows.size(), unknown);
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const auto first = first_panel(windows[w].root);
    if (!first) continue;
    const Id layer = layer_of(*first);
    const auto found = std::find(layer_order.begin(), layer_order.end(), layer);
    if (found != layer_order.end()) keys[w] = static_cast<std::size_t>(found - layer_order.begin());
  }
  std::vector<std::size_t> order(windows.size());
  for (std::size_t w = 0; w < order.size(); ++w) order[w] = w;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

// The outer edges of a layout in their fixed order Top, Bottom, Left,
// Right, each measured by `Area::of(layout, side, predicate)`.
template <class Area, class P, class Predicate>
std::array<Area, 4> edge_areas(const Layout<P>& layout, const Predicate& predicate) {
  return {Area::of(layout, Zone::Top, predicate), Area::of(layout, Zone::Bottom, predicate),
          Area::of(layout, Zone::Left, predicate), Area::of(layout, Zone::Right, predicate)};
}

}  // namespace davud_kit::docking::model
