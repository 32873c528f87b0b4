/*
 * Turns one action into an edited layout and the list of panels it closed. Both entries, apply and
 * apply_with_permissions, run apply_steps with their own predicates and check. There an Open
 * without an anchor may first become an OpenAt, the affected panels are read from the unedited
 * layout, the check runs, and apply_inner then dispatches on the action type and edits a copy.
 * Panels are found by comparing values, and indexes and pointers into a layout last only until the
 * next removal or insertion. So whatever is needed from the old arrangement has to be read before
 * take or take_unit runs.
 */
#pragma once
// Applying actions to a layout, all or nothing: validate, work on a copy,
// validate the copy, and only then replace the layout. `apply_inner` is the
// edit itself and may leave its copy half changed on failure.

#include <algorithm>
#include <expected>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "davud/kit/docking/action.h"
#include "davud/kit/docking/moves.h"
#include "davud/kit/docking/tree.h"

namespace davud_kit::docking::model {

// What a panel allows, in this order.
struct Permissions {
  bool movable = true;        // may be moved
  bool floatable = true;      // may float or go into a floating window
  bool closable = true;       // may be closed
  bool accepts_tabs = true;   // may anchor a Tab placement or a Center split
  bool accepts_splits = true; // may anchor a side split, a sized split, and a Group while floating
  friend bool operator==(const Permissions&, const Permissions&) = default;
};

// Called many times for one action, often for the same panel, so it has to answer the same way
// each time. An empty function throws as soon as it is called.
template <class P>
using PermissionFunction = std::function<Permissions(const P&)>;

// On success the panels that were closed, an empty list when the action closes none.
template <class P>
using Closed = std::expected<std::vector<P>, DockError>;

// Whether a panel may be put at `placement` next to an anchor with these
// permissions.
template <class P>
bool placement_allowed(const Placement<P>& placement, const Permissions& anchor, bool anchor_floats) {
  using PL = Placement<P>;
  if (placement.template as<typename PL::Tab>() != nullptr) return anchor.accepts_tabs;
  if (const auto* split = placement.template as<typename PL::Split>()) {
    // Center is judged like a Tab. An anchor with accepts_tabs false and accepts_splits true takes
    // a split at Right but refuses one at Center.
    return split->zone == Zone::Center ? anchor.accepts_tabs : anchor.accepts_splits;
  }
  if (placement.template as<typename PL::SplitSized>() != nullptr) return anchor.accepts_splits;
  // A docked anchor takes a Group whatever its flags say; accepts_splits counts only while it
  // floats.
  if (placement.template as<typename PL::Group>() != nullptr) return !anchor_floats || anchor.accepts_splits;
  // The placements left, Edge among them, do not depend on the anchor's permissions. The Edge that
  // choose_open_anchor falls back to therefore passes even next to an anchor that refuses tabs and
  // splits.
  return true;
}

// Makes the panel the visible one of the first leaf holding it.
template <class P>
bool activate(Node<P>& tree, const P& panel) {
  // An explicit stack replaces recursion. Only Split, Tabs and Stack nodes are handled; a Dock
  // node is passed over, because apply_inner activates docked panels through their group before it
  // gets here.
  std::vector<Node<P>*> pending{&tree};
  while (!pending.empty()) {
    Node<P>* at = pending.back();
    pending.pop_back();
    if (auto* split = at->template as<Split<P>>()) {
      // The second child is pushed before the first so that the first is popped next. This gives
      // the first-to-second order on which "first leaf" depends.
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (auto* tabs = at->template as<Tabs<P>>()) {
      const auto it = std::find(tabs->panels.begin(), tabs->panels.end(), panel);
      if (it != tabs->panels.end()) {
        // The position found is the new active index: for panels {a, b, c} and panel c it is 2.
        tabs->active = static_cast<std::uint64_t>(it - tabs->panels.begin());
        return true;
      }
    } else if (auto* stack = at->template as<Stack<P>>()) {
      for (auto& entry : stack->entries) {
        if (entry.panel == panel) {
          // Opening one entry leaves the other entries of the stack as they are.
          entry.open = true;
          return true;
        }
      }
    }
  }
  return false;
}

// Removes one panel from wherever it is; the removed entry, or none.
template <class P>
std::optional<StackEntry<P>> take(Layout<P>& layout, const P& panel) {
  std::optional<StackEntry<P>> removed;
  if (layout.root) {
    // remove_node consumes the tree and returns what is left of it, so the root is moved out and
    // then assigned from the result. If nothing is left, layout.root becomes empty.
    std::optional<Node<P>> root = std::move(layout.root);
    layout.root = remove_node(std::move(*root), panel, removed);
  }
  // A hit in the dock ends the search; floating windows are looked at only when the dock did not
  // hold the panel.
  if (removed) return removed;
  for (std::size_t w = 0; w < layout.floating.size(); ++w) {
    const auto members = tree_panels(layout.floating[w].root);
    // Membership is tested first so that only the tree that holds the panel is consumed.
    if (std::find(members.begin(), members.end(), panel) == members.end()) continue;
    std::optional<Node<P>> left = remove_node(std::move(layout.floating[w].root), panel, removed);
    if (left) {
      layout.floating[w].root = std::move(*left);
    } else {
      // A window that lost its last panel is erased, which moves later windows down by one. Taking
      // the only panel of window 0 turns window 2 into window 1, so an index from window_of must
      // not be used after take.
      layout.floating.erase(layout.floating.begin() + static_cast<std::ptrdiff_t>(w));
    }
    break;
  }
  return removed;
}

// The first floating window whose panels include `panel`.
template <class P>
std::optional<std::size_t> window_of(const Layout<P>& layout, const P& panel) {
  // The result is an index into layout.floating, valid until a window is added or removed.
  for (std::size_t w = 0; w < layout.floating.size(); ++w) {
    if (contains(layout.floating[w], panel)) return w;
  }
  return std::nullopt;
}

// The panels an action would close.
template <class P>
Closed<P> closed_by(const Layout<P>& layout, const Action<P>& action) {
  using A = Action<P>;
  // The panel is reported without looking it up. If it is not in the layout, take fails later in
  // apply_inner with MissingSource and this list is never returned.
  if (const auto* close = action.template as<typename A::Close>()) return std::vector<P>{close->panel};
  if (const auto* group = action.template as<typename A::CloseGroup>()) {
    return members(layout, group->panel, UnitKind::Group);
  }
  if (const auto* window = action.template as<typename A::CloseWindow>()) {
    return members(layout, window->panel, UnitKind::Window);
  }
  if (const auto* others = action.template as<typename A::CloseOthers>()) {
    auto group = members(layout, others->panel, UnitKind::Group);
    if (!group) return group;
    // The named panel stays open, so it is no part of the result: in a group {a, b, c},
    // CloseOthers for b gives {a, c}. For a panel alone in its group the list is empty, which is
    // still a success.
    std::erase(*group, others->panel);
    return group;
  }
  return std::vector<P>{};
}

namespace apply_detail {

// These forward to the checks of tree_detail, so sizes taken from an action are held to the same
// limits as there.
inline bool size_ok(const SplitSize& size) { return tree_detail::size_ok(size); }
inline bool height_ok(float value) { return tree_detail::height_ok(value); }
inline bool extent_ok(float value) { return tree_detail::extent_ok(value); }

// Expects a size that has already passed size_ok, which both callers test. A null tree, a path
// that leads nowhere and a path that ends at something other than a split all give
// MissingDestination.
template <class P>
std::expected<void, DockError> resize_split(Node<P>* tree, const TreePath& path, const SplitSize& size) {
  if (tree == nullptr) return std::unexpected(DockError::MissingDestination);
  Node<P>* node = walk_mut(*tree, path);
  auto* split = node ? node->template as<Split<P>>() : nullptr;
  if (split == nullptr) return std::unexpected(DockError::MissingDestination);
  split->size = size;
  return {};
}

// Searches the dock first, then the windows in order. The pointer refers into the layout and is
// null when no stack holds the panel. Callers choose the error for that: SetStackOpen answers
// MissingSource, SetMinimized and ResizeGroup answer UnsupportedPlacement.
template <class P>
StackEntry<P>* any_stack_entry(Layout<P>& layout, const P& panel) {
  if (layout.root) {
    if (auto* entry = stack_entry_mut(*layout.root, panel)) return entry;
  }
  for (auto& window : layout.floating) {
    if (auto* entry = stack_entry_mut(window.root, panel)) return entry;
  }
  return nullptr;
}

// The dock column of the panel's place: MissingSource without a place,
// UnsupportedPlacement outside a dock column.
template <class P>
std::expected<Column<P>*, DockError> dock_column(Layout<P>& layout, const P& panel) {
  const auto at = place(layout, panel);
  if (!at) return std::unexpected(DockError::MissingSource);
  Column<P>* col = column_mut(layout, *at);
  if (col == nullptr) return std::unexpected(DockError::UnsupportedPlacement);
  return col;
}

}  // namespace apply_detail

// The edit itself, on a layout the caller is prepared to throw away.
template <class P>
std::expected<void, DockError> apply_inner(Layout<P>& layout, Action<P> action, const PanelPredicate<P>& predicate) {
  using A = Action<P>;
  using PL = Placement<P>;
  using E = std::expected<void, DockError>;
  auto fail = [](DockError error) { return E(std::unexpected(error)); };

  // The branches are chosen at compile time by the action's type. Most test their geometry and
  // look up what they need before they change anything, and the last branch makes an unhandled
  // action type a compile error.
  return std::visit(
      [&](auto& act) -> E {
        using V = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<V, typename A::Move>) {
          // The anchor has to remain in place while the panel is out, so a panel cannot be its own
          // anchor.
          if (act.panel == act.anchor) return fail(DockError::UnsupportedPlacement);
          if (!place(layout, act.anchor)) return fail(DockError::MissingDestination);
          if (const auto* tab = act.placement.template as<typename PL::Tab>(); tab != nullptr && tab->before) {
            // Putting a panel before itself is no change if it already shares the anchor's group:
            // in {a, b, c}, moving b to anchor a before b leaves the order alone. In another group
            // the request has no meaning and is refused. This has to be settled before take, while
            // the panel still has a group.
            if (*tab->before == act.panel) {
              if (same_group(layout, act.panel, act.anchor)) return E{};
              return fail(DockError::UnsupportedPlacement);
            }
            if (!same_group(layout, *tab->before, act.anchor)) return fail(DockError::MissingDestination);
          }
          auto entry = take(layout, act.panel);
          if (!entry) return fail(DockError::MissingSource);
          // The anchor is passed as a panel, not as a place looked up earlier, because take may
          // have erased a window or reshaped the tree. The entry brings its open state and height
          // along.
          return insert(layout, std::move(*entry), act.anchor, act.placement, predicate);
        } else if constexpr (std::is_same_v<V, typename A::Float>) {
          if (!valid_rect(act.rect)) return fail(DockError::InvalidGeometry);
          // The window, its panel count and its id are read before take, which may erase that
          // window.
          const auto source = window_of(layout, act.panel);
          const bool alone = source && tree_panels(layout.floating[*source].root).size() == 1;
          const std::optional<std::uint64_t> old_id = source ? std::optional(layout.floating[*source].id) : std::nullopt;
          if (!take(layout, act.panel)) return fail(DockError::MissingSource);
          Floating<P> window = single_floating<P>({act.panel}, act.rect);
          // A panel that was alone in its window keeps the window's id, so floating it again does
          // not look like a new window. Only the id is carried over; the rest is what
          // single_floating sets up. The window also moves to the end of the list.
          if (alone) window.id = *old_id;
          layout.floating.push_back(std::move(window));
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::Close>) {
          if (!take(layout, act.panel)) return fail(DockError::MissingSource);
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::Activate>) {
          const auto at = place(layout, act.panel);
          if (!at) return fail(DockError::MissingSource);
          // For a docked panel the group holds the active index, and a minimized group is restored
          // so that the panel shows. The column's iconic flag is not touched.
          if (at->template as<Place::Dock>() != nullptr) {
            Group<P>* g = group_mut(layout, *at);
            const auto index = index_in(layout, *at, act.panel);
            if (g == nullptr || !index) return fail(DockError::MissingSource);
            g->active = *index;
            g->minimized = false;
            return E{};
          }
          // Restoring the window does not finish the job: the code goes on to the tree search
          // below, which makes the panel the visible one of its leaf.
          if (const auto* window = at->template as<Place::Window>(); window && window->window < layout.floating.size()) {
            layout.floating[window->window].minimized = false;
          }
          if (layout.root && activate(*layout.root, act.panel)) return E{};
          for (auto& window : layout.floating) {
            if (activate(window.root, act.panel)) return E{};
          }
          return fail(DockError::MissingSource);
        } else if constexpr (std::is_same_v<V, typename A::Open>) {
          // Opening a panel that is already present only activates it where it is, and a given
          // anchor has no effect.
          if (contains(layout, act.panel)) return apply_inner(layout, A{typename A::Activate{act.panel}}, predicate);
          if (act.anchor) {
            return insert(layout, StackEntry<P>{act.panel, true, std::nullopt}, *act.anchor, PL{typename PL::Tab{}},
                          predicate);
          }
          // An Open without an anchor can only start an empty dock here. When the dock has a root,
          // apply_steps has already rewritten such an action to an OpenAt.
          if (layout.root) return fail(DockError::MissingDestination);
          layout.root = Node<P>(Tabs<P>{{act.panel}, 0});
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::OpenAt>) {
          if (contains(layout, act.panel)) {
            // For a present panel this is a full Move with all its rules, such as refusing the
            // panel as its own anchor.
            return apply_inner(layout, A{typename A::Move{act.panel, act.anchor, act.placement}}, predicate);
          }
          if (const auto* tab = act.placement.template as<typename PL::Tab>(); tab != nullptr && tab->before) {
            if (!same_group(layout, *tab->before, act.anchor)) return fail(DockError::MissingDestination);
          }
          return insert(layout, StackEntry<P>{act.panel, true, std::nullopt}, act.anchor, act.placement, predicate);
        } else if constexpr (std::is_same_v<V, typename A::MoveFloating>) {
          if (!valid_rect(act.rect)) return fail(DockError::InvalidGeometry);
          const auto w = window_of(layout, act.panel);
          if (!w) return fail(DockError::MissingSource);
          // The panel only names the window; the rectangle applies to the whole window with all
          // its panels.
          layout.floating[*w].rect = act.rect;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::ResizeSplit>) {
          // The path comes from the action, so its length is limited before the tree is walked.
          if (act.path.size() >= max_depth) return fail(DockError::LimitExceeded);
          if (!apply_detail::size_ok(act.size)) return fail(DockError::InvalidGeometry);
          return apply_detail::resize_split(layout.root ? &*layout.root : nullptr, act.path, act.size);
        } else if constexpr (std::is_same_v<V, typename A::ResizeWindowSplit>) {
          if (act.path.size() >= max_depth) return fail(DockError::LimitExceeded);
          if (!apply_detail::size_ok(act.size)) return fail(DockError::InvalidGeometry);
          const auto w = window_of(layout, act.panel);
          if (!w) return fail(DockError::MissingSource);
          // The path counts from the root of the window that holds the panel, not from the dock's
          // root.
          return apply_detail::resize_split(&layout.floating[*w].root, act.path, act.size);
        } else if constexpr (std::is_same_v<V, typename A::SetStackOpen>) {
          auto* entry = apply_detail::any_stack_entry(layout, act.panel);
          if (entry == nullptr) return fail(DockError::MissingSource);
          entry->open = act.open;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::ResizeStack>) {
          if (act.height && !apply_detail::height_ok(*act.height)) return fail(DockError::InvalidGeometry);
          auto* entry = apply_detail::any_stack_entry(layout, act.panel);
          if (entry == nullptr) return fail(DockError::MissingSource);
          // An empty height is stored as such and clears an earlier one; only a given height is
          // checked.
          entry->height = act.height;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::MoveGroup> || std::is_same_v<V, typename A::MoveColumn> ||
                             std::is_same_v<V, typename A::MoveWindow>) {
          const UnitKind kind = std::is_same_v<V, typename A::MoveGroup>    ? UnitKind::Group
                                : std::is_same_v<V, typename A::MoveColumn> ? UnitKind::Column
                                                                            : UnitKind::Window;
          if (const auto* at = act.to.template as<typename Target<P>::At>()) {
            auto unit_panels = members(layout, act.panel, kind);
            if (!unit_panels) return fail(unit_panels.error());
            // Dropping a unit next to one of its own panels succeeds without a change. This has to
            // come before take_unit, which would remove the anchor together with the unit.
            if (std::find(unit_panels->begin(), unit_panels->end(), at->anchor) != unit_panels->end()) return E{};
          }
          auto unit = take_unit(layout, act.panel, kind);
          if (!unit) return fail(unit.error());
          return insert_moving(layout, std::move(*unit), act.to, predicate);
        } else if constexpr (std::is_same_v<V, typename A::CloseGroup> || std::is_same_v<V, typename A::CloseWindow>) {
          const UnitKind kind = std::is_same_v<V, typename A::CloseGroup> ? UnitKind::Group : UnitKind::Window;
          // The removed unit is dropped. The caller gets its list of closed panels from closed_by,
          // which ran before the edit.
          auto unit = take_unit(layout, act.panel, kind);
          if (!unit) return fail(unit.error());
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::CloseOthers>) {
          auto group = members(layout, act.panel, UnitKind::Group);
          if (!group) return fail(group.error());
          // The list is a separate copy, so take may reshape the layout while the loop runs.
          for (const P& other : *group) {
            if (other == act.panel) continue;
            if (!take(layout, other)) return fail(DockError::MissingSource);
          }
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::SetMinimized>) {
          const auto at = place(layout, act.panel);
          if (!at) return fail(DockError::MissingSource);
          // Minimizing acts on whatever holds the panel: the dock group, else the whole floating
          // window, else the panel's own stack entry, where minimized is stored as not open.
          if (at->template as<Place::Dock>() != nullptr) {
            Group<P>* g = group_mut(layout, *at);
            if (g == nullptr) return fail(DockError::MissingSource);
            g->minimized = act.minimized;
            return E{};
          }
          if (const auto* window = at->template as<Place::Window>()) {
            if (window->window >= layout.floating.size()) return fail(DockError::MissingSource);
            layout.floating[window->window].minimized = act.minimized;
            return E{};
          }
          auto* entry = apply_detail::any_stack_entry(layout, act.panel);
          if (entry == nullptr) return fail(DockError::UnsupportedPlacement);
          entry->open = !act.minimized;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::SetIconic>) {
          auto col = apply_detail::dock_column(layout, act.panel);
          if (!col) return fail(col.error());
          (*col)->iconic = act.iconic;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::ResizeColumn>) {
          if (!apply_detail::extent_ok(act.width)) return fail(DockError::InvalidGeometry);
          auto col = column_of(layout, act.panel);
          if (!col) return fail(col.error());
          (*col)->width = act.width;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::ResizeGroup>) {
          if (act.height && !apply_detail::height_ok(*act.height)) return fail(DockError::InvalidGeometry);
          const auto at = place(layout, act.panel);
          if (!at) return fail(DockError::MissingSource);
          // A dock group takes the height if there is one, otherwise the panel's stack entry does.
          // A panel in neither has no height to set.
          if (Group<P>* g = group_mut(layout, *at)) {
            g->height = act.height;
            return E{};
          }
          auto* entry = apply_detail::any_stack_entry(layout, act.panel);
          if (entry == nullptr) return fail(DockError::UnsupportedPlacement);
          entry->height = act.height;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::ResizeIconic>) {
          if (act.width && !apply_detail::extent_ok(*act.width)) return fail(DockError::InvalidGeometry);
          auto col = apply_detail::dock_column(layout, act.panel);
          if (!col) return fail(col.error());
          (*col)->iconic_width = act.width;
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::SetNative>) {
          if (act.rect && !valid_rect(*act.rect)) return fail(DockError::InvalidGeometry);
          const auto w = window_of(layout, act.panel);
          if (!w) return fail(DockError::UnsupportedPlacement);
          Floating<P>& window = layout.floating[*w];
          window.native = act.rect;
          // Without a native rectangle the monitor data is dropped too, so that it does not
          // outlive the rectangle. Setting a rectangle leaves the monitor data as it was.
          if (!act.rect) {
            window.monitor.reset();
            window.monitor_size.reset();
          }
          return E{};
        } else if constexpr (std::is_same_v<V, typename A::SetMonitor>) {
          // The finite test is needed beside the sign test because infinity is greater than 0.
          if (act.monitor && (!valid_rect(act.monitor->rect) || !std::isfinite(act.monitor->scale) ||
                              !(act.monitor->scale > 0.0F))) {
            return fail(DockError::InvalidGeometry);
          }
          if (act.monitor_size &&
              (!apply_detail::extent_ok((*act.monitor_size)[0]) || !apply_detail::extent_ok((*act.monitor_size)[1]))) {
            return fail(DockError::InvalidGeometry);
          }
          const auto w = window_of(layout, act.panel);
          if (!w) return fail(DockError::UnsupportedPlacement);
          // Both values are replaced, so leaving one out of the action clears it.
          layout.floating[*w].monitor = act.monitor;
          layout.floating[*w].monitor_size = act.monitor_size;
          return E{};
        } else {
          // A new action type without a branch of its own stops the build here instead of being
          // treated as a MovePanel.
          static_assert(std::is_same_v<V, typename A::MovePanel>);
          if (const auto* at = act.to.template as<typename Target<P>::At>()) {
            // A move to an anchor follows the rules of Move, so naming the panel itself as anchor
            // fails with UnsupportedPlacement, where MoveGroup would succeed without a change.
            return apply_inner(layout, A{typename A::Move{act.panel, at->anchor, at->placement}}, predicate);
          }
          if (!take(layout, act.panel)) return fail(DockError::MissingSource);
          // For the other targets the panel is wrapped in a new group of one, the form
          // insert_moving takes. Its earlier stack state and height are not carried over.
          return insert_moving(layout, Moving<P>::group(Group<P>{{act.panel}, 0, false, std::nullopt}), act.to,
                               predicate);
        }
      },
      action.value);
}

namespace apply_detail {

// The visible dock group a panel lies in: its column not iconic, the group
// not minimized; `side` narrows it to one dock.
template <class P>
bool in_visible_group(const Layout<P>& layout, const Place& at, std::optional<Side> side) {
  const auto* dock_place = at.as<Place::Dock>();
  if (dock_place == nullptr || !layout.root) return false;
  const Node<P>* node = walk(*layout.root, dock_place->path);
  const auto* dock = node ? node->template as<Dock<P>>() : nullptr;
  // Without a side, a dock on any side passes.
  if (dock == nullptr || (side && dock->side != *side)) return false;
  const Column<P>* col = column(layout, at);
  const Group<P>* g = group(layout, at);
  return col != nullptr && g != nullptr && !col->iconic && !g->minimized;
}

// Rewrites an Open without anchor into an OpenAt at a chosen place. `allowed`
// filters the dock-group candidates; `fallback` the edge candidates.
template <class P>
std::expected<Action<P>, DockError> choose_open_anchor(const Layout<P>& layout, Action<P> action,
                                                       const PanelPredicate<P>& allowed,
                                                       const PanelPredicate<P>& fallback) {
  using A = Action<P>;
  using PL = Placement<P>;
  const auto* open = action.template as<typename A::Open>();
  // Everything except an Open that needs a place goes through unchanged: other actions, a given
  // anchor, an empty dock, and a panel that is already present and will just be activated.
  if (open == nullptr || open->anchor || !layout.root || contains(layout, open->panel)) return action;
  std::vector<std::pair<P, Place>> candidates;
  for (const P& panel : panels(layout)) {
    auto at = place(layout, panel);
    // Panels placed in a floating window are no candidates, so a panel opened without an anchor
    // goes to the dock.
    if (at && at->template as<Place::Window>() == nullptr) candidates.emplace_back(panel, std::move(*at));
  }
  // Two passes: groups at Side::End first, then groups on any side. If a is docked elsewhere and b
  // at End, b is chosen even when a comes first among the candidates.
  for (const std::optional<Side> side : {std::optional<Side>(Side::End), std::optional<Side>()}) {
    for (const auto& [panel, at] : candidates) {
      if (in_visible_group(layout, at, side) && allowed(panel)) {
        return A{typename A::OpenAt{open->panel, panel, PL{typename PL::Tab{}}}};
      }
    }
  }
  if (candidates.empty()) return std::unexpected(DockError::MissingDestination);
  // The first candidate stands in when fallback accepts none, so an anchor is found whenever there
  // are candidates.
  const P* edge = &candidates.front().first;
  for (const auto& [panel, at] : candidates) {
    if (fallback(panel)) {
      edge = &panel;
      break;
    }
  }
  return A{typename A::OpenAt{open->panel, *edge, PL{typename PL::Edge{Zone::Right}}}};
}

// Tells which unit has to be collected before the check. The panel and kind written here count
// only when the result is true; SetNative fills them in even when it answers false.
template <class P>
bool unit_kind_of(const Action<P>& action, P& panel, UnitKind& kind) {
  using A = Action<P>;
  bool found = true;
  std::visit(
      [&](const auto& act) {
        using V = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<V, typename A::MoveGroup> || std::is_same_v<V, typename A::CloseGroup> ||
                      std::is_same_v<V, typename A::CloseOthers>) {
          panel = act.panel;
          kind = UnitKind::Group;
        } else if constexpr (std::is_same_v<V, typename A::MoveColumn>) {
          panel = act.panel;
          kind = UnitKind::Column;
        } else if constexpr (std::is_same_v<V, typename A::MoveWindow> || std::is_same_v<V, typename A::CloseWindow>) {
          panel = act.panel;
          kind = UnitKind::Window;
        } else if constexpr (std::is_same_v<V, typename A::SetNative>) {
          panel = act.panel;
          kind = UnitKind::Window;
          // Only giving a window a native rectangle concerns all its panels; taking it away needs
          // no unit.
          found = act.rect.has_value();
        } else {
          found = false;
        }
      },
      action.value);
  return found;
}

// The shared steps of both apply entries, with a check run before the copy.
template <class P, class Check>
Closed<P> apply_steps(Layout<P>& layout, Action<P> action, const PanelPredicate<P>& allowed,
                      const PanelPredicate<P>& fallback, const PanelPredicate<P>& predicate, Check&& check) {
  // The later steps look up places and members, so they start from a layout known to be valid.
  if (auto valid = validate(layout); !valid) return std::unexpected(valid.error());
  auto chosen = choose_open_anchor(layout, std::move(action), allowed, fallback);
  if (!chosen) return std::unexpected(chosen.error());
  // This makes a default constructor a requirement on the panel type.
  P unit_panel{};
  UnitKind kind = UnitKind::Group;
  std::vector<P> unit;
  if (unit_kind_of(*chosen, unit_panel, kind)) {
    auto found = members(layout, unit_panel, kind);
    if (!found) return std::unexpected(found.error());
    unit = std::move(*found);
  }
  // Has to be read before the edit, since afterwards the closed panels can no longer be found.
  auto closed = closed_by(layout, *chosen);
  if (!closed) return closed;
  // The check sees the chosen action, so an Open that was rewritten is judged by its real anchor
  // and placement.
  if (auto allowed_now = check(*chosen, unit, *closed); !allowed_now) return std::unexpected(allowed_now.error());
  Layout<P> copy = layout;
  if (auto done = apply_inner(copy, std::move(*chosen), predicate); !done) return std::unexpected(done.error());
  // An edit can succeed step by step and still give a layout that breaks the rules as a whole, so
  // the result is validated before it replaces the original.
  if (auto valid = validate(copy); !valid) return std::unexpected(valid.error());
  layout = std::move(copy);
  return closed;
}

}  // namespace apply_detail

// Applies one action all or nothing; the panels it closed, or the error with
// the layout unchanged.
template <class P>
Closed<P> apply(Layout<P>& layout, Action<P> action) {
  // Without permissions each panel may serve as an anchor, so an Open takes the first visible
  // group, End side first, or else the edge at the first candidate.
  const PanelPredicate<P> yes = [](const P&) { return true; };
  return apply_detail::apply_steps(layout, std::move(action), yes, yes, no_panel<P>(),
                                   [](const Action<P>&, const std::vector<P>&, const std::vector<P>&) {
                                     return std::expected<void, DockError>{};
                                   });
}

// As apply, refusing with Forbidden what the panels' permissions do not allow.
template <class P>
Closed<P> apply_with_permissions(Layout<P>& layout, Action<P> action, const PermissionFunction<P>& permissions) {
  using A = Action<P>;
  // Decides which dock groups may receive an Open that names no anchor.
  const PanelPredicate<P> accepts_tab = [&](const P& p) { return permissions(p).accepts_tabs; };
  const PanelPredicate<P> fallback = [&](const P& p) {
    const Permissions got = permissions(p);
    return got.accepts_tabs || got.movable || got.closable;
  };
  // The exact opposite of fallback: a panel that refuses tabs, moving and closing all at once. One
  // that cannot be moved or closed but accepts tabs is not pinned. This predicate travels through
  // apply_inner to insert and insert_moving.
  const PanelPredicate<P> pinned = [&](const P& p) {
    const Permissions got = permissions(p);
    return !got.accepts_tabs && !got.movable && !got.closable;
  };
  // Reads the layout by reference, which works because apply_steps runs the check before anything
  // is replaced.
  const auto check = [&](const Action<P>& chosen, const std::vector<P>& unit,
                         const std::vector<P>& closed) -> std::expected<void, DockError> {
    auto all_may = [&](const std::vector<P>& list, bool Permissions::*flag) {
      // True for an empty list, so a CloseOthers that closes nothing is allowed.
      return std::all_of(list.begin(), list.end(), [&](const P& p) { return permissions(p).*flag; });
    };
    auto floats = [&](const P& anchor) { return window_of(layout, anchor).has_value(); };
    auto anchor_ok = [&](const P& anchor, const Placement<P>& placement) {
      return placement_allowed(placement, permissions(anchor), floats(anchor));
    };
    // The checks of a move to a target, once the moved panels may move.
    auto target_ok = [&](const std::vector<P>& moved, const Target<P>& to) {
      if (to.template as<typename Target<P>::Float>() != nullptr) return all_may(moved, &Permissions::floatable);
      if (const auto* at = to.template as<typename Target<P>::At>()) {
        // For a whole unit this is the case that apply_inner answers without a change, so the
        // anchor's permissions do not matter.
        if (std::find(moved.begin(), moved.end(), at->anchor) != moved.end()) return true;
        if (!anchor_ok(at->anchor, at->placement)) return false;
        // Only the anchor's place counts, so a move within one floating window also asks for
        // floatable.
        return !floats(at->anchor) || all_may(moved, &Permissions::floatable);
      }
      return true;
    };
    // Actions without a branch below, such as Activate, SetMinimized and the resizes, need no
    // permission and stay allowed.
    bool ok = true;
    std::visit(
        [&](const auto& act) {
          using V = std::decay_t<decltype(act)>;
          if constexpr (std::is_same_v<V, typename A::Move> || std::is_same_v<V, typename A::OpenAt>) {
            // OpenAt counts as a move only when the panel is already in the layout; a new panel
            // needs no movable flag, but it still needs floatable to go into a floating window.
            const bool must_move = std::is_same_v<V, typename A::Move> || contains(layout, act.panel);
            ok = (!must_move || permissions(act.panel).movable) && anchor_ok(act.anchor, act.placement) &&
                 (!floats(act.anchor) || permissions(act.panel).floatable);
          } else if constexpr (std::is_same_v<V, typename A::Open>) {
            ok = !act.anchor || permissions(*act.anchor).accepts_tabs;
          } else if constexpr (std::is_same_v<V, typename A::Float>) {
            ok = permissions(act.panel).floatable && permissions(act.panel).movable;
          } else if constexpr (std::is_same_v<V, typename A::MoveFloating>) {
            ok = permissions(act.panel).movable;
            // Moving a window moves all its panels, so one that is not movable blocks it. If the
            // panel is in no window, the check passes and apply_inner reports MissingSource.
            if (const auto w = window_of(layout, act.panel); ok && w) {
              ok = all_may(tree_panels(layout.floating[*w].root), &Permissions::movable);
            }
          } else if constexpr (std::is_same_v<V, typename A::MoveGroup> || std::is_same_v<V, typename A::MoveColumn> ||
                               std::is_same_v<V, typename A::MoveWindow>) {
            ok = all_may(unit, &Permissions::movable) && target_ok(unit, act.to);
          } else if constexpr (std::is_same_v<V, typename A::MovePanel>) {
            const std::vector<P> moved{act.panel};
            ok = all_may(moved, &Permissions::movable) && target_ok(moved, act.to);
          } else if constexpr (std::is_same_v<V, typename A::SetNative>) {
            ok = !act.rect || all_may(unit, &Permissions::floatable);
          } else if constexpr (std::is_same_v<V, typename A::Close> || std::is_same_v<V, typename A::CloseGroup> ||
                               std::is_same_v<V, typename A::CloseWindow> ||
                               std::is_same_v<V, typename A::CloseOthers>) {
            // For CloseOthers the list leaves out the panel that stays, so that panel may itself
            // be not closable.
            ok = all_may(closed, &Permissions::closable);
          }
        },
        chosen.value);
    if (!ok) return std::unexpected(DockError::Forbidden);
    return {};
  };
  return apply_detail::apply_steps(layout, std::move(action), accepts_tab, fallback, pinned, check);
}

}  // namespace davud_kit::docking::model
