/*
 * Layouts are trees of splits whose leaves are tab groups, stacks or side docks, held by a main
 * root and by floating windows. validate walks them with one shared panel set and node counter,
 * and the editing and lookup functions rely on the rules it enforces, such as non-empty groups and
 * unique panels. location() describes a panel's place before it is taken out, and that record is
 * what a later restore reads. insert_node and remove_node edit a tree without validating it, so
 * the caller checks the finished layout. shape() reduces a layout to its arrangement for
 * comparison.
 */
#pragma once
// The primitives every layout edit rests on: validation (the one gate every
// layout passes before use), insert and remove on a node tree, and the
// read-only queries (where a panel was, which panels a subtree holds, the
// normalised shape of a layout). Walks use explicit stacks and fixed caps, so
// no input can make them run away.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "davud/kit/docking/error.h"
#include "davud/kit/docking/model.h"
#include "davud/kit/docking/placement.h"
#include "davud/kit/docking/places.h"

namespace davud_kit::docking::model {

inline constexpr std::size_t max_windows = 4096;
inline constexpr std::size_t max_depth = 64;
inline constexpr std::size_t max_columns = 4096;

template <class P>
using PanelSet = std::unordered_set<P>;

namespace tree_detail {

// Widths must be above 0, while height_ok lets 0 through. isfinite also keeps NaN and infinity out
// of later arithmetic.
inline bool extent_ok(float value) { return std::isfinite(value) && value > 0.0F && value <= max_coordinate; }
inline bool height_ok(float value) { return std::isfinite(value) && value >= 0.0F && value <= max_coordinate; }
inline bool size_ok(const SplitSize& size) {
  if (!std::isfinite(size.value) || size.value < 0.0F) return false;
  // The limit depends on the kind: 1.5 is refused as a ratio but accepted as a fixed extent.
  return size.kind == SplitSize::Kind::Ratio ? size.value <= 1.0F : size.value <= max_coordinate;
}

template <class P>
std::expected<void, DockError> add_panel(const P& panel, PanelSet<P>& set) {
  // The cap is tested before the insertion, so with a full set even a repeated panel reports
  // LimitExceeded.
  if (set.size() >= max_panels) return std::unexpected(DockError::LimitExceeded);
  if (!set.insert(panel).second) return std::unexpected(DockError::DuplicatePanel);
  return {};
}

template <class P>
std::expected<void, DockError> check_dock(const Dock<P>& dock, std::size_t& counter, PanelSet<P>& set) {
  if (dock.columns.size() > max_columns) return std::unexpected(DockError::LimitExceeded);
  for (const auto& column : dock.columns) {
    if (!extent_ok(column.width)) return std::unexpected(DockError::InvalidGeometry);
    if (column.iconic_width && !extent_ok(*column.iconic_width)) return std::unexpected(DockError::InvalidGeometry);
    // A column without groups is an error, yet a dock without columns passes, so code reading a
    // dock must cope with an empty one.
    if (column.groups.empty()) return std::unexpected(DockError::InvalidGeometry);
    // Groups and columns count towards the node limit as tree nodes do: a column of three groups
    // adds 4. The dock itself was counted by check_tree.
    counter += column.groups.size() + 1;
    if (counter > max_nodes) return std::unexpected(DockError::LimitExceeded);
    for (const auto& group : column.groups) {
      if (group.panels.empty()) return std::unexpected(DockError::InvalidGeometry);
      if (group.height && !height_ok(*group.height)) return std::unexpected(DockError::InvalidGeometry);
      if (group.panels.size() > max_panels) return std::unexpected(DockError::LimitExceeded);
      // Group sizes are known to be above 0 here, so at least one index is valid.
      if (group.active >= group.panels.size()) return std::unexpected(DockError::ActiveOutOfBounds);
      for (const P& panel : group.panels) {
        if (auto added = add_panel(panel, set); !added) return added;
      }
    }
  }
  return {};
}

// One tree: depth from 1, docks allowed only in the main tree and only on
// their own edge (reached through Horizontal splits alone).
template <class P>
std::expected<void, DockError> check_tree(const Node<P>& root, bool main_tree, std::size_t& counter,
                                          PanelSet<P>& set) {
  struct Entry {
    const Node<P>* node;
    std::size_t depth;
    bool may_start;
    bool may_end;
  };
  // Only the main tree starts with both dock permissions, so a dock anywhere in a floating window
  // is refused. A dock that is the whole main tree may be on either side.
  std::vector<Entry> pending{{&root, 1, main_tree, main_tree}};
  bool start_seen = false;
  bool end_seen = false;
  while (!pending.empty()) {
    const Entry entry = pending.back();
    pending.pop_back();
    if (entry.depth > max_depth) return std::unexpected(DockError::LimitExceeded);
    if (++counter > max_nodes) return std::unexpected(DockError::LimitExceeded);
    const Node<P>& node = *entry.node;
    if (const auto* split = node.template as<Split<P>>()) {
      if (!size_ok(split->size)) return std::unexpected(DockError::InvalidGeometry);
      const bool horizontal = split->axis == SplitAxis::Horizontal;
      // Permission for the end edge passes to the second child alone and for the start edge to the
      // first alone, and a vertical split ends both. In Horizontal(dock, Horizontal(tabs, dock))
      // the first dock must be Start and the last End.
      pending.push_back({&*split->second, entry.depth + 1, false, entry.may_end && horizontal});
      pending.push_back({&*split->first, entry.depth + 1, entry.may_start && horizontal, false});
    } else if (const auto* dock = node.template as<Dock<P>>()) {
      const bool start = dock->side == Side::Start;
      // A reference, so marking it below updates the flag of the right side for the rest of the
      // walk.
      bool& seen = start ? start_seen : end_seen;
      if (!(start ? entry.may_start : entry.may_end) || seen) {
        return std::unexpected(DockError::UnsupportedPlacement);
      }
      seen = true;
      if (auto checked = check_dock(*dock, counter, set); !checked) return checked;
    } else if (auto checked = check_leaf(node, set); !checked) {
      return checked;
    }
  }
  return {};
}

}  // namespace tree_detail

// Checks a Tabs or Stack node and adds its panels to `set`; other nodes pass.
template <class P>
std::expected<void, DockError> check_leaf(const Node<P>& leaf, PanelSet<P>& set) {
  if (const auto* tabs = leaf.template as<Tabs<P>>()) {
    if (tabs->panels.empty()) return std::unexpected(DockError::InvalidGeometry);
    if (tabs->panels.size() > max_panels) return std::unexpected(DockError::LimitExceeded);
    if (tabs->active >= tabs->panels.size()) return std::unexpected(DockError::ActiveOutOfBounds);
    // A panel met twice fails here even if its first place was in another tree, because the caller
    // passes the same set throughout. On failure the set keeps what was added so far.
    for (const P& panel : tabs->panels) {
      if (auto added = tree_detail::add_panel(panel, set); !added) return added;
    }
  } else if (const auto* stack = leaf.template as<Stack<P>>()) {
    if (stack->entries.empty()) return std::unexpected(DockError::InvalidGeometry);
    if (stack->entries.size() > max_panels) return std::unexpected(DockError::LimitExceeded);
    for (const auto& entry : stack->entries) {
      if (entry.height && !tree_detail::height_ok(*entry.height)) return std::unexpected(DockError::InvalidGeometry);
      if (auto added = tree_detail::add_panel(entry.panel, set); !added) return added;
    }
  }
  return {};
}

// The geometry checks of validation, one per kind of stored value.
// A split size: finite, at least 0, at most 1 for a ratio and 1,000,000 for a
// fixed extent.
inline bool valid_size(const SplitSize& size) { return tree_detail::size_ok(size); }
// A group height: absent, or finite within 0 ..= 1,000,000.
inline bool valid_height(const std::optional<float>& height) { return !height || tree_detail::height_ok(*height); }
// A window's monitor and monitor size: each absent, or a valid rectangle with
// a finite positive scale, and two finite extents in (0, 1,000,000].
inline bool valid_monitor(const std::optional<Monitor>& monitor, const std::optional<std::array<float, 2>>& size) {
  return (!monitor || (valid_rect(monitor->rect) && std::isfinite(monitor->scale) && monitor->scale > 0.0F)) &&
         (!size || (tree_detail::extent_ok((*size)[0]) && tree_detail::extent_ok((*size)[1])));
}

// Success, or the first rule the layout breaks.
template <class P>
std::expected<void, DockError> validate(const Layout<P>& layout) {
  if (layout.floating.size() > max_windows) return std::unexpected(DockError::LimitExceeded);
  // Set and counter span the root and every window, which makes panels unique across the whole
  // layout and the node limit a total.
  PanelSet<P> set;
  std::size_t counter = 0;
  if (layout.root) {
    if (auto checked = tree_detail::check_tree(*layout.root, true, counter, set); !checked) return checked;
  }
  for (const auto& window : layout.floating) {
    // Geometry is tested before the window's tree, so a window with faults in both reports
    // InvalidGeometry.
    const bool geometry = valid_rect(window.rect) && (!window.native || valid_rect(*window.native)) &&
                          valid_monitor(window.monitor, window.monitor_size);
    if (!geometry) return std::unexpected(DockError::InvalidGeometry);
    if (auto checked = tree_detail::check_tree(window.root, false, counter, set); !checked) return checked;
  }
  return {};
}

// ---- Subtree queries ----

template <class P>
std::optional<P> first_panel(const Node<P>& node) {
  const Node<P>* at = &node;
  std::vector<const Node<P>*> pending{at};
  while (!pending.empty()) {
    at = pending.back();
    pending.pop_back();
    if (const auto* split = at->template as<Split<P>>()) {
      // The second child is pushed first so that the first child is popped first, giving
      // left-to-right, top-to-bottom order. The other walks here do the same, and results such as
      // the first panel depend on it.
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (const auto* tabs = at->template as<Tabs<P>>()) {
      if (!tabs->panels.empty()) return tabs->panels.front();
    } else if (const auto* stack = at->template as<Stack<P>>()) {
      if (!stack->entries.empty()) return stack->entries.front().panel;
    } else if (const auto* dock = at->template as<Dock<P>>()) {
      // A dock without columns yields nothing and the walk goes on to the next leaf.
      for (const auto& column : dock->columns) {
        for (const auto& group : column.groups) {
          if (!group.panels.empty()) return group.panels.front();
        }
      }
    }
  }
  return std::nullopt;
}

// Appends without clearing, so a caller reusing a list must empty it first. The order is that of
// the tree, then of each leaf, with docks read column by column and group by group.
template <class P>
void node_members(const Node<P>& node, std::vector<P>& list) {
  std::vector<const Node<P>*> pending{&node};
  while (!pending.empty()) {
    const Node<P>* at = pending.back();
    pending.pop_back();
    if (const auto* split = at->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (const auto* tabs = at->template as<Tabs<P>>()) {
      list.insert(list.end(), tabs->panels.begin(), tabs->panels.end());
    } else if (const auto* stack = at->template as<Stack<P>>()) {
      for (const auto& entry : stack->entries) list.push_back(entry.panel);
    } else if (const auto* dock = at->template as<Dock<P>>()) {
      for (const auto& column : dock->columns) {
        for (const auto& group : column.groups) list.insert(list.end(), group.panels.begin(), group.panels.end());
      }
    }
  }
}

// The pointer leads into the stack's own list and goes stale when entries are inserted or removed.
// Tabs and docks are passed over, so null can also mean the panel exists in another kind of leaf.
template <class P>
StackEntry<P>* stack_entry_mut(Node<P>& node, const P& panel) {
  std::vector<Node<P>*> pending{&node};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    if (auto* split = at->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (auto* stack = at->template as<Stack<P>>()) {
      for (auto& entry : stack->entries) {
        if (entry.panel == panel) return &entry;
      }
    }
  }
  return nullptr;
}

// ---- Insert and remove ----

namespace tree_detail {

// Where a panel goes into a leaf: before `before` for a tab placement (the end
// when absent or not there), else just after the anchor.
template <class P, class PanelOf, class List>
std::size_t insert_position(const List& list, PanelOf panel_of, const P& anchor, bool tab, const std::optional<P>& before) {
  // For a list A, B, C, a tab placed before B gets index 1, an entry placed after anchor B gets 2,
  // and a tab whose `before` is missing gets 3. Each result is a valid insertion index.
  if (tab) {
    if (before) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (panel_of(list[i]) == *before) return i;
      }
    }
    return list.size();
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (panel_of(list[i]) == anchor) return i + 1;
  }
  return list.size();
}

// After removing index `removed` from a list now `count` long.
inline std::uint64_t active_after_removal(std::uint64_t active, std::size_t old_count, std::size_t removed,
                                          std::size_t count) {
  // The same panel stays active when another goes: with active 2, removing index 0 gives 1, and
  // removing index 3 leaves 2.
  if (active < old_count && active != removed) return active > removed ? active - 1 : active;
  // Guards the subtraction below, which would wrap around for an empty list.
  if (count == 0) return 0;
  // When the active panel itself goes, its successor slides into the index and takes over.
  // Removing index 1 of three keeps 1; removing index 2 of three gives 1, the new last one.
  return std::min<std::uint64_t>(removed, count - 1);
}

}  // namespace tree_detail

// Puts `entry` into the first leaf (tree order) that holds `anchor`. `tab`
// says the caller means a tab placement (insert before `before`); otherwise
// the entry goes just after the anchor. A Dock never accepts.
template <class P>
bool insert_node(Node<P>& node, StackEntry<P> entry, const P& anchor, bool tab, const std::optional<P>& before) {
  std::vector<Node<P>*> pending{&node};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    if (auto* split = at->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
      continue;
    }
    if (!leaf_holds(*at, anchor)) continue;
    if (auto* tabs = at->template as<Tabs<P>>()) {
      const std::size_t i =
          tree_detail::insert_position(tabs->panels, [](const P& p) { return p; }, anchor, tab, before);
      // A tab group keeps just the panel, so the entry's open state and height are lost here.
      tabs->panels.insert(tabs->panels.begin() + static_cast<std::ptrdiff_t>(i), entry.panel);
      // The inserted tab becomes the visible one, which also keeps `active` within the list.
      tabs->active = i;
      return true;
    }
    // The leaf holds the anchor and is not a tab group, so it must be a stack, and the pointer
    // needs no test. Here the entry keeps its open state and height.
    auto& entries = at->template as<Stack<P>>()->entries;
    const std::size_t i =
        tree_detail::insert_position(entries, [](const StackEntry<P>& e) { return e.panel; }, anchor, tab, before);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), std::move(entry));
    return true;
  }
  return false;
}

// The subtree without `panel` (every leaf holding it loses it), or none when
// nothing is left. `removed` receives the last entry taken out.
template <class P>
std::optional<Node<P>> remove_node(Node<P> node, const P& panel, std::optional<StackEntry<P>>& removed) {
  // Recursive, unlike the walks above, so its depth is that of the tree, which validation limits.
  // The node is taken by value and its parts are moved into the result.
  if (auto* split = node.template as<Split<P>>()) {
    std::optional<Node<P>> first = remove_node(std::move(*split->first), panel, removed);
    std::optional<Node<P>> second = remove_node(std::move(*split->second), panel, removed);
    if (first && second) {
      return Node<P>(Split<P>{split->axis, split->size, std::move(*first), std::move(*second)});
    }
    // When one side vanishes the split goes with it and the survivor takes its place, so the
    // split's size is lost. That is why node_location must record the size before the removal.
    if (first) return first;
    return second;
  }
  auto remove_from = [&](std::vector<P>& panels, std::uint64_t& active) {
    const auto it = std::find(panels.begin(), panels.end(), panel);
    if (it == panels.end()) return;
    const std::size_t i = static_cast<std::size_t>(it - panels.begin());
    const std::size_t old_count = panels.size();
    panels.erase(it);
    active = tree_detail::active_after_removal(active, old_count, i, panels.size());
    // Tabs and dock groups have no open state or height of their own, so the entry is reported as
    // open without a height.
    removed = StackEntry<P>{panel, true, std::nullopt};
  };
  if (auto* tabs = node.template as<Tabs<P>>()) {
    remove_from(tabs->panels, tabs->active);
    if (tabs->panels.empty()) return std::nullopt;
    return node;
  }
  if (auto* stack = node.template as<Stack<P>>()) {
    auto it = std::find_if(stack->entries.begin(), stack->entries.end(), [&](const auto& e) { return e.panel == panel; });
    if (it != stack->entries.end()) {
      // Copied before the erase, which would invalidate the iterator. Unlike tabs, a stack hands
      // back its real open state and height.
      removed = *it;
      stack->entries.erase(it);
    }
    if (stack->entries.empty()) return std::nullopt;
    return node;
  }
  auto* dock = node.template as<Dock<P>>();
  // A dock that was already empty stays, whereas one emptied by this removal disappears below.
  if (dock->columns.empty()) return node;
  for (auto& column : dock->columns) {
    for (auto& group : column.groups) remove_from(group.panels, group.active);
    // Groups are cleared before columns, since a column shows as empty only once its empty groups
    // are gone. Validation would refuse either if left behind.
    std::erase_if(column.groups, [](const Group<P>& g) { return g.panels.empty(); });
  }
  std::erase_if(dock->columns, [](const Column<P>& c) { return c.groups.empty(); });
  if (dock->columns.empty()) return std::nullopt;
  return node;
}

// ---- Locations ----

template <class P>
std::optional<Location<P>> node_location(const Node<P>& node, const P& panel) {
  // Describes a place among neighbours: the anchor is the first other panel and `before` is the
  // next one. In A, B, C, panel B gives anchor A before C, and C gives anchor A with no `before`,
  // meaning the end. A panel alone gets no anchor, which tells the enclosing split to supply one.
  auto in_list = [&](const auto& list, auto panel_of) -> std::optional<Location<P>> {
    for (std::size_t j = 0; j < list.size(); ++j) {
      if (!(panel_of(list[j]) == panel)) continue;
      Location<P> location;
      for (const auto& item : list) {
        if (!(panel_of(item) == panel)) {
          location.anchor = panel_of(item);
          break;
        }
      }
      typename Placement<P>::Tab tab;
      if (j + 1 < list.size()) tab.before = panel_of(list[j + 1]);
      location.placement.value = tab;
      return location;
    }
    return std::nullopt;
  };
  if (const auto* tabs = node.template as<Tabs<P>>()) return in_list(tabs->panels, [](const P& p) { return p; });
  if (const auto* stack = node.template as<Stack<P>>()) {
    // The general search gives the position; the entry's open state and height are added because a
    // tab placement cannot hold them.
    auto location = in_list(stack->entries, [](const StackEntry<P>& e) { return e.panel; });
    if (location) {
      for (const auto& entry : stack->entries) {
        if (entry.panel == panel) {
          location->stack = std::pair<bool, std::optional<float>>{entry.open, entry.height};
          break;
        }
      }
    }
    return location;
  }
  const auto* split = node.template as<Split<P>>();
  // Docks end up here too and give nothing, since location() describes them itself.
  if (split == nullptr) return std::nullopt;
  bool in_second = false;
  std::optional<Location<P>> location = node_location(*split->first, panel);
  if (!location) {
    location = node_location(*split->second, panel);
    in_second = true;
  }
  // Once an anchor is known, outer splits pass the result up unchanged, so the record describes
  // the nearest surroundings.
  if (!location || location->anchor) return location;
  const Node<P>& other = in_second ? *split->first : *split->second;
  // The other side may hold no panels, as with an empty dock. The anchor then stays absent and the
  // next split further out tries.
  location->anchor = first_panel(other);
  if (location->anchor) {
    // Size and full sibling list are kept together so that restore can split the same subtree
    // again, not just the anchor's own group.
    location->size = split->size;
    location->sibling.clear();
    node_members(other, location->sibling);
    const bool horizontal = split->axis == SplitAxis::Horizontal;
    // The zone is the side the panel was on: as second child of a horizontal split it is Right, as
    // first child of a vertical one Top.
    const Zone zone = horizontal ? (in_second ? Zone::Right : Zone::Left) : (in_second ? Zone::Bottom : Zone::Top);
    location->placement.value = typename Placement<P>::Split{zone};
  }
  return location;
}

// All panels, root tree first, then each floating window's; capped as the
// limits of a valid layout are.
template <class P>
std::vector<P> panels(const Layout<P>& layout) {
  std::vector<P> list;
  auto add = [&](const P& panel) {
    if (list.size() < max_panels) list.push_back(panel);
  };
  if (layout.root) {
    std::vector<const Node<P>*> pending{&*layout.root};
    // Counts nodes as well as panels, so an unvalidated tree of panel-less nodes also comes to an
    // end.
    std::size_t visited = 0;
    while (!pending.empty() && visited < max_nodes && list.size() < max_panels) {
      const Node<P>* at = pending.back();
      pending.pop_back();
      ++visited;
      if (const auto* split = at->template as<Split<P>>()) {
        pending.push_back(&*split->second);
        pending.push_back(&*split->first);
      } else {
        std::vector<P> members;
        node_members(*at, members);
        for (const P& panel : members) add(panel);
      }
    }
  }
  const std::size_t windows = std::min(layout.floating.size(), max_windows);
  for (std::size_t w = 0; w < windows && list.size() < max_panels; ++w) {
    for (const P& panel : tree_panels(layout.floating[w].root)) add(panel);
  }
  return list;
}

// Sees no further than panels() does, so the answer is complete for a layout within the panel
// limit. It builds the full list on each call.
template <class P>
bool contains(const Layout<P>& layout, const P& panel) {
  const auto all = panels(layout);
  return std::find(all.begin(), all.end(), panel) != all.end();
}

// Where the panel lies now, as a Location that can put it back later.
template <class P>
std::expected<Location<P>, DockError> location(const Layout<P>& layout, const P& panel) {
  if (auto valid = validate(layout); !valid) return std::unexpected(valid.error());
  const std::optional<Place> at = place(layout, panel);
  if (!at) return std::unexpected(DockError::MissingSource);
  if (at->as<Place::Root>() != nullptr) {
    auto found = node_location(*layout.root, panel);
    if (!found) return std::unexpected(DockError::MissingSource);
    return *found;
  }
  if (const auto* window = at->as<Place::Window>()) {
    auto found = node_location(layout.floating[window->window].root, panel);
    if (!found) return std::unexpected(DockError::MissingSource);
    // Recorded even when there is an anchor, so the window can be rebuilt if the anchor has left
    // it by the time of restoring.
    found->floating = layout.floating[window->window].rect;
    return *found;
  }
  const auto& dock_place = *at->as<Place::Dock>();
  // The place is followed back down to the dock, and a wrong node kind or an index out of range
  // becomes MissingSource instead of a bad access.
  const Node<P>* node = layout.root ? walk(*layout.root, dock_place.path) : nullptr;
  const auto* dock = node ? node->template as<Dock<P>>() : nullptr;
  if (dock == nullptr || dock_place.column >= dock->columns.size()) return std::unexpected(DockError::MissingSource);
  const Column<P>& col = dock->columns[dock_place.column];
  if (dock_place.group >= col.groups.size()) return std::unexpected(DockError::MissingSource);
  const Group<P>& grp = col.groups[dock_place.group];
  const auto it = std::find(grp.panels.begin(), grp.panels.end(), panel);
  if (it == grp.panels.end()) return std::unexpected(DockError::MissingSource);

  Location<P> found;
  // Kept whatever anchor is chosen below, so the group and column can be made anew with their old
  // side, width and height.
  found.group = dock_model::GroupLocation{
      grp.minimized, grp.height, dock_model::ColumnLocation{dock->side, col.width, col.iconic, col.iconic_width}};
  using PL = Placement<P>;
  // Anchors are tried from the closest relation outwards: a panel in the same group, then a
  // neighbouring group, then a neighbouring column.
  for (const P& other : grp.panels) {
    if (!(other == panel)) {
      found.anchor = other;
      typename PL::Tab tab;
      if (it + 1 != grp.panels.end()) tab.before = *(it + 1);
      found.placement.value = tab;
      return found;
    }
  }
  const std::size_t g = dock_place.group;
  if (g + 1 < col.groups.size() && !col.groups[g + 1].panels.empty()) {
    found.anchor = col.groups[g + 1].panels.front();
    // False places the group ahead of its anchor and true behind it. With groups X, panel, Y the
    // record is ahead of Y; for the last group it is behind the one above.
    found.placement.value = typename PL::Group{false, std::nullopt};
    return found;
  }
  if (g > 0 && !col.groups[g - 1].panels.empty()) {
    found.anchor = col.groups[g - 1].panels.front();
    found.placement.value = typename PL::Group{true, std::nullopt};
    return found;
  }
  // Having a column to itself, the panel must come back as a column and not as a group in someone
  // else's. The following column is preferred, as with groups.
  if (col.groups.size() == 1) {
    auto first_of = [&](std::size_t c) -> std::optional<P> {
      const auto& groups = dock->columns[c].groups;
      if (groups.empty() || groups.front().panels.empty()) return std::nullopt;
      return groups.front().panels.front();
    };
    const std::size_t c = dock_place.column;
    if (c + 1 < dock->columns.size()) {
      if (auto next = first_of(c + 1)) {
        found.anchor = next;
        found.placement.value = typename PL::Column{false};
        return found;
      }
    }
    if (c > 0) {
      if (auto previous = first_of(c - 1)) {
        found.anchor = previous;
        found.placement.value = typename PL::Column{true};
        return found;
      }
    }
  }
  // The panel was alone in its dock, so there is no anchor, and the column's side in `group` is
  // what leads restore back.
  found.placement.value = typename PL::Tab{};
  return found;
}

// Whether both panels lie in one tab group, stack or dock group.
template <class P>
bool same_group(const Layout<P>& layout, const P& a, const P& b) {
  // A panel missing from the layout makes the result false, which restore uses to drop an outdated
  // `before`.
  const auto pa = place(layout, a);
  const auto pb = place(layout, b);
  return pa && pb && *pa == *pb;
}

// Tells a panel that does not exist (MissingSource) from one outside a side dock
// (UnsupportedPlacement). The pointer leads into the layout and goes stale when the dock's columns
// change.
template <class P>
std::expected<Column<P>*, DockError> column_of(Layout<P>& layout, const P& panel) {
  const auto at = place(layout, panel);
  if (!at) return std::unexpected(DockError::MissingSource);
  if (at->template as<Place::Dock>() == nullptr || !layout.root) return std::unexpected(DockError::UnsupportedPlacement);
  Column<P>* col = column_mut(layout, *at);
  if (col == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
  return col;
}

// ---- Shapes ----

namespace tree_detail {

// The maximal run of same-axis splits below `split`, as their other subtrees
// in order.
template <class P>
void run(const Split<P>& split, std::vector<const Node<P>*>& items) {
  for (const Node<P>* child : {&*split.first, &*split.second}) {
    const auto* inner = child->template as<Split<P>>();
    // Splits of the other axis are kept whole as one item. Horizontal(Horizontal(A, B), C) gives
    // A, B, C, while a vertical split in place of A would stay a single item.
    if (inner != nullptr && inner->axis == split.axis) {
      run(*inner, items);
    } else {
      items.push_back(child);
    }
  }
}

}  // namespace tree_detail

// The arrangement of a tree without sizes, with same-direction splits
// regrouped into one chain.
template <class P>
Node<P> shape_of(const Node<P>& node) {
  if (const auto* split = node.template as<Split<P>>()) {
    std::vector<const Node<P>*> items;
    tree_detail::run(*split, items);
    // A split always yields at least two items, so back() exists. The chain is folded from the
    // right: A, B, C becomes (A, (B, C)), and so does ((A, B), C), which makes equal-looking
    // nestings compare equal.
    Node<P> chain = shape_of(*items.back());
    for (std::size_t i = items.size() - 1; i-- > 0;) {
      // The fixed ratio blanks out the real size, so layouts that differ in split sizes alone get
      // the same shape.
      chain = Node<P>(Split<P>{split->axis, SplitSize::ratio(0.5F), shape_of(*items[i]), std::move(chain)});
    }
    return chain;
  }
  if (const auto* stack = node.template as<Stack<P>>()) {
    Stack<P> shaped;
    // Whether an entry is open counts as arrangement and its height does not.
    for (const auto& entry : stack->entries) shaped.entries.push_back({entry.panel, entry.open, std::nullopt});
    return Node<P>(std::move(shaped));
  }
  if (const auto* dock = node.template as<Dock<P>>()) {
    Dock<P> shaped{dock->side, {}};
    for (const auto& column : dock->columns) {
      // A width of 0 fails validation, so a shape is for comparing and not for use as a layout.
      Column<P> c{{}, 0.0F, column.iconic, std::nullopt};
      for (const auto& group : column.groups) c.groups.push_back({group.panels, group.active, group.minimized, std::nullopt});
      shaped.columns.push_back(std::move(c));
    }
    return Node<P>(std::move(shaped));
  }
  // Tab groups have no sizes and are copied whole, including which tab is active.
  return node;
}

// Windows keep their order, id and minimized state, so those still tell two shapes apart.
// Rectangles become zero, and native and monitor data are not carried over.
template <class P>
Layout<P> shape(const Layout<P>& layout) {
  Layout<P> shaped;
  if (layout.root) shaped.root = shape_of(*layout.root);
  for (const auto& window : layout.floating) {
    Floating<P> w;
    w.id = window.id;
    w.root = shape_of(window.root);
    w.rect = {0, 0, 0, 0};
    w.minimized = window.minimized;
    shaped.floating.push_back(std::move(w));
  }
  return shaped;
}

// ---- New floating windows ----

template <class P>
Floating<P> new_floating(Node<P> root, const Rect& rect) {
  Floating<P> window;
  // Each call takes a new id. The window is returned unattached, and the caller adds it to the
  // layout.
  window.id = fresh_window_id();
  window.root = std::move(root);
  window.rect = rect;
  return window;
}

// The first panel starts as the active one. The list must not be empty, as validation refuses a
// tab group without panels.
template <class P>
Floating<P> single_floating(std::vector<P> panels, const Rect& rect) {
  return new_floating(Node<P>(Tabs<P>{std::move(panels), 0}), rect);
}

}  // namespace davud_kit::docking::model
