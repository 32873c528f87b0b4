/*
 * Finds a panel in a layout and turns the result back into nodes, columns, groups and lists of
 * panels. A search through place() yields a Place of tree paths and indices, which node_of,
 * column, group and index_in resolve against a layout passed in again. The const lookups do the
 * checking, and their _mut twins only cast the result. members ties both halves together: it
 * locates a panel, then collects the panels of the requested unit. The pointers handed out point
 * into the layout and own nothing.
 */
#pragma once
// Where a panel lies (Place) and which panels move or close with it
// (UnitKind, members). A Place is a snapshot: every lookup re-walks its path
// and indices and answers "none" on any misfit.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "davud/kit/docking/model.h"

namespace davud_kit::docking::dock_model {

// Lookups check that the path and indices fit, not that the same panel is still there. After the
// layout changes, an old Place can resolve to a different leaf, so take a new one or confirm the
// panel with index_in. A default-constructed Place is a Root with an empty path, which means the
// root node itself.
struct Place {
  struct Root {
    model::TreePath path;
    friend bool operator==(const Root&, const Root&) = default;
  };
  // The path leads from the layout's main root to a Dock leaf. The group index counts within its
  // column, not across the dock.
  struct Dock {
    model::TreePath path;
    std::size_t column = 0;
    std::size_t group = 0;
    friend bool operator==(const Dock&, const Dock&) = default;
  };
  // The path starts at the root of the floating window with this index, not at the layout's main
  // root.
  struct Window {
    std::size_t window = 0;
    model::TreePath path;
    friend bool operator==(const Window&, const Window&) = default;
  };
  std::variant<Root, Dock, Window> value;

  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }
  friend bool operator==(const Place&, const Place&) = default;
};

enum class UnitKind : std::uint8_t {
  Group,   // tab group, stack entry or dock group
  Column,  // dock column
  Window,  // floating window
};

}  // namespace davud_kit::docking::dock_model

namespace davud_kit::docking::model {

using dock_model::Place;
using dock_model::UnitKind;

// The node at `path`, or none when a node on the way is not a Split.
template <class P>
const Node<P>* walk(const Node<P>& root, const TreePath& path) {
  // An empty path returns the root. The path {true, false} takes the root's second child, then
  // that child's first. The node reached is not checked, so it may itself be a Split.
  const Node<P>* node = &root;
  for (bool second : path) {
    const auto* split = node->template as<Split<P>>();
    if (split == nullptr) return nullptr;
    node = second ? &*split->second : &*split->first;
  }
  return node;
}

// The cast back from const is well defined because the caller passed a mutable root.
template <class P>
Node<P>* walk_mut(Node<P>& root, const TreePath& path) {
  return const_cast<Node<P>*>(walk(static_cast<const Node<P>&>(root), path));
}

// Answers for Tabs and Stack only. A Dock node gives false, which is why place() searches docks
// itself.
template <class P>
bool leaf_holds(const Node<P>& node, const P& panel) {
  if (const auto* tabs = node.template as<Tabs<P>>()) {
    return std::find(tabs->panels.begin(), tabs->panels.end(), panel) != tabs->panels.end();
  }
  if (const auto* stack = node.template as<Stack<P>>()) {
    return std::any_of(stack->entries.begin(), stack->entries.end(), [&](const auto& e) { return e.panel == panel; });
  }
  return false;
}

template <class P>
std::optional<Place> place(const Layout<P>& layout, const P& panel) {
  // Floating windows are searched before the main tree, so a panel present in both is reported as
  // a Window place, in the lowest-numbered window that holds it.
  for (std::size_t w = 0; w < layout.floating.size(); ++w) {
    for (auto& leaf : leaves(layout.floating[w].root)) {
      // Moving the path out of the leaf is fine here because the function returns at once and the
      // list of leaves is dropped.
      if (leaf_holds(*leaf.node, panel)) return Place{Place::Window{w, std::move(leaf.path)}};
    }
  }
  if (!layout.root) return std::nullopt;
  for (auto& leaf : leaves(*layout.root)) {
    if (const auto* dock = leaf.node->template as<Dock<P>>()) {
      for (std::size_t c = 0; c < dock->columns.size(); ++c) {
        const auto& groups = dock->columns[c].groups;
        for (std::size_t g = 0; g < groups.size(); ++g) {
          if (std::find(groups[g].panels.begin(), groups[g].panels.end(), panel) != groups[g].panels.end()) {
            // With groups {A, B} and {C} in column 0, panel C gives column 0, group 1; its
            // position inside the group is left to index_in.
            return Place{Place::Dock{std::move(leaf.path), c, g}};
          }
        }
      }
    } else if (leaf_holds(*leaf.node, panel)) {
      return Place{Place::Root{std::move(leaf.path)}};
    }
  }
  return std::nullopt;
}

// The leaf of a Root or Window place; none for a Dock place.
template <class P>
const Node<P>* node_of(const Layout<P>& layout, const Place& at) {
  if (const auto* root = at.as<Place::Root>()) {
    return layout.root ? walk(*layout.root, root->path) : nullptr;
  }
  if (const auto* window = at.as<Place::Window>()) {
    if (window->window >= layout.floating.size()) return nullptr;
    return walk(layout.floating[window->window].root, window->path);
  }
  return nullptr;
}

template <class P>
Node<P>* node_of_mut(Layout<P>& layout, const Place& at) {
  return const_cast<Node<P>*>(node_of(static_cast<const Layout<P>&>(layout), at));
}

template <class P>
const Column<P>* column(const Layout<P>& layout, const Place& at) {
  const auto* dock_place = at.as<Place::Dock>();
  if (dock_place == nullptr || !layout.root) return nullptr;
  const Node<P>* node = walk(*layout.root, dock_place->path);
  const auto* dock = node ? node->template as<Dock<P>>() : nullptr;
  if (dock == nullptr || dock_place->column >= dock->columns.size()) return nullptr;
  return &dock->columns[dock_place->column];
}

template <class P>
Column<P>* column_mut(Layout<P>& layout, const Place& at) {
  return const_cast<Column<P>*>(column(static_cast<const Layout<P>&>(layout), at));
}

template <class P>
const Group<P>* group(const Layout<P>& layout, const Place& at) {
  const Column<P>* col = column(layout, at);
  const auto* dock_place = at.as<Place::Dock>();
  // The null test must come first: a non-null column proves that the place is a Dock, so
  // dock_place can be dereferenced after it.
  if (col == nullptr || dock_place->group >= col->groups.size()) return nullptr;
  return &col->groups[dock_place->group];
}

template <class P>
Group<P>* group_mut(Layout<P>& layout, const Place& at) {
  return const_cast<Group<P>*>(group(static_cast<const Layout<P>&>(layout), at));
}

// The panel's position in the leaf or dock group of the place.
template <class P>
std::optional<std::size_t> index_in(const Layout<P>& layout, const Place& at, const P& panel) {
  auto position = [&](const auto& list, auto panel_of) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (panel_of(list[i]) == panel) return i;
    }
    return std::nullopt;
  };
  // node_of gives none for a Dock place, so docks are resolved through group() instead. The index
  // counts within that one group, not the whole column.
  if (at.as<Place::Dock>() != nullptr) {
    const Group<P>* g = group(layout, at);
    if (g == nullptr) return std::nullopt;
    return position(g->panels, [](const P& p) { return p; });
  }
  const Node<P>* node = node_of(layout, at);
  if (node == nullptr) return std::nullopt;
  if (const auto* tabs = node->template as<Tabs<P>>()) return position(tabs->panels, [](const P& p) { return p; });
  if (const auto* stack = node->template as<Stack<P>>()) {
    return position(stack->entries, [](const StackEntry<P>& e) { return e.panel; });
  }
  return std::nullopt;
}

// The panels that move or close with `panel` as one unit of `kind`.
template <class P>
std::expected<std::vector<P>, DockError> members(const Layout<P>& layout, const P& panel, UnitKind kind) {
  // MissingSource means the panel was not found or its place did not resolve; UnsupportedPlacement
  // means it was found, but not in a dock column or floating window as the kind requires.
  const std::optional<Place> at = place(layout, panel);
  if (!at) return std::unexpected(DockError::MissingSource);
  switch (kind) {
    case UnitKind::Group: {
      if (at->as<Place::Dock>() != nullptr) {
        const Group<P>* g = group(layout, *at);
        if (g == nullptr) return std::unexpected(DockError::MissingSource);
        return g->panels;
      }
      const Node<P>* node = node_of(layout, *at);
      if (node == nullptr) return std::unexpected(DockError::MissingSource);
      if (const auto* tabs = node->template as<Tabs<P>>()) return tabs->panels;
      // A stack entry is a unit of its own, so the other entries of the stack stay behind, whereas
      // tabs go together.
      if (node->template is<Stack<P>>()) return std::vector<P>{panel};
      return std::unexpected(DockError::MissingSource);
    }
    case UnitKind::Column: {
      if (at->as<Place::Dock>() == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
      const Column<P>* col = column(layout, *at);
      if (col == nullptr) return std::unexpected(DockError::MissingSource);
      std::vector<P> panels;
      // Groups are joined in column order, each keeping its panel order: {A, B} and {C} give A, B,
      // C.
      for (const auto& g : col->groups) panels.insert(panels.end(), g.panels.begin(), g.panels.end());
      return panels;
    }
    case UnitKind::Window: {
      const auto* window = at->as<Place::Window>();
      if (window == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
      if (window->window >= layout.floating.size()) return std::unexpected(DockError::MissingSource);
      return tree_panels(layout.floating[window->window].root);
    }
  }
  // Reached only when kind holds a value outside the enumerators, since each case above returns.
  return std::unexpected(DockError::MissingSource);
}

}  // namespace davud_kit::docking::model
