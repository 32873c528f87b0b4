/*
 * Resolves a docking command against a workspace and carries it out. apply sets the lock itself,
 * brings back a hidden panel for the commands that show one, and otherwise has to_actions_with
 * translate the command before workspace::apply_all runs the result. to_actions_with reads the
 * workspace without changing it; its helpers work out which panels move together, what a zone
 * means next to an anchor and which rectangle a new float gets. An empty list of actions is a
 * success with nothing to do, while a DockError from the translation ends the command before an
 * action is applied.
 */
#pragma once
// Turning a docking command into layout actions on a workspace, and applying
// it: the user's words (float this, dock it on the end side, move it below
// that) become one or two actions applied all or nothing.

#include <algorithm>
#include <cmath>
#include <expected>
#include <optional>
#include <vector>

#include "davud/kit/docking/command.h"
#include "davud/kit/docking/surface.h"
#include "davud/kit/docking/workspace.h"

namespace davud_kit::docking::command {

using model::Zone;
using dock_model::UnitKind;
using surface::FloatSpace;
using workspace::Workspace;

// How much moves along with the named panel: the panel alone, its group, or its column. For a
// panel in a floating window, Column stands for the whole window.
enum class Unit : std::uint8_t { Single, Group, Column };

// Column is tested first, so a command that sets both flags moves the column.
inline Unit unit_of(bool group, bool column) { return column ? Unit::Column : group ? Unit::Group : Unit::Single; }

// Callers have to keep the two outcomes without actions apart: an empty vector means the layout is
// already as wanted, an error means the command cannot be carried out.
template <class P>
using Actions = std::expected<std::vector<Action<P>>, DockError>;

namespace command_apply_detail {

template <class P>
using PL = Placement<P>;
template <class P>
using T = dock_model::Target<P>;

// The placement next to `anchor` that a zone name (or a before-value) means.
template <class P>
std::expected<Placement<P>, DockError> zoned_placement(const model::Layout<P>& layout, bool outer, const P& anchor,
                                                       std::optional<ZoneName> zone, const Before<P>& before,
                                                       ZoneName fallback) {
  using Pl = Placement<P>;
  // The fallback depends on the caller: Tab for the panel move and dock commands, Center for the
  // move operation of "ui.dock".
  const ZoneName z = zone.value_or(fallback);
  // A before-value places a tab, so it goes together with Tab or Center and is refused with a
  // side. Both fallbacks pass this test, so `before` without a zone works. A null gives a tab
  // without a panel to stand in front of.
  if (before.present) {
    if (z != ZoneName::Tab && z != ZoneName::Center) return std::unexpected(DockError::UnsupportedPlacement);
    return Pl{typename Pl::Tab{before.panel}};
  }
  // Top and Bottom depend on the anchor's surroundings: inside a dock they become a group above or
  // below the anchor, elsewhere they split the area. This is why the anchor has to be found in the
  // layout first.
  auto vertical = [&](bool below) -> std::expected<Pl, DockError> {
    const auto at = model::place(layout, anchor);
    if (!at) return std::unexpected(DockError::MissingDestination);
    if (at->template as<model::Place::Dock>() != nullptr) return Pl{typename Pl::Group{below, std::nullopt}};
    return Pl{typename Pl::Split{below ? Zone::Bottom : Zone::Top}};
  };
  switch (z) {
    case ZoneName::Tab: return Pl{typename Pl::Tab{}};
    case ZoneName::Center: return Pl{typename Pl::Split{Zone::Center}};
    // Left and right are left to the model, and they are the zones for which `outer` plays a part.
    case ZoneName::Left: return model::for_zone(layout, anchor, Zone::Left, outer);
    case ZoneName::Right: return model::for_zone(layout, anchor, Zone::Right, outer);
    case ZoneName::Top: return vertical(false);
    case ZoneName::Bottom: return vertical(true);
    // Above and Below ask for a group without looking the anchor up, so an unknown anchor is not
    // noticed at this point.
    case ZoneName::Above: return Pl{typename Pl::Group{false, std::nullopt}};
    case ZoneName::Below: return Pl{typename Pl::Group{true, std::nullopt}};
  }
  return std::unexpected(DockError::UnsupportedPlacement);
}

// Picks the action kind that fits the unit and the target. The choice has to agree with
// unit_members, which tells callers beforehand which panels this action will take along.
template <class P>
Action<P> unit_to(Unit unit, const model::Layout<P>& layout, const P& panel, T<P> target) {
  using A = Action<P>;
  switch (unit) {
    case Unit::Single:
      // A single panel with an anchor uses the plain Move action; a target without one, such as a
      // new dock on a side, needs MovePanel, which carries the target whole.
      if (const auto* at = target.template as<typename T<P>::At>()) {
        return A{typename A::Move{panel, at->anchor, at->placement}};
      }
      return A{typename A::MovePanel{panel, std::move(target)}};
    case Unit::Group: return A{typename A::MoveGroup{panel, std::move(target)}};
    case Unit::Column: break;
  }
  // A panel in a floating window is moved with its whole window; a panel elsewhere, or one not
  // found, goes through MoveColumn.
  const auto at = model::place(layout, panel);
  if (at && at->template as<model::Place::Window>() != nullptr) return A{typename A::MoveWindow{panel, std::move(target)}};
  return A{typename A::MoveColumn{panel, std::move(target)}};
}

template <class P>
std::vector<P> unit_members(const model::Layout<P>& layout, const P& panel, Unit unit) {
  // Lists the panels that will move, so that callers can avoid choosing one of them as the
  // destination. If the members cannot be looked up the list is empty, and then no panel is
  // excluded.
  if (unit == Unit::Single) return {panel};
  if (unit == Unit::Group) return model::members(layout, panel, UnitKind::Group).value_or(std::vector<P>{});
  const auto at = model::place(layout, panel);
  // In the root area a column request counts the named panel alone, and the same holds for a panel
  // that is not in the layout.
  if (!at || at->template as<model::Place::Root>() != nullptr) return {panel};
  if (at->template as<model::Place::Window>() != nullptr) {
    const auto w = model::window_of(layout, panel);
    return w ? tree_panels(layout.floating[*w].root) : std::vector<P>{panel};
  }
  return model::members(layout, panel, UnitKind::Column).value_or(std::vector<P>{});
}

template <class P>
std::optional<std::vector<P>> last_column(const model::Layout<P>& layout, dock_model::Side side) {
  // Gives nothing when the side has no dock or the dock has no columns. The Dock command takes
  // that as the sign to create a new dock instead of joining an existing column.
  const auto path = model::dock_path(layout, side);
  if (!path || !layout.root) return std::nullopt;
  const model::Node<P>* node = model::walk(*layout.root, *path);
  const auto* dock = node ? node->template as<model::Dock<P>>() : nullptr;
  if (dock == nullptr || dock->columns.empty()) return std::nullopt;
  std::vector<P> panels;
  for (const auto& g : dock->columns.back().groups) panels.insert(panels.end(), g.panels.begin(), g.panels.end());
  return panels;
}

// The rectangle a float gets where the command leaves parts of it out. An
// area without positive extent (the view has not measured one yet) falls back
// to the placement a unit floated without a rectangle gets.
template <class P>
Rect default_rect(const model::Layout<P>& layout, const P& panel, Unit unit, const FloatSpace<P>& space,
                  const typename DockCommand<P>::Float& command) {
  float w = model::default_float_width;
  float h = model::default_float_height;
  // A group or column starts from the width of the dock column it sits in, so that it does not
  // jump to the default width when it floats. The height stays at the default until a measured
  // size is found.
  if (unit != Unit::Single) {
    if (auto location = model::location(layout, panel); location && location->group && location->group->column) {
      w = location->group->column->width;
    }
  }
  const auto& sizes = unit == Unit::Single ? space.single : unit == Unit::Group ? space.group : space.column;
  // A size recorded for this panel and unit replaces both values; the first matching entry counts.
  for (const auto& entry : sizes) {
    if (entry.panel == panel) {
      w = entry.width;
      h = entry.height;
      break;
    }
  }
  // Written as "greater than zero" so that extents that are not numbers also count as having no
  // area.
  const bool area = space.max_x - space.min_x > 0.0F && space.max_y - space.min_y > 0.0F;
  if (!area) {
    return {command.x.value_or(model::default_float_x), command.y.value_or(model::default_float_y), command.width.value_or(w),
            command.height.value_or(h)};
  }
  // Shrinks the size to the area and starts 24 points inside it, or nearer to the edge where that
  // would push the far end out. In an area from 0 to 1000 a size of 300 starts at 24, 990 starts
  // at 10, and 1200 is cut to 1000 and starts at 0.
  auto axis = [](float wanted, float m, float big) {
    float s = std::min(wanted, big - m);
    if (std::isnan(s)) s = wanted;
    float inner = std::min(m + 24.0F, big - s);
    if (std::isnan(inner)) inner = m + 24.0F;
    float p = std::max(inner, m);
    if (std::isnan(p)) p = inner;
    return std::pair{p, s};
  };
  const auto [x, width] = axis(w, space.min_x, space.max_x);
  const auto [y, height] = axis(h, space.min_y, space.max_y);
  // Parts given by the command replace the computed ones one by one and are taken as they are,
  // without being fitted to the area.
  return {command.x.value_or(x), command.y.value_or(y), command.width.value_or(width), command.height.value_or(height)};
}

template <class P>
bool fixed_panel(const Workspace<P>& workspace, const model::PermissionFunction<P>& permissions, const P& panel) {
  const auto got = permissions(panel);
  // While the workspace is locked, being movable or closable no longer counts, so a panel that
  // does not accept tabs is then fixed whatever its other permissions say.
  if ((got.movable || got.closable) && !workspace.locked) return false;
  return !got.accepts_tabs;
}

}  // namespace command_apply_detail

// For a Dock command without anchor or side: the layout edge its zone names.
template <class P>
std::optional<Zone> edge(const typename DockCommand<P>::Dock& dock) {
  // Empty for an anchor or a side, for a missing zone and for zones such as Center that name no
  // edge. to_actions_with then treats the command as a request to dock a floating panel again,
  // unless an anchor or side has already decided.
  if (dock.anchor || dock.side || !dock.zone) return std::nullopt;
  switch (*dock.zone) {
    case ZoneName::Left: return Zone::Left;
    case ZoneName::Right: return Zone::Right;
    case ZoneName::Top: return Zone::Top;
    case ZoneName::Bottom: return Zone::Bottom;
    default: return std::nullopt;
  }
}

// The actions that carry out `command` on the workspace's layout.
template <class P>
Actions<P> to_actions_with(const DockCommand<P>& command, const Workspace<P>& workspace, bool outer,
                           const FloatSpace<P>& space, const model::PermissionFunction<P>& permissions) {
  namespace d = command_apply_detail;
  using A = Action<P>;
  using C = DockCommand<P>;
  using Pl = Placement<P>;
  using Tg = dock_model::Target<P>;
  // A reference to the caller's layout, used for looking things up; the one branch that has to try
  // an action out works on its own copy.
  const auto& layout = workspace.layout;
  auto present = [&](const P& panel) { return model::contains(layout, panel); };
  auto one = [](A action) { return Actions<P>(std::vector<A>{std::move(action)}); };
  auto fail = [](DockError error) { return Actions<P>(std::unexpected(error)); };

  return std::visit(
      [&](const auto& c) -> Actions<P> {
        using V = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<V, typename C::Layout>) {
          // A layout action passes through as given, without a check here that its panels exist.
          return one(c.action);
        } else if constexpr (std::is_same_v<V, typename C::Move>) {
          // The source is checked before the placement, so a command with both an unknown panel
          // and a bad zone reports the missing source.
          if (!present(c.panel)) return fail(DockError::MissingSource);
          std::expected<Pl, DockError> placement =
              c.placement ? std::expected<Pl, DockError>(*c.placement)
                          : d::zoned_placement(layout, outer, c.anchor, c.zone, c.before, ZoneName::Tab);
          if (!placement) return fail(placement.error());
          if (c.group) return one(A{typename A::MoveGroup{c.panel, Tg{typename Tg::At{c.anchor, *placement}}}});
          return one(A{typename A::Move{c.panel, c.anchor, *placement}});
        } else if constexpr (std::is_same_v<V, typename C::Float>) {
          if (!present(c.panel)) return fail(DockError::MissingSource);
          const Unit unit = unit_of(c.group, c.column);
          const auto w = model::window_of(layout, c.panel);
          const Rect current = w ? layout.floating[*w].rect : Rect{};
          // For a panel already in a window the parts left out keep their current values: a window
          // at 10, 20 with size 300 by 200 and a command with x = 50 gives 50, 20, 300, 200.
          // Without a window the missing parts are zero, so this rectangle is used just where a
          // window was found.
          const Rect merged{c.x.value_or(current[0]), c.y.value_or(current[1]), c.width.value_or(current[2]),
                            c.height.value_or(current[3])};
          const Rect fallback = d::default_rect(layout, c.panel, unit, space, c);
          if (unit == Unit::Column) {
            // The column of a floating panel is its window, which already floats, so it is moved
            // and not floated again.
            if (w) return one(A{typename A::MoveFloating{c.panel, merged}});
            return one(A{typename A::MoveColumn{c.panel, Tg{typename Tg::Float{fallback}}}});
          }
          if (unit == Unit::Group) {
            // Becomes true when the panel's window has tabs or a stack directly at its root,
            // meaning that the group fills the whole window.
            bool leaf_root = false;
            for (const auto& window : layout.floating) {
              const auto members = tree_panels(window.root);
              if (std::find(members.begin(), members.end(), c.panel) != members.end() &&
                  (window.root.template is<model::Tabs<P>>() || window.root.template is<model::Stack<P>>())) {
                leaf_root = true;
              }
            }
            if (w && leaf_root) {
              // Without any coordinate the float target carries no rectangle at all, which leaves
              // the choice to the model. With at least one, the window's current rectangle fills
              // in the others.
              const bool none = !c.x && !c.y && !c.width && !c.height;
              return one(A{typename A::MoveGroup{
                  c.panel, Tg{typename Tg::Float{none ? std::nullopt : std::optional<Rect>(merged)}}}});
            }
            // Covers a docked group as well as one that shares its window with others. Such a
            // group gets a new window, so the old window's rectangle is of no use and the default
            // one is taken.
            return one(A{typename A::MoveGroup{c.panel, Tg{typename Tg::Float{fallback}}}});
          }
          // A panel alone in its window moves that window. One that shares its window falls
          // through to Float and leaves the others behind.
          if (w && tree_panels(layout.floating[*w].root).size() == 1) {
            return one(A{typename A::MoveFloating{c.panel, merged}});
          }
          return one(A{typename A::Float{c.panel, fallback}});
        } else if constexpr (std::is_same_v<V, typename C::Dock>) {
          if (!present(c.panel)) return fail(DockError::MissingSource);
          Unit unit = unit_of(c.group, c.column);
          // An anchor settles the destination; `side` is not looked at after this.
          if (c.anchor) {
            auto placement = d::zoned_placement(layout, outer, *c.anchor, c.zone, c.before, ZoneName::Tab);
            if (!placement) return fail(placement.error());
            return one(d::unit_to(unit, layout, c.panel, Tg{typename Tg::At{*c.anchor, *placement}}));
          }
          if (c.side) {
            const auto column = d::last_column(layout, *c.side);
            if (!column) {
              const auto group = model::members(layout, c.panel, UnitKind::Group);
              // A panel that is its group's sole member is moved as a group, so the new dock is
              // requested with MoveGroup and not MovePanel.
              if (unit == Unit::Single && group && group->size() == 1) unit = Unit::Group;
              return one(d::unit_to(unit, layout, c.panel, Tg{typename Tg::NewDock{*c.side}}));
            }
            const auto moving = d::unit_members(layout, c.panel, unit);
            // The anchor must stay in place while the unit moves, so the first panel of the column
            // that is not moving along is taken.
            for (const P& candidate : *column) {
              if (std::find(moving.begin(), moving.end(), candidate) == moving.end()) {
                return one(d::unit_to(unit, layout, c.panel, Tg{typename Tg::At{candidate, Pl{typename Pl::Column{true}}}}));
              }
            }
            // Every panel of the last column belongs to the moving unit, so it is already where
            // the command wants it. With a last column of just a, docking a on that side ends
            // here.
            return Actions<P>(std::vector<A>{});
          }
          const auto moving = d::unit_members(layout, c.panel, unit);
          auto outside = [&](const P& p) { return std::find(moving.begin(), moving.end(), p) == moving.end(); };
          const auto zone = edge<P>(c);
          if (!zone) {
            const auto at = model::place(layout, c.panel);
            // Without an edge the command means "back from floating", so a panel that is not in a
            // window is left alone and the command succeeds.
            if (!at || at->template as<model::Place::Window>() == nullptr) return Actions<P>(std::vector<A>{});
            std::optional<P> anchor;
            // Goes through the panels twice: the first pass accepts an anchor in a dock, the
            // second one in the root area. A dock is thus preferred even when a root panel comes
            // earlier in the list. Panels that move along are skipped in both.
            for (bool dock_first : {true, false}) {
              for (const P& p : model::panels(layout)) {
                const auto pp = model::place(layout, p);
                if (!outside(p) || !pp) continue;
                const bool in_dock = pp->template as<model::Place::Dock>() != nullptr;
                const bool in_root = pp->template as<model::Place::Root>() != nullptr;
                if ((dock_first && in_dock) || (!dock_first && in_root)) {
                  anchor = p;
                  break;
                }
              }
              if (anchor) break;
            }
            if (!anchor) return fail(DockError::MissingDestination);
            return one(d::unit_to(unit, layout, c.panel, Tg{typename Tg::At{*anchor, Pl{typename Pl::Tab{}}}}));
          }
          // An edge placement has no tab order, so a before-value, even null, cannot be honoured
          // and is refused.
          if (c.before.present) return fail(DockError::UnsupportedPlacement);
          const model::PanelPredicate<P> fixed = [&](const P& p) { return d::fixed_panel(workspace, permissions, p); };
          // Whether the edge is narrowed depends on which panels are fixed, and the anchor search
          // below has to use the same answer. The view can turn narrowing off through
          // edge_skips_narrowing.
          const bool narrowed = space.edge_skips_narrowing ? false : model::edge_narrows(layout, *zone, fixed);
          // The last argument rules out the moving panels, because an edge placed next to one of
          // them would lose its anchor as soon as the unit moves.
          const auto anchor = model::edge_anchor(layout, narrowed, fixed, model::PanelPredicate<P>([&](const P& p) {
                                                   return !outside(p);
                                                 }));
          if (!anchor) return fail(DockError::MissingDestination);
          return one(d::unit_to(unit, layout, c.panel, Tg{typename Tg::At{*anchor, Pl{typename Pl::Edge{*zone}}}}));
        } else if constexpr (std::is_same_v<V, typename C::Activate>) {
          if (!present(c.panel)) return fail(DockError::MissingSource);
          return one(A{typename A::Activate{c.panel}});
        } else if constexpr (std::is_same_v<V, typename C::Close>) {
          // No check for presence here, unlike Activate; a close request is passed on even if the
          // panel is not in the layout.
          return one(A{typename A::Close{c.panel}});
        } else if constexpr (std::is_same_v<V, typename C::CloseGroup>) {
          return one(A{typename A::CloseGroup{c.panel}});
        } else if constexpr (std::is_same_v<V, typename C::CloseOthers>) {
          return one(A{typename A::CloseOthers{c.panel}});
        } else if constexpr (std::is_same_v<V, typename C::Minimize>) {
          const auto at = model::place(layout, c.panel);
          if (!at) return fail(DockError::MissingSource);
          // The state is kept in a different place for each kind of surroundings: a stack entry's
          // `open` flag in the root area, the window's own flag when floating, the group's flag
          // otherwise. Where none of them applies, the panel counts as not minimized.
          bool current = false;
          if (at->template as<model::Place::Root>() != nullptr) {
            const model::Node<P>* leaf = model::node_of(layout, *at);
            if (const auto* stack = leaf ? leaf->template as<model::Stack<P>>() : nullptr) {
              for (const auto& entry : stack->entries) {
                if (entry.panel == c.panel) {
                  // A stack entry stores the opposite sense, so a closed entry counts as
                  // minimized.
                  current = !entry.open;
                  break;
                }
              }
            }
          } else if (const auto* window = at->template as<model::Place::Window>()) {
            current = window->window < layout.floating.size() && layout.floating[window->window].minimized;
          } else if (const auto* g = model::group(layout, *at)) {
            current = g->minimized;
          }
          // Without an explicit value the state is turned round: a stack entry that is closed
          // gives `current` true, so the action asks for false and opens it.
          return one(A{typename A::SetMinimized{c.panel, c.minimized.value_or(!current)}});
        } else if constexpr (std::is_same_v<V, typename C::Iconic>) {
          const auto location = model::location(layout, c.panel);
          if (!location) return fail(location.error());
          // A panel outside a column counts as not iconic, so a toggle asks for true.
          const bool current = location->group && location->group->column && location->group->column->iconic;
          return one(A{typename A::SetIconic{c.panel, c.iconic.value_or(!current)}});
        } else if constexpr (std::is_same_v<V, typename C::Window>) {
          if (!present(c.panel)) return fail(DockError::MissingSource);
          // An explicit false clears the native rectangle and ends here. A missing value is not a
          // toggle for this command: it is handled like true.
          if (c.native && !*c.native) return one(A{typename A::SetNative{c.panel, std::nullopt}});
          std::vector<A> actions;
          // The native window needs a rectangle, which a docked panel does not have yet. Its group
          // is therefore floated on a copy first, to learn where it lands, and the same action
          // goes in front of SetNative in the result.
          model::Layout<P> copy = layout;
          if (!model::window_of(copy, c.panel)) {
            A to_float{typename A::MoveGroup{c.panel, Tg{typename Tg::Float{}}}};
            if (auto done = model::apply(copy, to_float); !done) return fail(done.error());
            actions.push_back(std::move(to_float));
          }
          // Looked up in the copy, since the float above may have added a window that the real
          // layout does not have.
          const auto w = model::window_of(copy, c.panel);
          if (!w) return fail(DockError::MissingSource);
          actions.push_back(A{typename A::SetNative{c.panel, copy.floating[*w].rect}});
          return actions;
        } else if constexpr (std::is_same_v<V, UiDock<P>>) {
          if (const auto* action = std::get_if<Action<P>>(&c.value)) return one(*action);
          using O = DockOperation<P>;
          return std::visit(
              [&](const auto& op) -> Actions<P> {
                using W = std::decay_t<decltype(op)>;
                // Open and Activate are the same once the panel is in the layout; a hidden panel
                // is brought back by apply before this point.
                if constexpr (std::is_same_v<W, typename O::Open> || std::is_same_v<W, typename O::Activate>) {
                  if (!present(op.panel)) return fail(DockError::MissingSource);
                  return one(A{typename A::Activate{op.panel}});
                } else if constexpr (std::is_same_v<W, typename O::Close>) {
                  return one(A{typename A::Close{op.panel}});
                } else if constexpr (std::is_same_v<W, typename O::Float>) {
                  return one(A{typename A::Float{op.panel, op.rect}});
                } else if constexpr (std::is_same_v<W, typename O::MoveFloating>) {
                  return one(A{typename A::MoveFloating{op.panel, op.rect}});
                } else if constexpr (std::is_same_v<W, typename O::Move>) {
                  // The moved panel is not looked up here, and the zone defaults to Center, unlike
                  // the panel move command, which defaults to Tab.
                  auto placement = d::zoned_placement(layout, outer, op.target, op.zone, op.before, ZoneName::Center);
                  if (!placement) return fail(placement.error());
                  return one(A{typename A::Move{op.panel, op.target, *placement}});
                } else if constexpr (std::is_same_v<W, typename O::SetStackOpen>) {
                  return one(A{typename A::SetStackOpen{op.panel, op.open}});
                } else if constexpr (std::is_same_v<W, typename O::ResizeStack>) {
                  return one(A{typename A::ResizeStack{op.panel, op.height}});
                } else {
                  // Takes what remains, which is ResizeSplit. A new operation needs a branch of
                  // its own above, or it is treated as having a path and a size.
                  return one(A{typename A::ResizeSplit{op.path, op.size}});
                }
              },
              std::get<DockOperation<P>>(c.value).value);
        } else {
          // Workspace management and the lock are not layout edits.
          return fail(DockError::Forbidden);
        }
      },
      command.value);
}

// Applies a command to a workspace; the panels it hid.
template <class P>
model::Closed<P> apply(const DockCommand<P>& command, Workspace<P>& workspace, bool outer, const FloatSpace<P>& space,
                       const model::PermissionFunction<P>& permissions) {
  using C = DockCommand<P>;
  // Handled before anything else because to_actions_with refuses the lock as not being a layout
  // edit. Without a value the lock is toggled, and no panel is hidden by it.
  if (const auto* lock = std::get_if<typename C::Lock>(&command.value)) {
    workspace.locked = lock->locked.value_or(!workspace.locked);
    return std::vector<P>{};
  }
  // Set for the commands that may name a hidden panel: Activate, Dock without anchor or side, and
  // the Open and Activate operations. For other commands a panel missing from the layout is left
  // to to_actions_with.
  std::optional<P> shown;
  bool edge_dock = false;
  if (const auto* activate = std::get_if<typename C::Activate>(&command.value)) shown = activate->panel;
  if (const auto* dock = std::get_if<typename C::Dock>(&command.value); dock && !dock->anchor && !dock->side) {
    shown = dock->panel;
    // Docking at an edge takes two steps for a hidden panel, showing it and then moving it, so it
    // has to be told apart from commands that are done once the panel is visible.
    edge_dock = edge<P>(*dock).has_value();
  }
  if (const auto* ui = std::get_if<UiDock<P>>(&command.value)) {
    if (const auto* op = std::get_if<DockOperation<P>>(&ui->value)) {
      if (const auto* open = std::get_if<typename DockOperation<P>::Open>(&op->value)) shown = open->panel;
      if (const auto* act = std::get_if<typename DockOperation<P>::Activate>(&op->value)) shown = act->panel;
    }
  }
  if (shown && !model::contains(workspace.layout, *shown)) {
    if (edge_dock) {
      // Both steps run on a copy, so if the move fails after the panel was shown, the caller's
      // workspace still has it hidden.
      Workspace<P> copy = workspace;
      if (auto visible = workspace::set_visible<P>(copy, *shown, true, std::nullopt, permissions); !visible) {
        return std::unexpected(visible.error());
      }
      // Translated against the copy, where the panel is now present; with the original workspace
      // this would report a missing source.
      auto actions = to_actions_with(command, copy, outer, space, permissions);
      if (!actions) return std::unexpected(actions.error());
      auto closed = workspace::apply_all(copy, std::move(*actions), permissions);
      if (!closed) return closed;
      // The one point on this path where the caller's workspace changes, reached after both steps
      // have succeeded.
      workspace = std::move(copy);
      return closed;
    }
    // Showing the panel is the whole command here. It is a single step, so no copy is taken, and
    // it returns an empty list because no actions were run that could hide a panel.
    if (auto visible = workspace::set_visible<P>(workspace, *shown, true, std::nullopt, permissions); !visible) {
      return std::unexpected(visible.error());
    }
    return std::vector<P>{};
  }
  // The usual path: the translation finishes before the workspace is touched, so an error in it
  // leaves the workspace as it was.
  auto actions = to_actions_with(command, workspace, outer, space, permissions);
  if (!actions) return std::unexpected(actions.error());
  return workspace::apply_all(workspace, std::move(*actions), permissions);
}

}  // namespace davud_kit::docking::command
