/*
 * Rearranging panels runs in two halves joined by Moving: take_unit cuts a unit out and closes the
 * gap it leaves, and insert_moving resolves a target against the layout as it then stands and
 * grafts the unit in. Each edit can shift window indexes and shorten paths, so a Place found
 * before an edit must not be used after it; the anchor is looked up again on insertion. insert
 * does the same for one panel, working on tabs and splits directly and handing docks, groups,
 * columns and edges to insert_moving. The edge functions decide how deep in the main tree an edge
 * drop lands, and for_zone turns a drop zone into a placement that the insert functions take.
 */
#pragma once
// Moving units of panels: taking a unit (group, column, window) out of a
// layout and putting a unit or a single panel in next to an anchor, at a new
// side dock or as a new floating window. These edit the layout in place and
// may leave it half changed on failure: callers work on a copy and keep it
// only when the whole edit succeeded and the copy validates.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "davud/kit/docking/action.h"
#include "davud/kit/docking/error.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/docking/placement.h"
#include "davud/kit/docking/places.h"
#include "davud/kit/docking/tree.h"

namespace davud_kit::docking::dock_model {

// A unit taken out of a layout, with what is needed to put it back in a
// similar form.
template <class P>
struct Moving {
  // Set only when the window itself left the layout with the unit. A floating target then reuses
  // the id, so the window keeps its identity; otherwise it draws a fresh one.
  std::optional<std::uint64_t> window;  // the id of the floating window the unit was
  // Filled even when `node` is set, because merging and docking work from groups. insert_moving
  // refuses a unit with no groups or with a group that has no panels.
  std::vector<Group<P>> groups;
  // The width of the column the unit came from, or of its floating window (rect[2]). It sizes a
  // new column, or a new window when no rectangle is known.
  std::optional<float> width;
  std::optional<float> iconic_width;
  // Floating and splitting prefer this tree, which keeps nested splits and docks. Without it the
  // groups are stacked into splits for a window, or flattened into one tab group for a split.
  std::optional<model::Node<P>> node;  // the window's own tree, when a whole window was taken
  std::optional<Rect> rect;
  // Passed on only when the floating target names no rectangle of its own, since a new position
  // makes the old native one stale.
  std::optional<Rect> native;
  // The window's state, separate from the minimized flag that each group carries. Only a floating
  // target reads it.
  bool minimized = false;
  bool iconic = false;

  static Moving group(Group<P> one) {
    Moving unit;
    unit.groups.push_back(std::move(one));
    return unit;
  }
};

}  // namespace davud_kit::docking::dock_model

namespace davud_kit::docking::model {

using dock_model::Moving;

template <class P>
using PanelPredicate = std::function<bool(const P&)>;

// With this predicate edge_path can only step past side docks: no split has a matching side to
// prefer, so the walk stops at the first split without a dock to skip.
template <class P>
PanelPredicate<P> no_panel() {
  return [](const P&) { return false; };
}

// The position and size used when neither the target nor the unit has a rectangle; the width also
// gives way to the unit's own width.
inline constexpr float default_float_x = 48.0F;
inline constexpr float default_float_y = 48.0F;
inline constexpr float default_float_width = 260.0F;
inline constexpr float default_float_height = 320.0F;
inline constexpr float default_column_width = 240.0F;

// ---- Tree helpers ----

inline SplitAxis axis_of(Zone zone) {
  // Center falls to Horizontal here and to "not first" in new_node_first, so callers that give
  // Center another meaning have to handle it beforehand.
  return zone == Zone::Top || zone == Zone::Bottom ? SplitAxis::Vertical : SplitAxis::Horizontal;
}
inline bool new_node_first(Zone zone) { return zone == Zone::Left || zone == Zone::Top; }

// Replaces the node at `path` by a split of it and `added` on the zone's side.
template <class P>
bool split_frame(Node<P>& tree, const TreePath& path, Node<P> added, Zone zone) {
  Node<P>* at = walk_mut(tree, path);
  if (at == nullptr) return false;
  // The old node is moved out first because the split that will own it is written into the same
  // slot. Afterwards `path` names the new split and the old node lies one step deeper.
  Node<P> old = std::move(*at);
  Split<P> split{axis_of(zone), SplitSize::ratio(0.5F), {}, {}};
  if (new_node_first(zone)) {
    split.first = std::move(added);
    split.second = std::move(old);
  } else {
    split.first = std::move(old);
    split.second = std::move(added);
  }
  *at = Node<P>(std::move(split));
  return true;
}

// The depth of the enclosing split a sized drop at `path` resizes: the
// deepest depth d the path leaves on the side where the new node appears
// (path[d] is `second` exactly for Left and Top) whose node `is_split_of_axis`
// accepts, else the deepest it leaves on the other side; none for an empty
// path or when no depth qualifies.
template <class Predicate>
std::optional<std::size_t> sized_split_depth(const TreePath& path, Zone zone, const Predicate& is_split_of_axis) {
  // A step of `first` means the divider lies right of or below the node, which is where Right and
  // Bottom add. For path {first, second} and Right, depth 1 is skipped, as its step is `second`,
  // and depth 0 is chosen if its axis fits; for Left, depth 1 is tried first and matches.
  const bool before = new_node_first(zone);
  for (const bool side : {before, !before}) {
    for (std::size_t d = path.size(); d-- > 0;) {
      if (path[d] == side && is_split_of_axis(d)) return d;
    }
  }
  return std::nullopt;
}

// As split_frame, and also gives `outer` to the enclosing split that
// sized_split_depth finds along the zone's axis and `size` to the new split.
template <class P>
bool split_frame_sized(Node<P>& tree, const TreePath& path, Node<P> added, Zone zone, SplitSize size, SplitSize outer) {
  // The root has no enclosing split to resize, and Center makes no split.
  if (path.empty() || zone == Zone::Center) return false;
  const SplitAxis axis = axis_of(zone);
  const std::optional<std::size_t> chosen = sized_split_depth(path, zone, [&](std::size_t d) {
    // The first d steps name the split at depth d, while path[d] is the child taken from it. For
    // path {true, false} and d = 1, the prefix {true} leads to the split whose `first` is the
    // target.
    const TreePath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(d));
    const Node<P>* node = walk(static_cast<const Node<P>&>(tree), prefix);
    const auto* split = node ? node->template as<Split<P>>() : nullptr;
    return split != nullptr && split->axis == axis;
  });
  // Every check comes before the first write, so a refusal leaves the tree as it was.
  if (!chosen) return false;
  // Every node on the way must be a split for the frame to be found.
  if (walk(static_cast<const Node<P>&>(tree), path) == nullptr) return false;
  // This walk repeats one the predicate has already accepted, so the result is a split and needs
  // no null check.
  Node<P>* enclosing = walk_mut(tree, TreePath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(*chosen)));
  auto* split = enclosing->template as<Split<P>>();
  // A split next to a side dock carries the dock's width, as insert_moving sets it up, so its size
  // must not be overwritten by a drop.
  if (split->first->template is<Dock<P>>() || split->second->template is<Dock<P>>()) return false;
  split->size = outer;
  if (!split_frame(tree, path, std::move(added), zone)) return false;
  // `path` now leads to the split that split_frame just made, no longer to the target. The new
  // split starts at an even ratio and gets its real size here.
  walk_mut(tree, path)->template as<Split<P>>()->size = size;
  return true;
}

// All groups' panels in order, and the first group's active limited to it.
template <class P>
std::pair<std::vector<P>, std::uint64_t> flatten(const std::vector<Group<P>>& groups) {
  // The first group's panels open the joined list, so its active index holds for the whole list.
  // Groups {A, B} with active 5 and {C} give {A, B, C} with active 1; an empty first group gives
  // 0.
  std::vector<P> panels;
  for (const auto& g : groups) panels.insert(panels.end(), g.panels.begin(), g.panels.end());
  std::uint64_t active = 0;
  if (!groups.empty() && !groups.front().panels.empty()) {
    active = std::min<std::uint64_t>(groups.front().active, groups.front().panels.size() - 1);
  }
  return {std::move(panels), active};
}

// Inserts `added` at `position`, or at the end if that is too large, and activates the added panel
// at `offset`. With {A, B}, position 1, added {C, D} and offset 1, the result is {A, C, D, B} with
// active 2.
template <class P>
void splice(std::vector<P>& panels, std::uint64_t& active, std::size_t position, std::vector<P> added,
            std::uint64_t offset) {
  const std::size_t at = std::min(position, panels.size());
  const std::size_t count = added.size();
  panels.insert(panels.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  active = at + (count == 0 ? 0 : std::min<std::uint64_t>(offset, count - 1));
}

// Collapses the unit into a single tab group. Heights, minimized flags and the division into
// groups are lost; only the panel order and the first group's active panel remain.
template <class P>
Node<P> tabs_of(const Moving<P>& unit) {
  auto [panels, active] = flatten(unit.groups);
  return Node<P>(Tabs<P>{std::move(panels), active});
}

// ---- Paths along edges and to docks ----

template <class P>
std::optional<TreePath> dock_path(const Layout<P>& layout, Side side) {
  // No tree means no dock, and insert_moving then makes the new dock the root.
  if (!layout.root) return std::nullopt;
  std::vector<std::pair<const Node<P>*, TreePath>> pending{{&*layout.root, {}}};
  std::size_t visited = 0;
  // The cap bounds the walk on an oversized tree; a dock that would be reached only after 8192
  // visited nodes counts as absent.
  while (!pending.empty() && visited < max_nodes) {
    auto [node, path] = std::move(pending.back());
    pending.pop_back();
    ++visited;
    if (const auto* split = node->template as<Split<P>>()) {
      // The path is copied before `false` is appended, so the two children get separate paths.
      TreePath second = path;
      second.push_back(true);
      path.push_back(false);
      // `second` is pushed before `first` so that the stack yields `first` next. The dock found is
      // therefore the first in tree order.
      pending.emplace_back(&*split->second, std::move(second));
      pending.emplace_back(&*split->first, std::move(path));
    } else if (const auto* dock = node->template as<Dock<P>>(); dock != nullptr && dock->side == side) {
      return path;
    }
  }
  return std::nullopt;
}

// Finds the node that an edge drop splits, starting at the root and descending while one side is
// clearly the right one. An empty path means the whole area is split; it is also the answer for an
// empty layout, so callers have to check the root themselves.
template <class P>
TreePath edge_path(const Layout<P>& layout, Zone zone, const PanelPredicate<P>& predicate) {
  TreePath path;
  if (!layout.root) return path;
  auto any = [&](const Node<P>& node) {
    for (const P& panel : tree_panels(node)) {
      if (predicate(panel)) return true;
    }
    return false;
  };
  const Node<P>* node = &*layout.root;
  while (path.size() <= max_depth) {
    const auto* split = node->template as<Split<P>>();
    if (split == nullptr) break;
    std::optional<bool> choice;
    if (split->axis == SplitAxis::Vertical) {
      // `f` is true when `first` holds no matching panel, whereas `s` is true when `second` holds
      // one. Bottom goes down only if the matches are all in `second`, and Top only if they are
      // all in `first`; Left and Right stop at a vertical split.
      const bool f = !any(*split->first);
      const bool s = any(*split->second);
      if (zone == Zone::Bottom && f && s) choice = true;
      if (zone == Zone::Top && !f && !s) choice = false;
    } else if (split->first->template is<Dock<P>>()) {
      // A side dock is stepped over whatever the predicate says, which keeps the new node on the
      // inner side of the dock.
      choice = true;
    } else if (split->second->template is<Dock<P>>()) {
      choice = false;
    } else {
      // Without a dock the walk follows the only side with matching panels. Matches on both sides,
      // or on neither, end it at this split, so the drop spans both.
      const bool a = any(*split->first);
      const bool b = any(*split->second);
      if (a && !b) choice = false;
      if (b && !a) choice = true;
    }
    if (!choice) break;
    path.push_back(*choice);
    node = *choice ? &*split->second : &*split->first;
  }
  return path;
}

// True when the predicate changes where a drop on this edge lands, that is, when dropping beside
// the matching panels differs from dropping at the edge of the area inside the docks.
template <class P>
bool edge_narrows(const Layout<P>& layout, Zone zone, const PanelPredicate<P>& predicate) {
  return edge_path(layout, zone, predicate) != edge_path(layout, zone, no_panel<P>());
}

// Picks a panel outside the floating windows to serve as the anchor of an edge drop. insert_moving
// tests the predicate on the anchor to choose between the narrowed and the full edge, and `wanted`
// selects which. If no panel matches, the first one not excluded stands in; none is given when
// there is no such panel.
template <class P>
std::optional<P> edge_anchor(const Layout<P>& layout, bool wanted, const PanelPredicate<P>& predicate,
                             const PanelPredicate<P>& exclude) {
  std::optional<P> first;
  for (const P& panel : panels(layout)) {
    if (exclude(panel)) continue;
    const auto at = place(layout, panel);
    if (!at || at->template as<Place::Window>() != nullptr) continue;
    if (predicate(panel) == wanted) return panel;
    if (!first) first = panel;
  }
  return first;
}

template <class P>
bool same_arrangement(const Layout<P>& a, const Layout<P>& b) {
  const Layout<P> sa = shape(a);
  const Layout<P> sb = shape(b);
  if (sa.root != sb.root || sa.floating.size() != sb.floating.size()) return false;
  // The ids are compared separately because equality of floating windows ignores them. Windows are
  // matched by position, so a changed order counts as a different arrangement.
  for (std::size_t i = 0; i < sa.floating.size(); ++i) {
    if (sa.floating[i].id != sb.floating[i].id || !(sa.floating[i] == sb.floating[i])) return false;
  }
  return true;
}

// ---- Taking out ----

template <class P>
std::optional<Node<P>> take_node_in(Layout<P>& layout, bool in_window, std::size_t window, const TreePath& path) {
  // The empty path takes the whole tree. For a window that removes the window too, and each later
  // window moves down one index.
  if (path.empty()) {
    if (!in_window) {
      std::optional<Node<P>> taken = std::move(layout.root);
      // Moving from an optional leaves it engaged, so without the reset the area would keep an
      // emptied node as its root.
      layout.root.reset();
      return taken;
    }
    if (window >= layout.floating.size()) return std::nullopt;
    Node<P> taken = std::move(layout.floating[window].root);
    layout.floating.erase(layout.floating.begin() + static_cast<std::ptrdiff_t>(window));
    return taken;
  }
  Node<P>* tree = nullptr;
  if (!in_window) {
    if (!layout.root) return std::nullopt;
    tree = &*layout.root;
  } else {
    if (window >= layout.floating.size()) return std::nullopt;
    tree = &layout.floating[window].root;
  }
  // Dropping the last step gives the split that holds the node. For path {true, false} that is the
  // split at {true}; its `first` is taken and its `second` moves up to {true}.
  Node<P>* parent = walk_mut(*tree, TreePath(path.begin(), path.end() - 1));
  auto* split = parent ? parent->template as<Split<P>>() : nullptr;
  if (split == nullptr) return std::nullopt;
  Node<P> taken = std::move(path.back() ? *split->second : *split->first);
  // Both children go into locals before the parent is overwritten, since the parent owns them and
  // assigning to it destroys the split.
  Node<P> kept = std::move(path.back() ? *split->first : *split->second);
  *parent = std::move(kept);
  return taken;
}

namespace moves_detail {

// Removes the dock's column (and the dock itself when it is left empty).
template <class P>
void drop_empty_dock(Layout<P>& layout, const TreePath& path) {
  // Runs after the column or group has been erased, and does nothing while the dock still has
  // columns. It needs a main tree and a path that leads to a Dock, which take_unit has just
  // established.
  Node<P>* node = walk_mut(*layout.root, path);
  if (node->template as<Dock<P>>()->columns.empty()) take_node_in(layout, false, 0, path);
}

// Takes a Tabs or Stack leaf only. Stack entries give up their open state and height here, and the
// first panel becomes active.
template <class P>
Group<P> group_of_leaf(const Node<P>& node) {
  if (const auto* tabs = node.template as<Tabs<P>>()) return {tabs->panels, tabs->active, false, std::nullopt};
  Group<P> g;
  for (const auto& entry : node.template as<Stack<P>>()->entries) g.panels.push_back(entry.panel);
  return g;
}

}  // namespace moves_detail

// Locates the panel, then cuts out what `kind` asks for around it. Column needs the panel in a
// side dock and Window needs it in a floating window; otherwise, and also when the panel is not
// found, they report UnsupportedPlacement. The remaining case takes the panel's dock group, its
// whole tab group or its single stack entry.
template <class P>
std::expected<Moving<P>, DockError> take_unit(Layout<P>& layout, const P& panel, UnitKind kind) {
  const std::optional<Place> at = place(layout, panel);
  if (kind == UnitKind::Column) {
    const auto* dock_place = at ? at->template as<Place::Dock>() : nullptr;
    if (dock_place == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
    Node<P>* node = layout.root ? walk_mut(*layout.root, dock_place->path) : nullptr;
    auto* dock = node ? node->template as<Dock<P>>() : nullptr;
    if (dock == nullptr || dock_place->column >= dock->columns.size()) return std::unexpected(DockError::MissingSource);
    Column<P> col = std::move(dock->columns[dock_place->column]);
    dock->columns.erase(dock->columns.begin() + static_cast<std::ptrdiff_t>(dock_place->column));
    moves_detail::drop_empty_dock(layout, dock_place->path);
    Moving<P> unit;
    unit.groups = std::move(col.groups);
    unit.width = col.width;
    unit.iconic_width = col.iconic_width;
    unit.iconic = col.iconic;
    return unit;
  }
  if (kind == UnitKind::Window) {
    const auto* window_place = at ? at->template as<Place::Window>() : nullptr;
    if (window_place == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
    if (window_place->window >= layout.floating.size()) return std::unexpected(DockError::MissingSource);
    Floating<P> window = std::move(layout.floating[window_place->window]);
    layout.floating.erase(layout.floating.begin() + static_cast<std::ptrdiff_t>(window_place->window));
    Moving<P> unit;
    unit.window = window.id;
    unit.rect = window.rect;
    unit.width = window.rect[2];
    unit.native = window.native;
    unit.minimized = window.minimized;
    // The leaves point into window.root, so the groups are copied out before the tree itself is
    // moved into the unit below.
    for (const auto& leaf : leaves(window.root)) {
      if (const auto* dock = leaf.node->template as<Dock<P>>()) {
        for (const auto& col : dock->columns) unit.groups.insert(unit.groups.end(), col.groups.begin(), col.groups.end());
      } else {
        unit.groups.push_back(moves_detail::group_of_leaf(*leaf.node));
      }
    }
    unit.node = std::move(window.root);
    return unit;
  }
  if (!at) return std::unexpected(DockError::MissingSource);
  if (const auto* dock_place = at->template as<Place::Dock>()) {
    Node<P>* node = layout.root ? walk_mut(*layout.root, dock_place->path) : nullptr;
    auto* dock = node ? node->template as<Dock<P>>() : nullptr;
    if (dock == nullptr || dock_place->column >= dock->columns.size()) return std::unexpected(DockError::MissingSource);
    Column<P>& col = dock->columns[dock_place->column];
    if (dock_place->group >= col.groups.size()) return std::unexpected(DockError::MissingSource);
    Moving<P> unit = Moving<P>::group(std::move(col.groups[dock_place->group]));
    // The group remembers its column's width, so a new column made from it is as wide as the old
    // one.
    unit.width = col.width;
    col.groups.erase(col.groups.begin() + static_cast<std::ptrdiff_t>(dock_place->group));
    // `col` refers into `columns` and dangles after this erase, so nothing may read it from here
    // on.
    if (col.groups.empty()) dock->columns.erase(dock->columns.begin() + static_cast<std::ptrdiff_t>(dock_place->column));
    moves_detail::drop_empty_dock(layout, dock_place->path);
    return unit;
  }
  const auto* window_place = at->template as<Place::Window>();
  const bool in_window = window_place != nullptr;
  const std::size_t window_index = in_window ? window_place->window : 0;
  // Dock has been dealt with and Window is tested, so Root is what remains. The path is copied for
  // use in the steps below.
  const TreePath path = in_window ? window_place->path : at->template as<Place::Root>()->path;
  // Taking a window's root node erases the window, so its id, rectangles and state have to be
  // copied beforehand.
  std::optional<Floating<P>> source;  // the window's fields, noted first
  if (in_window && window_index < layout.floating.size()) {
    const Floating<P>& w = layout.floating[window_index];
    source = Floating<P>{w.id, Node<P>{}, w.rect, w.native, std::nullopt, std::nullopt, w.minimized};
  }
  Node<P>* leaf = node_of_mut(layout, *at);
  // Only a stack with at least two entries gives up a single one. A lone entry is taken along with
  // its leaf further down, so no empty stack stays behind.
  if (auto* stack = leaf ? leaf->template as<Stack<P>>() : nullptr; stack != nullptr && stack->entries.size() >= 2) {
    auto it = std::find_if(stack->entries.begin(), stack->entries.end(), [&](const auto& e) { return e.panel == panel; });
    if (it != stack->entries.end()) {
      // A closed entry becomes a minimized group, and its height goes with it.
      Moving<P> unit = Moving<P>::group(Group<P>{{panel}, 0, !it->open, it->height});
      stack->entries.erase(it);
      if (source) {
        unit.width = source->rect[2];
        // The window lives on with the other entries, so its id and rectangle stay there. Its
        // minimized state is copied only when the stack is the window's whole tree.
        if (path.empty()) unit.minimized = source->minimized;
      }
      return unit;
    }
  }
  std::optional<Node<P>> taken = take_node_in(layout, in_window, window_index, path);
  if (!taken) return std::unexpected(DockError::MissingSource);
  Group<P> g;
  if (taken->template is<Tabs<P>>()) {
    g = moves_detail::group_of_leaf(*taken);
  } else if (const auto* stack = taken->template as<Stack<P>>(); stack != nullptr && stack->entries.size() == 1) {
    g = Group<P>{{stack->entries[0].panel}, 0, !stack->entries[0].open, stack->entries[0].height};
  } else {
    // The node has already left the layout at this point, so the caller has to discard its copy.
    return std::unexpected(DockError::MissingSource);
  }
  Moving<P> unit = Moving<P>::group(std::move(g));
  if (source) {
    unit.width = source->rect[2];
    // An empty path means the leaf was the entire window, which is now gone. The unit inherits its
    // identity and geometry and can float again in the same spot.
    if (path.empty()) {
      unit.window = source->id;
      unit.rect = source->rect;
      unit.native = source->native;
      unit.minimized = source->minimized;
    }
  }
  return unit;
}

// ---- Putting in ----

template <class P>
std::expected<void, DockError> merge(Layout<P>& layout, const Place& at, std::optional<std::size_t> index,
                                     Moving<P> unit) {
  // A merge keeps only the panels and the active position; the unit's widths, heights and window
  // data are not used.
  auto [list, offset] = flatten(unit.groups);
  if (at.as<Place::Dock>() != nullptr) {
    Group<P>* g = group_mut(layout, at);
    if (g == nullptr) return std::unexpected(DockError::MissingDestination);
    // Without an index the panels go to the end. The unit's active panel becomes the active one of
    // the destination.
    splice(g->panels, g->active, index.value_or(g->panels.size()), std::move(list), offset);
    return {};
  }
  Node<P>* leaf = node_of_mut(layout, at);
  if (leaf == nullptr) return std::unexpected(DockError::MissingDestination);
  if (auto* tabs = leaf->template as<Tabs<P>>()) {
    splice(tabs->panels, tabs->active, index.value_or(tabs->panels.size()), std::move(list), offset);
    return {};
  }
  if (auto* stack = leaf->template as<Stack<P>>()) {
    // A stack has no active entry, so `offset` plays no part. A missing or too large index means
    // the end, and each panel arrives open and without a height.
    std::size_t position = stack->entries.size();
    if (index && *index <= stack->entries.size()) position = *index;
    std::vector<StackEntry<P>> entries;
    for (P& panel : list) entries.push_back({std::move(panel), true, std::nullopt});
    stack->entries.insert(stack->entries.begin() + static_cast<std::ptrdiff_t>(position), entries.begin(),
                          entries.end());
    return {};
  }
  return std::unexpected(DockError::MissingDestination);
}

namespace moves_detail {

// Zero is accepted here, unlike in a window rectangle. stack_tree later treats a zero height as
// not usable and gives that group the mean weight.
inline bool height_ok(float value) { return std::isfinite(value) && value >= 0.0F && value <= max_coordinate; }

// The tree that holds a Root or Window place.
template <class P>
Node<P>* tree_of(Layout<P>& layout, const Place& at) {
  if (at.as<Place::Root>() != nullptr) return layout.root ? &*layout.root : nullptr;
  const auto* window = at.as<Place::Window>();
  if (window == nullptr || window->window >= layout.floating.size()) return nullptr;
  return &layout.floating[window->window].root;
}

// The reference points into `at` and is valid only as long as that Place lives. P cannot be
// deduced from the argument, so callers name it.
template <class P>
const TreePath& path_of(const Place& at) {
  if (const auto* root = at.as<Place::Root>()) return root->path;
  if (const auto* window = at.as<Place::Window>()) return window->path;
  return at.as<Place::Dock>()->path;
}

}  // namespace moves_detail

// Handles the targets in the order Float, NewDock, At, and the At placements one after another, so
// each later branch relies on the earlier ones having returned. The unit must already be out of
// the layout, or its panels would occur twice.
template <class P>
std::expected<void, DockError> insert_moving(Layout<P>& layout, Moving<P> unit, const Target<P>& target,
                                             const PanelPredicate<P>& predicate) {
  if (unit.groups.empty()) return std::unexpected(DockError::MissingSource);
  for (const auto& g : unit.groups) {
    if (g.panels.empty()) return std::unexpected(DockError::MissingSource);
  }
  if (const auto* to_float = target.template as<typename Target<P>::Float>()) {
    // The target's rectangle wins over the unit's own, and the defaults come last.
    const Rect rect = to_float->rect ? *to_float->rect
                      : unit.rect    ? *unit.rect
                                     : Rect{default_float_x, default_float_y, unit.width.value_or(default_float_width),
                                            default_float_height};
    if (!valid_rect(rect)) return std::unexpected(DockError::InvalidGeometry);
    // Groups without a tree are stacked top to bottom by height: heights 100 and 300 give a
    // vertical split with ratio 0.25.
    std::optional<Node<P>> tree = unit.node ? std::move(unit.node) : stack_tree(unit.groups);
    if (!tree) return std::unexpected(DockError::MissingSource);
    Floating<P> window;
    window.id = unit.window ? *unit.window : fresh_window_id();
    window.root = std::move(*tree);
    window.rect = rect;
    if (!to_float->rect) window.native = unit.native;
    window.minimized = unit.minimized;
    layout.floating.push_back(std::move(window));
    return {};
  }
  if (const auto* new_dock = target.template as<typename Target<P>::NewDock>()) {
    Column<P> col{std::move(unit.groups), unit.width.value_or(default_column_width), unit.iconic, unit.iconic_width};
    // Read before `col` is moved into the dock, because the split around the dock needs it as a
    // fixed size.
    const float width = col.width;
    const auto path = dock_path(layout, new_dock->side);
    // A missing dock is wrapped around the whole root, so it spans the full side of the area:
    // Start becomes the first child and End the second.
    if (!path) {
      Node<P> dock(Dock<P>{new_dock->side, {std::move(col)}});
      if (!layout.root) {
        layout.root = std::move(dock);
      } else if (new_dock->side == Side::Start) {
        layout.root = Node<P>(
            Split<P>{SplitAxis::Horizontal, SplitSize::fixed_first(width), std::move(dock), std::move(*layout.root)});
      } else {
        layout.root = Node<P>(
            Split<P>{SplitAxis::Horizontal, SplitSize::fixed_second(width), std::move(*layout.root), std::move(dock)});
      }
      return {};
    }
    Node<P>* node = walk_mut(*layout.root, *path);
    auto* dock = node ? node->template as<Dock<P>>() : nullptr;
    if (dock == nullptr) return std::unexpected(DockError::MissingDestination);
    // A dock that already has columns is extended through a Column placement next to an anchor,
    // not through this target.
    if (!dock->columns.empty()) return std::unexpected(DockError::UnsupportedPlacement);
    dock->columns.push_back(std::move(col));
    return {};
  }
  const auto& to = *target.template as<typename Target<P>::At>();
  // Resolved against the layout without the unit, so an anchor that left together with the unit is
  // reported as missing.
  const std::optional<Place> at = place(layout, to.anchor);
  if (!at) return std::unexpected(DockError::MissingDestination);
  using PL = Placement<P>;
  const auto& placement = to.placement;
  if (const auto* tab = placement.template as<typename PL::Tab>()) {
    if (!tab->before) return merge(layout, *at, std::nullopt, std::move(unit));
    const auto before_place = place(layout, *tab->before);
    // `before` must share the anchor's place, as its index is used in the anchor's list.
    if (!before_place || !(*before_place == *at)) return std::unexpected(DockError::MissingDestination);
    return merge(layout, *at, index_in(layout, *at, *tab->before), std::move(unit));
  }
  const auto* split = placement.template as<typename PL::Split>();
  if (split != nullptr && split->zone == Zone::Center) {
    const auto index = index_in(layout, *at, to.anchor);
    // Center puts the unit directly after the anchor: D dropped on A in {A, B, C} gives {A, D, B,
    // C}.
    return merge(layout, *at, index ? std::optional<std::size_t>(*index + 1) : std::nullopt, std::move(unit));
  }
  const auto* sized = placement.template as<typename PL::SplitSized>();
  if (split != nullptr || sized != nullptr) {
    // A dock arranges its content in columns and groups, so a place inside one cannot be split.
    if (at->template as<Place::Dock>() != nullptr) return std::unexpected(DockError::UnsupportedPlacement);
    Node<P> added = unit.node ? std::move(*unit.node) : tabs_of(unit);
    Node<P>* tree = moves_detail::tree_of(layout, *at);
    if (tree == nullptr) return std::unexpected(DockError::MissingDestination);
    const TreePath& path = moves_detail::path_of<P>(*at);
    if (split != nullptr) {
      if (!split_frame(*tree, path, std::move(added), split->zone)) return std::unexpected(DockError::MissingDestination);
      return {};
    }
    if (!split_frame_sized(*tree, path, std::move(added), sized->zone, sized->size, sized->outer)) {
      return std::unexpected(DockError::UnsupportedPlacement);
    }
    return {};
  }
  if (const auto* group = placement.template as<typename PL::Group>()) {
    if (at->template as<Place::Window>() != nullptr) {
      // Floating windows take a group as a plain split above or below the anchor, and the
      // requested height is not used. The recursion ends at once, because the new placement is a
      // Split.
      Target<P> below{typename Target<P>::At{
          to.anchor, PL{typename PL::Split{group->below ? Zone::Bottom : Zone::Top}}}};
      return insert_moving(layout, std::move(unit), below, predicate);
    }
    if (group->height) {
      if (!moves_detail::height_ok(*group->height)) return std::unexpected(DockError::InvalidGeometry);
      // Each group of the unit gets the full requested height; it is not divided among them.
      for (auto& g : unit.groups) g.height = group->height;
    }
    if (at->template as<Place::Root>() != nullptr) return std::unexpected(DockError::UnsupportedPlacement);
    Column<P>* col = column_mut(layout, *at);
    if (col == nullptr) return std::unexpected(DockError::MissingDestination);
    // Below the anchor's group means one index further: group 1 with `below` inserts at 2. The
    // groups join the existing column, so the unit's own width no longer matters.
    const std::size_t index = at->template as<Place::Dock>()->group + (group->below ? 1 : 0);
    const std::size_t position = std::min(col->groups.size(), index);
    col->groups.insert(col->groups.begin() + static_cast<std::ptrdiff_t>(position),
                       std::make_move_iterator(unit.groups.begin()), std::make_move_iterator(unit.groups.end()));
    return {};
  }
  if (const auto* column = placement.template as<typename PL::Column>()) {
    const auto* dock_place = at->template as<Place::Dock>();
    if (dock_place == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
    Node<P>* node = layout.root ? walk_mut(*layout.root, dock_place->path) : nullptr;
    auto* dock = node ? node->template as<Dock<P>>() : nullptr;
    if (dock == nullptr) return std::unexpected(DockError::MissingDestination);
    // A unit that brings no width takes that of the column it is placed beside.
    const float anchor_width =
        dock_place->column < dock->columns.size() ? dock->columns[dock_place->column].width : default_column_width;
    Column<P> col{std::move(unit.groups), unit.width.value_or(anchor_width), unit.iconic, unit.iconic_width};
    const std::size_t position = std::min(dock->columns.size(), dock_place->column + (column->after ? 1 : 0));
    dock->columns.insert(dock->columns.begin() + static_cast<std::ptrdiff_t>(position), std::move(col));
    return {};
  }
  const Zone zone = placement.template as<typename PL::Edge>()->zone;
  if (zone == Zone::Center || at->template as<Place::Window>() != nullptr) {
    return std::unexpected(DockError::UnsupportedPlacement);
  }
  // The path narrows to the matching panels only when the anchor is one of them; any other anchor
  // gets the full edge inside the docks.
  const TreePath path = predicate(to.anchor) ? edge_path(layout, zone, predicate) : edge_path(layout, zone, no_panel<P>());
  Node<P>* node = layout.root ? walk_mut(*layout.root, path) : nullptr;
  if (node == nullptr) return std::unexpected(DockError::MissingDestination);
  // The walk can end on a dock, for instance when the dock is the whole tree, and a dock is not
  // split.
  if (node->template is<Dock<P>>()) return std::unexpected(DockError::UnsupportedPlacement);
  Node<P> old = std::move(*node);
  Node<P> added = tabs_of(unit);
  // The new node gets a quarter of the space on either side: ratio 0.25 when it comes first, 0.75
  // for the old node when it comes second.
  if (new_node_first(zone)) {
    *node = Node<P>(Split<P>{axis_of(zone), SplitSize::ratio(0.25F), std::move(added), std::move(old)});
  } else {
    *node = Node<P>(Split<P>{axis_of(zone), SplitSize::ratio(0.75F), std::move(old), std::move(added)});
  }
  return {};
}

// Puts a single panel in next to `anchor`.
template <class P>
std::expected<void, DockError> insert(Layout<P>& layout, StackEntry<P> entry, const P& anchor,
                                      const Placement<P>& placement, const PanelPredicate<P>& predicate) {
  using PL = Placement<P>;
  const std::optional<Place> at = place(layout, anchor);
  if (!at) return std::unexpected(DockError::MissingDestination);
  // These cases go through the unit code as a one-panel group, which starts neither minimized nor
  // with a height, whatever the entry holds.
  if (at->template as<Place::Dock>() != nullptr || placement.template as<typename PL::Group>() != nullptr ||
      placement.template as<typename PL::Column>() != nullptr || placement.template as<typename PL::Edge>() != nullptr) {
    return insert_moving(layout, Moving<P>::group(Group<P>{{entry.panel}, 0, false, std::nullopt}),
                         Target<P>{typename Target<P>::At{anchor, placement}}, predicate);
  }
  Node<P>* tree = moves_detail::tree_of(layout, *at);
  if (tree == nullptr) return std::unexpected(DockError::MissingDestination);
  const TreePath& path = moves_detail::path_of<P>(*at);
  if (const auto* tab = placement.template as<typename PL::Tab>()) {
    if (!insert_node(*tree, std::move(entry), anchor, true, tab->before)) {
      return std::unexpected(DockError::MissingDestination);
    }
    return {};
  }
  if (const auto* split = placement.template as<typename PL::Split>()) {
    if (split->zone == Zone::Center) {
      if (!insert_node(*tree, std::move(entry), anchor, false, std::optional<P>{})) {
        return std::unexpected(DockError::MissingDestination);
      }
      return {};
    }
    // A split creates a new tab group for the panel, so the entry's open state and height are not
    // carried over.
    if (!split_frame(*tree, path, Node<P>(Tabs<P>{{entry.panel}, 0}), split->zone)) {
      return std::unexpected(DockError::MissingDestination);
    }
    return {};
  }
  // The other placements have returned by now, so only SplitSized can remain and the pointer needs
  // no test.
  const auto& sized = *placement.template as<typename PL::SplitSized>();
  if (!split_frame_sized(*tree, path, Node<P>(Tabs<P>{{entry.panel}, 0}), sized.zone, sized.size, sized.outer)) {
    return std::unexpected(DockError::UnsupportedPlacement);
  }
  return {};
}

// The placement a drop zone on `anchor` means.
template <class P>
std::expected<Placement<P>, DockError> for_zone(const Layout<P>& layout, const P& anchor, Zone zone, bool outer) {
  using PL = Placement<P>;
  const std::optional<Place> at = place(layout, anchor);
  if (!at) return std::unexpected(DockError::MissingDestination);
  const auto* dock_place = at->template as<Place::Dock>();
  // Outside the side docks the zone becomes a split as it is; inside one it can only mean a new
  // column.
  if (dock_place == nullptr) return PL{typename PL::Split{zone}};
  const Node<P>* node = layout.root ? walk(*layout.root, dock_place->path) : nullptr;
  const auto* dock = node ? node->template as<Dock<P>>() : nullptr;
  if (dock == nullptr) return std::unexpected(DockError::MissingDestination);
  // Each of the three conditions flips the result. In a Start dock with `outer` false, Right gives
  // after and Left gives before; an End dock or a true `outer` swaps them, and both together
  // cancel out. Zones other than Right count like Left.
  const bool after = (outer != (dock->side == Side::End)) != (zone == Zone::Right);
  return PL{typename PL::Column{after}};
}

}  // namespace davud_kit::docking::model
