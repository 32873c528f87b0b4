/*
 * Works on a copy of the layout and moves it back over the original once everything has succeeded.
 * restore checks the layout, the panel's absence and the numbers in the location, then chooses one
 * way of inserting the panel from what the location records and what still exists. The tree
 * helpers serve that insertion: one splits a whole sibling subtree, one hands the recorded size to
 * the new parent split, one turns a tab group back into a stack entry. The last two recognise the
 * placed panel by its being alone in a tab group.
 */
#pragma once
// Putting a hidden or closed panel back where it was, as closely as the
// layout still allows: its floating window, its dock group or column, its
// side dock, the empty main area, beside the subtree it used to split, or
// plainly next to its anchor. All or nothing.

#include <algorithm>
#include <expected>
#include <unordered_set>
#include <vector>

#include "davud/kit/docking/apply.h"
#include "davud/kit/docking/moves.h"
#include "davud/kit/docking/tree.h"

namespace davud_kit::docking::model {

namespace restore_detail {

// False for a stack, a dock and a group the panel shares, so a panel that joined existing tabs is
// left alone by the helpers that test this.
template <class P>
bool lone_tab(const Node<P>& node, const P& panel) {
  const auto* tabs = node.template as<Tabs<P>>();
  return tabs != nullptr && tabs->panels.size() == 1 && tabs->panels[0] == panel;
}

// Root tree first, then the windows in their order, which decides the winner where a caller stops
// at the first match. The pointers lead into the layout and go stale once its root is replaced or
// its window list changes length.
template <class P>
std::vector<Node<P>*> trees_mut(Layout<P>& layout) {
  std::vector<Node<P>*> trees;
  if (layout.root) trees.push_back(&*layout.root);
  for (auto& window : layout.floating) trees.push_back(&window.root);
  return trees;
}

}  // namespace restore_detail

// Every lone tab group of the panel becomes a one-entry stack.
template <class P>
void restore_stack_kind(Node<P>& tree, const P& panel) {
  std::vector<Node<P>*> pending{&tree};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    if (auto* split = at->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      // Overwriting the node in place leaves the parent split's axis and size alone. Open with no
      // height is a starting value; restore writes the recorded state into the entry afterwards.
      pending.push_back(&*split->first);
    } else if (restore_detail::lone_tab(*at, panel)) {
      *at = Node<P>(Stack<P>{{StackEntry<P>{panel, true, std::nullopt}}});
    }
  }
}

// Gives `size` to the first split with a child that is the panel's lone tab group.
template <class P>
bool restore_parent_size(Node<P>& tree, const P& panel, const SplitSize& size) {
  std::vector<Node<P>*> pending{&tree};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    auto* split = at->template as<Split<P>>();
    if (split == nullptr) continue;
    // Both children are tested before the walk goes deeper, so the split found is the panel's
    // direct parent. A panel that makes up a whole tree has no parent split, and the result is
    // false.
    if (restore_detail::lone_tab(*split->first, panel) || restore_detail::lone_tab(*split->second, panel)) {
      split->size = size;
      return true;
    }
    pending.push_back(&*split->second);
    pending.push_back(&*split->first);
  }
  return false;
}

// Splits the subtree that holds exactly the sibling panels, putting the panel
// on the zone's side.
template <class P>
bool restore_around_subtree(Node<P>& tree, const P& panel, const std::unordered_set<P>& siblings, Zone zone,
                            const SplitSize& size) {
  std::vector<Node<P>*> pending{&tree};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    std::vector<P> members;
    node_members(*at, members);
    // Equal counts plus full membership mean equal sets as long as neither side repeats a panel.
    // For siblings {A, B}, a subtree of A alone fails on the count and one of A and C fails on
    // membership.
    const bool match = members.size() == siblings.size() &&
                       std::all_of(members.begin(), members.end(), [&](const P& p) { return siblings.contains(p); });
    if (match) {
      // The old subtree must be moved out first, because it becomes a child of the split that
      // overwrites its node.
      Node<P> old = std::move(*at);
      Node<P> added(Tabs<P>{{panel}, 0});
      // The size belongs to the split as a whole, so the children must return to their recorded
      // order; swapped, a ratio of 0.3 would describe the wrong child.
      if (new_node_first(zone)) {
        *at = Node<P>(Split<P>{axis_of(zone), size, std::move(added), std::move(old)});
      } else {
        *at = Node<P>(Split<P>{axis_of(zone), size, std::move(old), std::move(added)});
      }
      return true;
    }
    if (auto* split = at->template as<Split<P>>()) {
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    }
  }
  return false;
}

template <class P>
std::expected<void, DockError> restore(Layout<P>& layout, const P& panel, const Location<P>& location) {
  using E = std::expected<void, DockError>;
  using PL = Placement<P>;
  auto fail = [](DockError error) { return E(std::unexpected(error)); };
  // Comes before the duplicate test because contains stops looking at the panel limit, which a
  // valid layout cannot exceed.
  if (auto valid = validate(layout); !valid) return valid;
  if (contains(layout, panel)) return fail(DockError::DuplicatePanel);

  const auto* hint = location.group ? &*location.group : nullptr;
  // Every recorded number is checked up front, even one the chosen branch will not use. A height
  // of 0 passes while a width of 0 is refused.
  const bool numbers_ok =
      (!location.size || tree_detail::size_ok(*location.size)) &&
      (!location.stack || !location.stack->second || tree_detail::height_ok(*location.stack->second)) &&
      (hint == nullptr || ((!hint->height || tree_detail::height_ok(*hint->height)) &&
                           (!hint->column || (tree_detail::extent_ok(hint->column->width) &&
                                              (!hint->column->iconic_width ||
                                               tree_detail::extent_ok(*hint->column->iconic_width))))));
  if (!numbers_ok) return fail(DockError::InvalidGeometry);

  Layout<P> copy = layout;
  if (location.floating && !valid_rect(*location.floating)) return fail(DockError::InvalidGeometry);

  // The panel travels as a dock group of one, which keeps its minimized flag and height; the
  // column values are added below when they were recorded.
  Moving<P> unit = Moving<P>::group(
      Group<P>{{panel}, 0, hint != nullptr && hint->minimized, hint != nullptr ? hint->height : std::nullopt});
  if (hint != nullptr && hint->column) {
    unit.width = hint->column->width;
    unit.iconic = hint->column->iconic;
    unit.iconic_width = hint->column->iconic_width;
  }
  const auto never = no_panel<P>();
  const bool anchor_floats = location.anchor && window_of(copy, *location.anchor).has_value();
  const bool grouped = location.placement.template as<typename PL::Group>() != nullptr ||
                       location.placement.template as<typename PL::Column>() != nullptr;

  // A default-constructed expected<void> holds success, so the branches that edit the copy
  // directly need not assign it.
  E placed;
  // The recorded rectangle is used when there is no anchor or the anchor is no longer in a
  // floating window. If the anchor still floats, the panel goes back next to it and the rectangle
  // is ignored.
  if (location.floating && (!location.anchor || !anchor_floats)) {
    placed = insert_moving(copy, std::move(unit), Target<P>{typename Target<P>::Float{location.floating}}, never);
  } else if (location.anchor && grouped) {
    if (!place(copy, *location.anchor)) return fail(DockError::MissingDestination);
    placed = insert_moving(copy, std::move(unit), Target<P>{typename Target<P>::At{*location.anchor, location.placement}},
                           never);
  } else if (!location.anchor && hint != nullptr && hint->column) {
    // location() leaves a column without an anchor when the panel had its side dock to itself. If
    // that side has a dock again, the panel's column goes in front of the present ones; otherwise
    // a new dock is made.
    const auto path = dock_path(copy, hint->column->side);
    if (!path) {
      placed = insert_moving(copy, std::move(unit), Target<P>{typename Target<P>::NewDock{hint->column->side}}, never);
    } else {
      Node<P>* node = copy.root ? walk_mut(*copy.root, *path) : nullptr;
      auto* dock = node ? node->template as<Dock<P>>() : nullptr;
      if (dock == nullptr) return fail(DockError::MissingDestination);
      dock->columns.insert(dock->columns.begin(), Column<P>{std::move(unit.groups), hint->column->width,
                                                            hint->column->iconic, hint->column->iconic_width});
    }
  } else if (!location.anchor) {
    // With no anchor, window or column recorded, the panel was alone in the main area, so it can
    // return only while that area is empty.
    if (copy.root) return fail(DockError::MissingDestination);
    copy.root = Node<P>(Tabs<P>{{panel}, 0});
  } else {
    const P& anchor = *location.anchor;
    if (!place(copy, anchor)) return fail(DockError::MissingDestination);
    bool done = false;
    const auto* split = location.placement.template as<typename PL::Split>();
    if (split != nullptr && split->zone != Zone::Center && !location.sibling.empty()) {
      if (location.sibling.size() > max_panels) return fail(DockError::LimitExceeded);
      const std::unordered_set<P> siblings(location.sibling.begin(), location.sibling.end());
      // A repeated sibling would upset the count comparison in restore_around_subtree, and an
      // anchor outside the list means the location contradicts itself.
      if (siblings.size() != location.sibling.size() || !siblings.contains(anchor)) {
        return fail(DockError::UnsupportedPlacement);
      }
      const SplitSize size = location.size.value_or(SplitSize::ratio(0.5F));
      for (Node<P>* tree : restore_detail::trees_mut(copy)) {
        if (restore_around_subtree(*tree, panel, siblings, split->zone, size)) {
          done = true;
          break;
        }
      }
    }
    if (!done) {
      PL placement = location.placement;
      // The panel that used to follow may have moved to another group since. Then `before` is
      // dropped and the anchor's group alone decides where the tab goes.
      if (const auto* tab = placement.template as<typename PL::Tab>();
          tab != nullptr && tab->before && !same_group(copy, *tab->before, anchor)) {
        placement = PL{typename PL::Tab{}};
      }
      using A = Action<P>;
      placed = apply_inner(copy, A{typename A::OpenAt{panel, anchor, std::move(placement)}}, never);
      // Reached when the old sibling subtree no longer exists as it was. If the panel joined a
      // group instead of getting its own split, no lone tab group is found and no size changes.
      if (placed && location.size) {
        for (Node<P>* tree : restore_detail::trees_mut(copy)) {
          if (restore_parent_size(*tree, panel, *location.size)) break;
        }
      }
    }
  }
  if (!placed) return placed;

  if (location.stack) {
    for (Node<P>* tree : restore_detail::trees_mut(copy)) {
      // Must run before the lookup below, which finds stack entries and not tabs. A panel that
      // joined an existing stack needs no conversion and just gets its recorded state.
      restore_stack_kind(*tree, panel);
      if (StackEntry<P>* entry = stack_entry_mut(*tree, panel)) {
        entry->open = location.stack->first;
        entry->height = location.stack->second;
      }
    }
  }
  // The insertion itself can break a limit, for example by adding a split to a tree already at the
  // greatest depth, so the copy is checked again before it replaces the layout.
  if (auto valid = validate(copy); !valid) return valid;
  layout = std::move(copy);
  return {};
}

}  // namespace davud_kit::docking::model
