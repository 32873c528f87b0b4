/*
 * The Renderer lives for one call, so whatever must last longer sits in kit.memory() under keys
 * derived from the area's id. show first refuses unusable input, then settles what the previous
 * frame left behind: blocked input, a running drag, tab focus. Only then is the renderer built to
 * draw the tree, the flyout and the windows and to finish the drags, all filling one output. At
 * the end the hit rectangles, focus, drag frame, float space and owned ids are stored for the next
 * call. A refused call returns before that storing step.
 */
#pragma once
// One frame of the docking widget: validate, lay out, paint, run gestures and
// return the proposed actions. The layout it is given is never changed.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "davud/kit/docking/render/renderer.h"
#include "davud/kit/focus.h"

namespace davud_kit::docking::render {

namespace show_detail {

// Cancelling the drag keeps a gesture from running on across a frame that draws nothing.
template <class P>
surface::DockOutput<P> refused(ui::Context& kit, ui::Id area, DockError error) {
  surface::cancel_drag<P>(kit, area);
  surface::DockOutput<P> out;
  out.error = error;
  return out;
}

// The rectangle the current window still has for content.
inline Rect available_rect() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  return {at.x, at.y, at.x + avail.x, at.y + avail.y};
}

}  // namespace show_detail

template <class P>
auto Renderer<P>::show(DockArea<P> area, ui::Context& kit, const model::Layout<P>& layout,
                       const surface::DockStyle& style, surface::DockContent<P>& content) -> DockOutput<P> {
  const Rect rect = layout::round_32(show_detail::available_rect());
  if (auto valid = model::validate(layout); !valid) return show_detail::refused<P>(kit, area.id, valid.error());
  if (!style.valid() || !layout::usable(rect)) return show_detail::refused<P>(kit, area.id, DockError::InvalidGeometry);
  // This walks the given layout, not the filtered view, so a hidden panel with invalid limits also
  // refuses the frame.
  for (const P& p : model::panels(layout)) {
    if (!content.limits(p).valid()) return show_detail::refused<P>(kit, area.id, DockError::InvalidGeometry);
  }
  auto& memory = kit.memory();
  const ui::Id blocked_key = ui::derive(area.id, "input-blocked");
  const bool was_blocked = memory.get<bool>(blocked_key).value_or(false);
  // Only the change from unblocked to blocked cancels. A missing record reads as false, so an area
  // that starts out blocked cancels once.
  if (area.input_blocked && !was_blocked) surface::cancel_drag<P>(kit, area.id);
  memory.insert(blocked_key, area.input_blocked);

  if (auto frame = memory.take<surface::DragFrame<P>>(surface::drag_frame_key(area.id))) {
    // The caller may have ignored last frame's actions or applied them, and both shapes are
    // accepted. Any other shape means the layout changed under the drag, which then ends.
    if (!(model::shape(layout) == model::shape(frame->layout))) {
      model::Layout<P> replay = frame->layout;
      for (const auto& a : frame->actions) {
        // Each action runs on its own copy, so one that fails leaves replay untouched: if the
        // second of three fails, the first and third still count.
        model::Layout<P> attempt = replay;
        if (model::apply(attempt, a)) replay = std::move(attempt);
      }
      if (!(model::shape(layout) == model::shape(replay))) surface::cancel_drag<P>(kit, area.id);
    }
  }

  // Escape or the window losing focus ends whatever the pointer was doing
  // here: tab and group drags, title-strip moves and frame resizes. A window
  // dragged by its title goes back where the drag found it.
  std::optional<surface::GroupDrag<P>> cancelled_window;
  {
    // These ids were recorded by the previous call, as nothing has been drawn yet in this one.
    const auto owned =
        memory.get<surface::OwnedIds>(ui::derive(area.id, "owned-interactions")).value_or(surface::OwnedIds{});
    const ui::Id dragged = ui::dragged_id(kit);
    const bool busy = surface::is_dragging<P>(kit, area.id) ||
                      memory.get<surface::GroupDrag<P>>(ui::derive(area.id, "group-drag")) ||
                      (dragged != 0 && std::find(owned.ids.begin(), owned.ids.end(), dragged) != owned.ids.end());
    const bool lost = focus::lost(kit);
    if (busy && (lost || ImGui::IsKeyPressed(ImGuiKey_Escape, false))) {
      // The group drag is copied out before cancel_drag runs, because restore_window needs it once
      // the renderer exists.
      cancelled_window = memory.get<surface::GroupDrag<P>>(ui::derive(area.id, "group-drag"));
      surface::cancel_drag<P>(kit, area.id);
    }
  }

  // A focused tab whose panel was moved by someone else loses its focus.
  if (auto focus = memory.get<surface::TabFocus<P>>(surface::tab_focus_key(area.id))) {
    const ui::Id tab_id = ui::derive(area.id, "tab", focus->panel);
    if (ui::focused_id(kit) == tab_id) {
      const auto now = model::place(layout, focus->panel);
      // A panel that is gone always gives up focus. One that moved keeps it if the last frame
      // proposed actions, since the move may be their result.
      if (!now || (now != focus->place && !focus->had_actions)) ui::surrender_focus(kit, tab_id);
    }
  }

  Rect bounds = ui::screen_content_rect();
  if (area.bounds) bounds = layout::intersect(bounds, *area.bounds);

  render::frame::FrameState<P> state;
  const auto shown = render::frame::view(layout, area.maximized, area.filter, content, state, !style.fixed_zones);
  // The renderer is given the address of drawn, so shown has to stay alive until the renderer is
  // done.
  const model::Layout<P>& drawn = shown ? *shown : layout;
  render::Renderer<P> renderer(kit, area, style, content, layout, rect, bounds, &drawn, std::move(state));
  auto previous = memory.take<surface::ViewFloatSpace<P>>(surface::float_space_key(area.id));
  // This must follow construction, which fills the place index used to drop measurements of absent
  // panels, and precede drawing, which looks the measurements up.
  if (previous) renderer.carry_measurements(std::move(previous->measurements));
  renderer.float_space().area = rect;
  renderer.float_space().fixed_zones = style.fixed_zones;
  if (cancelled_window) renderer.restore_window(*cancelled_window);

  if (drawn.root) {
    renderer.tree(*drawn.root, rect);
    // The walk places its items by absolute rectangles, so the cursor is put back and a Dummy
    // claims the whole area; otherwise the surrounding ImGui window would not advance past it.
    ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
    ImGui::Dummy(ImVec2(rect.width(), rect.height()));
  }
  renderer.flyout();
  renderer.floating();
  // The finishing steps come after all drawing, which is what collects this frame's drop targets
  // and owned ids.
  renderer.finish_group_drag();
  renderer.finish_drag();
  renderer.report_flyout();

  const std::vector<ui::Id>& owned = renderer.owned();
  memory.insert(surface::hits::key(area.id), surface::hits::HitRects<P>{layout, renderer.hit_rects()});

  DockOutput<P>& out = renderer.output();
  std::optional<surface::TabFocus<P>> focus;
  const ui::Id focused = ui::focused_id(kit);
  // An id cannot be turned back into a panel, so the focused panel is found by deriving the tab id
  // of each one in turn.
  for (const P& p : model::panels(layout)) {
    if (focused == ui::derive(area.id, "tab", p)) {
      focus = surface::TabFocus<P>{p, renderer.place(p), !out.actions.empty()};
      break;
    }
  }
  if (focus) {
    memory.insert(surface::tab_focus_key(area.id), *focus);
  } else {
    memory.remove<surface::TabFocus<P>>(surface::tab_focus_key(area.id));
  }
  const ui::Id dragged = ui::dragged_id(kit);
  // The record is written only while a gesture is under way. It holds a copy of the actions
  // because out is still to be returned.
  if ((dragged != 0 && std::find(owned.begin(), owned.end(), dragged) != owned.end()) ||
      surface::is_dragging<P>(kit, area.id) || memory.get<surface::GroupDrag<P>>(ui::derive(area.id, "group-drag"))) {
    memory.insert(surface::drag_frame_key(area.id), surface::DragFrame<P>{layout, out.actions});
  }
  memory.insert(surface::float_space_key(area.id), std::move(renderer.float_space()));
  memory.insert(ui::derive(area.id, "owned-interactions"), surface::OwnedIds{owned});
  // out is a reference into the renderer, so without std::move the output would be copied.
  return std::move(out);
}

}  // namespace davud_kit::docking::render
