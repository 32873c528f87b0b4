/*
 * Turns a drag of one tab or of a whole group into its outcome: a host claim, a docking action, a
 * float or nothing. Both finish functions read the drag stored in kit memory under an id derived
 * from the area, offer the point to the host first, and turn to the layout's own proposals if the
 * host declines. While the button is held they paint previews; on release they remove the stored
 * drag and queue the result in out_. A window drag differs in that the window itself has been
 * moving, so cancelling it needs a move back.
 */
#pragma once
// The end of a drag in the docking renderer: drops, floats and cancels.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

// Offers the drag to the content and returns true when it claims the point. Callers then skip
// their own docking and floating for this frame, while hovering as well as on the drop.
template <class P>
bool Renderer<P>::host_drop(const surface::DragOffer<P>& offer) {
  const auto claim = content_.resolve_drag(offer);
  if (!claim) return false;
  // Feedback is painted only before the drop; on the dropping frame the claim is reported without
  // drawing.
  if (!offer.drop_now) {
    const ui::Painter fg = ui::foreground(style_.font.size);
    if (claim->highlight && layout::usable(*claim->highlight)) {
      ui::Color fill = style_.accent;
      // All four channels shrink to 15 percent, alpha included, so 200 becomes 30 and 255 becomes
      // 38. The clamp keeps the value within a byte before the cast.
      const auto scaled = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(c * 0.15), 0L, 255L));
      };
      fill = {scaled(fill.r), scaled(fill.g), scaled(fill.b), scaled(fill.a)};
      fg.fill(*claim->highlight, fill);
      fg.stroke_inside(*claim->highlight, 2.0F, style_.accent);
    }
    if (claim->marker && layout::usable(*claim->marker)) fg.fill(*claim->marker, style_.accent);
  }
  return true;
}

template <class P>
bool Renderer<P>::float_modifier() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeySuper;
}

// Undoes the live moves of a cancelled window drag by asking for the rectangle held in the drag.
// Other kinds have not moved anything yet, and a panel that has left the layout has no window to
// put back.
template <class P>
void Renderer<P>::restore_window(const surface::GroupDrag<P>& drag) {
  if (drag.kind != surface::GroupDragKind::Window || !model::place(layout_, drag.panel)) return;
  push_tested(Act{typename Act::MoveFloating{drag.panel, to_model(drag.rect)}});
}

// Settles a released title drag by trying the group dock first, then the ordinary group proposal.
// With the float modifier held, or with docking from windows switched off, both are skipped and
// just the drop point is reported.
template <class P>
void Renderer<P>::drop_window(const surface::GroupDrag<P>& drag, float x, float y, bool plain_float) {
  if (!plain_float && style_.dock_from_window) {
    if (auto docked = dock_group_proposal(drag, x, y)) {
      // A dock result without an action still ends the drop, so the pointer position does not fall
      // through to the second proposal.
      if (docked->action) push_tested(*docked->action);
      return;
    }
    if (auto proposal = group_proposal(drag, x, y)) {
      push_tested(proposal->action);
      return;
    }
  }
  out_.window_drop = std::pair{drag.panel, std::pair{x, y}};
}

template <class P>
void Renderer<P>::finish_group_drag() {
  const Id key = ui::derive(area_.id, "group-drag");
  auto drag = kit_.memory().template get<surface::GroupDrag<P>>(key);
  if (!drag) return;
  // A member that left the layout or may no longer move ends the drag.
  const bool stale = area_.locked || std::any_of(drag->members.begin(), drag->members.end(), [&](const P& p) {
                       return !place(p) || !content_.permissions(p).movable;
                     });
  if (stale) {
    kit_.memory().template remove<surface::GroupDrag<P>>(key);
    return;
  }
  if (cancelled()) {
    restore_window(*drag);
    return;
  }
  // Without a pointer position the drag stays in memory and can go on in a later frame.
  const auto pointer = ui::pointer();
  if (!pointer) return;
  const auto [x, y] = *pointer;
  const bool released = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const bool plain = float_modifier();
  {
    std::optional<Rect> ghost;
    // A window drag passes no ghost because the window itself follows the pointer.
    if (drag->kind != surface::GroupDragKind::Window) ghost = group_ghost(*drag, x, y);
    if (host_drop({drag->panel, drag->members, true, x, y, area_rect_, released, ghost})) {
      if (released) surface::cancel_drag<P>(kit_, area_.id);
      return;
    }
  }
  // The stored drag goes before the outcome is chosen, so that each early return below still ends
  // it. Past this block a released drag is never a window drag.
  if (released) {
    kit_.memory().template remove<surface::GroupDrag<P>>(key);
    if (kept_clear(x, y)) return;
    if (drag->kind == surface::GroupDragKind::Window) {
      drop_window(*drag, x, y, plain);
      return;
    }
  }
  std::optional<Proposal> proposal;
  if (!plain) proposal = group_proposal(*drag, x, y);
  if (!released && drag->kind != surface::GroupDragKind::Window) paint_ghost(*drag, group_ghost(*drag, x, y));
  if (!released) paint_float_hint(x, y);
  if (proposal) {
    paint_preview(*proposal, false, drag->members);
    out_.dragged_group = drag->panel;
  } else if (drag->kind != surface::GroupDragKind::Window && style_.tear_off &&
             (plain || !targets::inside(drag->source, x, y))) {
    // Reached when no dock was proposed: the group tears off once the pointer is outside its
    // source, or anywhere with the modifier held. The float is previewed and kept only if the
    // layout accepts it.
    const Rect rect = group_ghost(*drag, x, y);
    Act action = group_action(*drag, model::Target<P>{typename model::Target<P>::Float{to_model(rect)}});
    if (accepted(action)) {
      proposal = Proposal{action, rect, std::nullopt};
      paint_preview(*proposal, true, drag->members);
    }
  }
  if (released && proposal) {
    // A press that moved less than 2 points was a click.
    if (std::hypot(x - drag->grab.first, y - drag->grab.second) < 2.0F) return;
    out_.actions.push_back(proposal->action);
    // A group that ends up floating reports its drop point as well as its action; a docked one
    // reports the action alone.
    const auto* to = target_of(proposal->action);
    if (to && std::get_if<typename model::Target<P>::Float>(&to->value)) {
      out_.window_drop = std::pair{drag->panel, std::pair{x, y}};
    }
  }
}

// Finds the target inside the three action kinds handled here and returns null for the rest. The
// pointer refers into the action passed in, so it must not outlive that action.
template <class P>
const model::Target<P>* Renderer<P>::target_of(const Act& a) {
  if (const auto* m = a.template as<typename Act::MoveGroup>()) return &m->to;
  if (const auto* m = a.template as<typename Act::MoveColumn>()) return &m->to;
  if (const auto* m = a.template as<typename Act::MoveWindow>()) return &m->to;
  return nullptr;
}

// Handles the single-panel drag in the same order as the group version: validity, pointer, host,
// then proposal. The state is removed on release whether or not anything is dropped.
template <class P>
void Renderer<P>::finish_drag() {
  const Id key = ui::derive(area_.id, "drag");
  auto drag = kit_.memory().template get<surface::Drag<P>>(key);
  if (!drag) return;
  if (cancelled()) return;
  // A panel that left the layout ends its drag.
  if (!place(drag->panel)) {
    surface::cancel_drag<P>(kit_, area_.id);
    return;
  }
  const auto pointer = ui::pointer();
  if (!pointer) return;
  const auto [x, y] = *pointer;
  // This is a latch: once the pointer has left the source rectangle the flag stays set, even if
  // the pointer returns. It is written back to memory so that later frames see it.
  if (!drag->undocked && !targets::inside(drag->rect, x, y)) {
    drag->undocked = true;
    kit_.memory().insert(key, *drag);
  }
  const bool released = !ImGui::IsMouseDown(ImGuiMouseButton_Left);
  std::optional<Rect> float_rect;
  {
    if (perms(drag->panel).floatable) {
      // The grab point stays under the pointer, within the new window's
      // width and its header.
      const auto size = float_size(drag->panel, drag->rect);
      // A tab grabbed at x 300 whose new window is 200 wide uses 200 instead, so with the pointer
      // at 500 the window spans 300 to 500 before clamping.
      const float gx = std::fmin(drag->grab.first, size[0]);
      const float gy = std::fmin(drag->grab.second, style_.header_height);
      float_rect = clamp_float({x - gx, y - gy, x - gx + size[0], y - gy + size[1]}, bounds_);
    }
    if (host_drop({drag->panel, {drag->panel}, false, x, y, area_rect_, released, float_rect})) {
      if (released) surface::cancel_drag<P>(kit_, area_.id);
      return;
    }
  }
  // With the float modifier held the panel floats wherever it is dropped.
  std::optional<Proposal> proposal;
  // This branch never falls back to docking: if the panel may not float or the area is locked,
  // there is no proposal at all.
  if (float_modifier() || drag->undock) {
    if (float_rect && !area_.locked) {
      Act action{typename Act::Float{drag->panel, to_model(*float_rect)}};
      if (accepted(action)) proposal = Proposal{action, *float_rect, std::nullopt};
    }
  } else {
    proposal = tab_proposal(*drag, x, y);
  }
  if (!released) paint_zone_indicators(drag->panel, x, y, proposal);
  if (proposal) {
    paint_preview(*proposal, proposal->action.template as<typename Act::Float>() != nullptr, {drag->panel});
  }
  if (proposal && !released) paint_float_hint(x, y);
  if (released) {
    kit_.memory().template remove<surface::Drag<P>>(key);
    // A press that moved less than 2 points was a click.
    const bool moved = std::hypot(x - drag->start.first, y - drag->start.second) >= 2.0F;
    // A shift of 1 point each way is about 1.41 and counts as a click, while exactly 2 points
    // counts as a drag. Focus moves to the panel only together with a queued action.
    if (proposal && moved) {
      out_.actions.push_back(proposal->action);
      out_.focused = drag->panel;
    }
  }
}

}  // namespace davud_kit::docking::render
