/*
 * Builds a reduced copy of the layout for drawing and leaves the real one untouched. view() tries
 * the maximized panel first and the filter second, and returns none when neither calls for a copy.
 * prune() does the filtering, tree by tree, and notes for every split it keeps where that split
 * sits in the real tree. view() leaves these maps in FrameState with the hidden panels and the
 * outer edges; it only adds to the lists and maps there, so each call needs a fresh state.
 */
#pragma once
// The layout as it is drawn this frame: a maximized panel's group alone, or
// the layout without the panels a filter hides, with a map from each drawn
// split's path back to its path in the real layout.

#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "davud/kit/docking/area.h"
#include "davud/kit/docking/content.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/docking/moves.h"
#include "davud/kit/docking/places.h"
#include "davud/kit/docking/view_queries.h"
#include "davud/kit/layout/rect.h"

namespace davud_kit::docking::render::frame {

using model::Node;
using model::TreePath;
using PathMap = std::map<TreePath, TreePath>;

// One outer edge of the drawn layout: the root-tree node that forms it, its
// panels, and where that node was drawn this frame.
template <class P>
struct EdgeArea {
  TreePath path;
  std::vector<P> panels;
  std::optional<layout::Rect> rect;
  bool narrows = false;

  // The path is valid in the layout passed in, which under a filter is the reduced copy. The
  // rectangle stays empty here, and a path that leads to no node leaves the panels empty.
  static EdgeArea of(const model::Layout<P>& layout, model::Zone side, const model::PanelPredicate<P>& predicate) {
    EdgeArea out;
    out.path = model::edge_path(layout, side, predicate);
    if (layout.root) {
      if (const Node<P>* n = model::walk(*layout.root, out.path)) out.panels = model::tree_panels(*n);
    }
    out.narrows = model::edge_narrows(layout, side, predicate);
    return out;
  }
};

// The four edges in the order Top, Bottom, Left, Right.
template <class P>
using Edges = std::array<EdgeArea<P>, 4>;

template <class P>
struct FrameState {
  std::vector<P> hidden;
  std::optional<Edges<P>> edges;  // none while a panel is maximized
  PathMap root_map;
  std::unordered_map<P, PathMap> window_maps;  // by the first panel of the drawn window tree
  std::optional<P> maximized;
};

template <class P>
using Hidden = std::function<bool(const P&)>;

template <class P>
bool visible(const Node<P>& node, const Hidden<P>& hidden) {
  for (const P& p : model::tree_panels(node)) {
    if (!hidden(p)) return true;
  }
  return false;
}

// Finds the active tab again by value, because dropping earlier tabs shifts its index: A, B, C
// with active 2 and A hidden become B, C with active 1. If the active tab is hidden or its index
// was out of range, the first remaining tab becomes active.
template <class P>
std::optional<model::Group<P>> prune_group(const model::Group<P>& group, const Hidden<P>& hidden) {
  model::Group<P> out = group;
  out.panels.clear();
  const P* active = group.active < group.panels.size() ? &group.panels[group.active] : nullptr;
  out.active = 0;
  for (const P& p : group.panels) {
    if (hidden(p)) continue;
    if (active && p == *active) out.active = out.panels.size();
    out.panels.push_back(p);
  }
  if (out.panels.empty()) return std::nullopt;
  return out;
}

// `real` is the node's path in the full tree and `shown` its path in the result; they part once a
// split above has lost a side. If the root's first side is hidden and its second side is a split
// that stays, the map gets {} -> {true}. Leaves are never recorded.
template <class P>
std::optional<Node<P>> prune(const Node<P>& node, const TreePath& real, const TreePath& shown, const Hidden<P>& hidden,
                             PathMap& map) {
  if (const auto* tabs = node.template as<model::Tabs<P>>()) {
    model::Group<P> g{tabs->panels, tabs->active, false, std::nullopt};
    auto kept = prune_group(g, hidden);
    if (!kept) return std::nullopt;
    return Node<P>(model::Tabs<P>{kept->panels, kept->active});
  }
  if (const auto* stack = node.template as<model::Stack<P>>()) {
    model::Stack<P> out;
    for (const auto& e : stack->entries) {
      if (!hidden(e.panel)) out.entries.push_back(e);
    }
    if (out.entries.empty()) return std::nullopt;
    return Node<P>(std::move(out));
  }
  if (const auto* dock = node.template as<model::Dock<P>>()) {
    model::Dock<P> out{dock->side, {}};
    for (const auto& column : dock->columns) {
      // Copying the whole column keeps its width and iconic state; only the groups are rebuilt.
      model::Column<P> c = column;
      c.groups.clear();
      for (const auto& g : column.groups) {
        if (auto kept = prune_group(g, hidden)) c.groups.push_back(std::move(*kept));
      }
      if (!c.groups.empty()) out.columns.push_back(std::move(c));
    }
    if (out.columns.empty()) return std::nullopt;
    return Node<P>(std::move(out));
  }
  const auto& split = *node.template as<model::Split<P>>();
  // Both sides are judged before descending, since `shown` gains a step only if this split
  // survives.
  const bool a = visible(*split.first, hidden);
  const bool b = visible(*split.second, hidden);
  auto step = [](TreePath p, bool v) {
    p.push_back(v);
    return p;
  };
  if (a && b) {
    auto first = prune(*split.first, step(real, false), step(shown, false), hidden, map);
    auto second = prune(*split.second, step(real, true), step(shown, true), hidden, map);
    map[shown] = real;
    // Both results hold a value here, because a visible side has at least one panel that pruning
    // keeps.
    return Node<P>(model::Split<P>{split.axis, split.size, std::move(*first), std::move(*second)});
  }
  // With one side gone the split disappears and the other side takes its place, so `real` gains a
  // step while `shown` does not.
  if (a) return prune(*split.first, step(real, false), shown, hidden, map);
  if (b) return prune(*split.second, step(real, true), shown, hidden, map);
  return std::nullopt;
}

// The layout to draw, or none when the layout itself is drawn.
template <class P>
std::optional<model::Layout<P>> view(const model::Layout<P>& layout, const std::optional<P>& maximized,
                                     const surface::PanelFilter<P>& filter, surface::DockContent<P>& content,
                                     FrameState<P>& state, bool edge_limit = false) {
  // With the edge limit in force, fixed panels bound the outer edges.
  const model::PanelPredicate<P> edge_predicate = [&content, edge_limit](const P& p) {
    if (!edge_limit) return false;
    const auto pm = content.permissions(p);
    return !pm.movable && !pm.closable && !pm.accepts_tabs;
  };
  // A maximized panel that is not found, or whose place is neither in the root tree nor in a side
  // dock, falls through to the filter, and state.maximized stays empty.
  if (maximized) {
    if (const auto at = model::place(layout, *maximized)) {
      std::optional<Node<P>> group;
      if (const auto* root = at->template as<model::Place::Root>(); root && layout.root) {
        if (const Node<P>* n = model::walk(*layout.root, root->path)) group = *n;
      } else if (at->template as<model::Place::Dock>()) {
        if (const auto* g = model::group(layout, *at)) group = Node<P>(model::Tabs<P>{g->panels, g->active});
      }
      if (group) {
        state.maximized = maximized;
        model::Layout<P> shown;
        shown.root = std::move(group);
        return shown;
      }
    }
  }
  if (filter.kind == surface::PanelFilter<P>::Kind::None) {
    state.edges = model::edge_areas<EdgeArea<P>>(layout, edge_predicate);
    return std::nullopt;
  }
  // Fixed panels stay under any filter. Others stay only under FixedAndChosen when `chosen` is set
  // and accepts them.
  const Hidden<P> hidden = [&](const P& p) {
    const auto pm = content.permissions(p);
    const bool fixed = !pm.movable && !pm.closable && !pm.accepts_tabs;
    if (fixed) return false;
    if (filter.kind == surface::PanelFilter<P>::Kind::FixedAndChosen && filter.chosen && filter.chosen(p)) return false;
    return true;
  };
  for (const P& p : model::panels(layout)) {
    if (hidden(p)) state.hidden.push_back(p);
  }
  model::Layout<P> shown;
  if (layout.root) shown.root = prune(*layout.root, {}, {}, hidden, state.root_map);
  for (const auto& window : layout.floating) {
    // Each window has its own map, as paths start at its own root. Windows left without panels are
    // skipped, which shifts the later indices, so the map is filed under a panel and not under an
    // index.
    PathMap map;
    auto tree = prune(window.root, {}, {}, hidden, map);
    if (!tree) continue;
    model::Floating<P> w = window;
    w.root = std::move(*tree);
    const auto panels = model::tree_panels(w.root);
    state.window_maps[panels.front()] = std::move(map);
    shown.floating.push_back(std::move(w));
  }
  // Measured on the reduced copy, so these edge paths are drawn paths and need the root map to
  // reach the real tree.
  state.edges = model::edge_areas<EdgeArea<P>>(shown, edge_predicate);
  return shown;
}

}  // namespace davud_kit::docking::render::frame
