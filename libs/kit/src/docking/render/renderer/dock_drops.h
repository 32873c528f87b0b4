/*
 * Finds out where a dragged panel or group may dock, and turns that into an action. dock_drop maps
 * the pointer to a drop: first the recorded lines and the sides without a dock, then the edges of
 * the group under the pointer. The two proposal methods look for an anchor that is not itself
 * being dragged, build the action and let checked try it on a copy of the layout. They read
 * dock_drops_, dock_groups_, targets_ and window_hits_, so these must be filled before a proposal
 * is asked for.
 */
#pragma once
// The drag settings of the docking renderer and the drops that side docks offer.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/focus.h"

namespace davud_kit::docking::render {

template <class P>
targets::ZoneSettings Renderer<P>::zone_settings() const {
  // dock_drop uses the same 40 for fixed zones; change both together.
  if (style_.fixed_zones) return {false, 40.0F, style_.drop_line};
  return {true, style_.zone_fraction, style_.drop_line};
}

template <class P>
targets::Edges Renderer<P>::allowed_edges() const {
  if (style_.fixed_zones) return {true, true, true, true};
  // With dock_edges on, dock_drop offers the new side docks itself, so the area's edges are
  // switched off here.
  return style_.dock_edges ? targets::Edges{false, false, false, false} : style_.zone_edges;
}

template <class P>
bool Renderer<P>::kept_clear(float x, float y) const {
  return std::any_of(area_.keep_clear.begin(), area_.keep_clear.end(),
                     [&](const Rect& r) { return targets::inside(r, x, y); });
}

template <class P>
std::array<float, 2> Renderer<P>::float_size(const P& panel, const Rect& group_rect) const {
  const float header = style_.header_height + style_.window_title_height;
  std::optional<float> remembered;
  // An index past the end of the measurements counts as no measurement.
  if (auto it = measure_index_.find(panel); it != measure_index_.end() && it->second < space_.measurements.size()) {
    remembered = space_.measurements[it->second].height;
  }
  float w = group_rect.width();
  float h = group_rect.height();
  // A panel shown as an icon floats as wide as its column when expanded.
  if (auto it = iconic_widths_.find(panel); it != iconic_widths_.end()) {
    w = it->second;
    h = 320.0F;
  }
  const auto given = content_.floating_size(panel);
  // A given size counts when both parts are finite and positive. A remembered height can then
  // lower it but not raise it: given 400, remembered 200 and header 40 make 240.
  if (given && std::isfinite((*given)[0]) && (*given)[0] > 0 && std::isfinite((*given)[1]) && (*given)[1] > 0) {
    w = (*given)[0];
    h = (*given)[1];
    if (remembered) h = std::fmin(h, std::fmax(*remembered + header, 120.0F));
  } else {
    const auto at = place(panel);
    const bool floating = at && at->template as<model::Place::Window>() != nullptr;
    // A panel that is already in a window keeps the group's height. Otherwise the remembered
    // height plus header is held between 120 and 320, or the group's height is cut to 320.
    if (!floating) h = remembered ? std::clamp(*remembered + header, 120.0F, 320.0F) : std::fmin(h, 320.0F);
  }
  const PanelLimits l = content_.limits(panel);
  // Raising the upper bound to the minimum matters because std::clamp is undefined when its bounds
  // are reversed; with conflicting limits the minimum wins.
  w = std::clamp(w, l.min_width, std::fmax(l.max_width, l.min_width));
  h = std::clamp(h, l.min_height + style_.header_height,
                 std::fmax(l.max_height + style_.header_height, l.min_height + style_.header_height));
  return {w, h};
}

template <class P>
bool Renderer<P>::cancelled() {
  // This test also acts: on Escape or lost focus it cancels the drag before returning true, so
  // call it while the drag is still to be ended.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || focus::lost(kit_)) {
    surface::cancel_drag<P>(kit_, area_.id);
    return true;
  }
  return false;
}

template <class P>
bool Renderer<P>::in_tab_strip_past(float x, float y, const std::vector<P>& moving) const {
  if (style_.fixed_zones) return false;
  // Going backwards lets the target recorded last decide where several overlap.
  for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
    if (!layout::usable(it->rect) || !targets::inside(it->rect, x, y)) continue;
    const bool holds_moving = std::any_of(it->tabs.begin(), it->tabs.end(), [&](const auto& t) {
      return std::find(moving.begin(), moving.end(), t.panel) != moving.end();
    });
    // Targets that hold a moving panel are passed over, so that the one beneath a dragged window
    // can answer.
    if (holds_moving) continue;
    if (!it->accepts_tabs || !it->strip) return false;
    // Just the part of the strip inside the target's rectangle counts.
    const Rect strip{std::fmax(it->strip->left, it->rect.left), std::fmax(it->strip->top, it->rect.top),
                     std::fmin(it->strip->right, it->rect.right), std::fmin(it->strip->bottom, it->rect.bottom)};
    return layout::usable(strip) && targets::inside(strip, x, y);
  }
  return false;
}

template <class P>
std::optional<targets::DockDrop<P>> Renderer<P>::dock_drop(float x, float y, const std::vector<P>& moving) const {
  std::vector<targets::DockDrop<P>> candidates = dock_drops_;
  if (style_.dock_edges && layout::usable(area_rect_)) {
    const float d = style_.empty_dock_zone;
    const float h = style_.drop_line * 0.5F;
    // A negative empty_dock_zone puts the zone outside the area, and sigma moves the line to the
    // same side. With left 0, d -20 and a drop line of 4, the zone runs from -20 to 0 and the line
    // is placed at -2.
    const float sigma = d >= 0.0F ? 1.0F : -1.0F;
    const model::Side s0 = style_.mirrored ? model::Side::End : model::Side::Start;
    const model::Side s1 = style_.mirrored ? model::Side::Start : model::Side::End;
    const Rect a = area_rect_;
    // A side that has a dock is skipped: draw_dock records the drops there, even for an empty
    // dock.
    if (!model::dock_path(layout_, s0)) {
      candidates.push_back({Rect{std::fmin(a.left, a.left + d), a.top, std::fmax(a.left, a.left + d), a.bottom},
                            targets::vertical_line(a.left + sigma * h, a.top, a.bottom, 2 * h),
                            {DockKind::NewDock, P{}, false, s0},
                            true});
    }
    if (!model::dock_path(layout_, s1)) {
      candidates.push_back({Rect{std::fmin(a.right, a.right - d), a.top, std::fmax(a.right, a.right - d), a.bottom},
                            targets::vertical_line(a.right - sigma * h, a.top, a.bottom, 2 * h),
                            {DockKind::NewDock, P{}, false, s1},
                            true});
    }
  }
  // Over a strip that could take the tab, only lines right at the pointer
  // still count.
  const bool past = in_tab_strip_past(x, y, moving);
  if (past) {
    // The negated comparison also removes a candidate whose distance is not a number.
    std::erase_if(candidates, [&](const auto& c) { return !(targets::distance(c.line, x, y) <= 4.0F); });
  }
  if (auto won = targets::resolve_dock(candidates, x, y)) return won;
  // No line is close enough, so the drop is left to the tab strip.
  if (past) return std::nullopt;
  for (const auto& g : dock_groups_) {
    // The first group under the pointer decides; if its zone has no edge, no further group is
    // tried.
    if (!targets::inside(g.rect, x, y)) continue;
    const auto zone = style_.fixed_zones ? targets::drop_zone(g.rect, 0, 40.0F, x, y)
                                         : targets::body_zone_on(g.rect, 0, style_.zone_fraction, g.joins,
                                                                 {true, true, true, true}, x, y);
    if (!zone) return std::nullopt;
    const std::optional<EdgeSpot>* edge = nullptr;
    switch (*zone) {
      case model::Zone::Left:
        edge = &g.left;
        break;
      case model::Zone::Right:
        edge = &g.right;
        break;
      case model::Zone::Top:
        edge = &g.top;
        break;
      case model::Zone::Bottom:
        edge = &g.bottom;
        break;
      // The remaining zones are no edge, so there is nothing to dock beside.
      default:
        return std::nullopt;
    }
    // Top and bottom are empty for groups that record_group_drops found to be custom.
    if (!*edge) return std::nullopt;
    return targets::DockDrop<P>{g.rect, (*edge)->line, (*edge)->spot, false};
  }
  return std::nullopt;
}

template <class P>
auto Renderer<P>::checked(const Act& action, const targets::DockDrop<P>& drop) const -> std::optional<DockProposal> {
  // Working on a copy leaves layout_ untouched. A refused action gives no proposal; one that
  // changes nothing gives a proposal without an action, which still carries the drop.
  model::Layout<P> copy = layout_;
  if (!model::apply_with_permissions(copy, action, permission_function())) return std::nullopt;
  if (model::same_arrangement(copy, layout_)) return DockProposal{std::nullopt, true, drop};
  return DockProposal{action, false, drop};
}

template <class P>
model::Placement<P> Renderer<P>::dock_placement(const targets::DockSpot<P>& spot) {
  using Pl = model::Placement<P>;
  if (spot.kind == DockKind::BesideColumn) return Pl{typename Pl::Column{spot.after}};
  // A BetweenGroups spot names the group above the boundary, so the placement is below it whatever
  // spot.after says.
  const bool below = spot.kind == DockKind::BetweenGroups || spot.after;
  return Pl{typename Pl::Group{below, std::nullopt}};
}

template <class P>
std::optional<std::optional<P>> Renderer<P>::dock_anchor(const targets::DockSpot<P>& spot,
                                                         const std::vector<P>& moving) const {
  const P& a = spot.panel;
  // Three results are possible: a panel to anchor on; an outer nullopt if the spot's panel has no
  // such unit in the layout; an inner nullopt if the whole unit is being moved. In a column of A
  // and B, dragging A onto a spot named after A gives B.
  if (std::find(moving.begin(), moving.end(), a) == moving.end()) return std::optional<P>{a};
  const auto unit = spot.kind == DockKind::BesideColumn ? model::UnitKind::Column : model::UnitKind::Group;
  const auto members = model::members(layout_, a, unit);
  if (!members) return std::nullopt;
  for (const P& q : *members) {
    if (std::find(moving.begin(), moving.end(), q) == moving.end()) return std::optional<P>{q};
  }
  // in_place builds a filled outer optional around an empty inner one; a plain std::nullopt would
  // mean "not found" to the callers.
  return std::optional<std::optional<P>>{std::in_place};
}

template <class P>
auto Renderer<P>::dock_tab_proposal(const P& panel, float x, float y) const -> std::optional<DockProposal> {
  // Any window under the pointer blocks docking for a single tab; dock_group_proposal makes an
  // exception for the dragged window.
  if (kept_clear(x, y) || in_flyout(x, y) || in_window(x, y)) return std::nullopt;
  const auto drop = dock_drop(x, y, {});
  if (!drop) return std::nullopt;
  // A NewDock spot carries a default-made panel, so it must be handled before dock_anchor looks at
  // spot.panel.
  if (drop->spot.kind == DockKind::NewDock) {
    const auto at = place(panel);
    const auto* dock_at = at ? at->template as<model::Place::Dock>() : nullptr;
    const auto* g = dock_at ? model::group(layout_, *at) : nullptr;
    const model::Target<P> to{typename model::Target<P>::NewDock{drop->spot.side}};
    // A panel alone in its dock group moves as that group; otherwise the panel is moved out of it.
    if (g && g->panels.size() == 1) return checked(Act{typename Act::MoveGroup{panel, to}}, *drop);
    return checked(Act{typename Act::MovePanel{panel, to}}, *drop);
  }
  const auto anchor = dock_anchor(drop->spot, {panel});
  if (!anchor) return std::nullopt;
  // The spot's whole unit is the dragged panel, so the drop would change nothing.
  if (!*anchor) return DockProposal{std::nullopt, true, *drop};
  return checked(Act{typename Act::Move{panel, **anchor, dock_placement(drop->spot)}}, *drop);
}

template <class P>
auto Renderer<P>::dock_group_proposal(const surface::GroupDrag<P>& drag, float x, float y) const
    -> std::optional<DockProposal> {
  // Dragging a group counts as dragging its window when the group is the window's root, which an
  // empty path shows.
  bool whole_window = drag.kind == surface::GroupDragKind::Window;
  if (drag.kind == surface::GroupDragKind::Group) {
    const auto at = place(drag.panel);
    const auto* w = at ? at->template as<model::Place::Window>() : nullptr;
    whole_window = w && w->path.empty();
  }
  if (kept_clear(x, y) || in_flyout(x, y)) return std::nullopt;
  for (const auto& w : window_hits_) {
    if (!targets::inside(w.rect, x, y)) continue;
    // The window being dragged may lie under the pointer and must not block its own drop. Its
    // targets are the half-open range from first_target to end_target in targets_.
    const bool own =
        whole_window && std::any_of(targets_.begin() + static_cast<std::ptrdiff_t>(w.first_target),
                                    targets_.begin() + static_cast<std::ptrdiff_t>(w.end_target),
                                    [&](const auto& t) { return targets::targets_detail::holds(t, drag.panel); });
    if (!own) return std::nullopt;
  }
  // The members are passed for a whole window so that its own tab strip does not suppress the dock
  // lines; a group that leaves others behind passes none.
  const auto drop = dock_drop(x, y, whole_window ? drag.members : std::vector<P>{});
  if (!drop) return std::nullopt;
  std::optional<model::Target<P>> to;
  if (drop->spot.kind == DockKind::NewDock) {
    to = model::Target<P>{typename model::Target<P>::NewDock{drop->spot.side}};
  } else {
    const auto anchor = dock_anchor(drop->spot, drag.members);
    if (!anchor) return std::nullopt;
    if (!*anchor) return DockProposal{std::nullopt, true, *drop};
    to = model::Target<P>{typename model::Target<P>::At{**anchor, dock_placement(drop->spot)}};
  }
  return checked(group_action(drag, *to), *drop);
}

template <class P>
bool Renderer<P>::in_window(float x, float y) const {
  return std::any_of(window_hits_.begin(), window_hits_.end(),
                     [&](const auto& w) { return targets::inside(w.rect, x, y); });
}

}  // namespace davud_kit::docking::render
