/*
 * Runs a draggable splitter handle for one pass: a drag, arrow keys and accessibility requests
 * become one signed delta, and the handle is announced and painted. The handle does not move
 * itself; the caller has to apply the returned delta. A marker in the kit's memory remembers
 * between passes that a drag borrowed the focus, so that it can be given back.
 */
#include "davud/kit/layout/resize.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace davud_kit::layout::resize {

namespace {
// Holds no data, since its presence under the key is the whole message.
struct PointerFocus {};
bool finite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}
Rect hit_rect(const ResizeHandle& h) {
  if (h.axis == SplitAxis::Horizontal) return {h.rect.left - h.grab, h.rect.top, h.rect.right + h.grab, h.rect.bottom};
  return {h.rect.left, h.rect.top - h.grab, h.rect.right, h.rect.bottom + h.grab};
}
}  // namespace

bool ResizeHandle::usable() const {
  if (!finite(rect)) return false;
  const float w = rect.width();
  const float h = rect.height();
  // Finite edges can still be so far apart that their difference overflows. Writing !(w > 0)
  // rejects NaN as well.
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0F) || !(h > 0.0F)) return false;
  if (!std::isfinite(grab) || grab < 0.0F || grab > 4096.0F) return false;
  if (!std::isfinite(step) || !(step > 0.0F)) return false;
  const Rect hit = hit_rect(*this);
  if (!finite(hit) || !(hit.width() >= 0.0F) || !(hit.height() >= 0.0F)) return false;
  if (value && (!std::isfinite(value->value) || !std::isfinite(value->lo) || !std::isfinite(value->hi) ||
                value->lo > value->hi)) {
    return false;
  }
  return true;
}

void drag_focus(ui::Context& kit, const ui::Response& response) {
  const ui::Id marker = ui::derive(response.id, "pointer-focus");
  if (response.drag_started) {
    // A handle that already had focus gets no marker, so it keeps its focus after the drag.
    if (!response.has_focus) kit.memory().insert(marker, PointerFocus{});
    ui::request_focus(kit, response.id);
  }
  if (response.drag_stopped) {
    if (kit.memory().take<PointerFocus>(marker)) ui::surrender_focus(kit, response.id);
  }
}

std::pair<ui::Response, float> ResizeHandle::show(ui::Context& kit, const std::vector<AccessAction>& requests) const {
  const bool ok = usable();
  const bool enabled = ok && (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  // An unusable or disabled handle still goes through interact, with an empty rectangle and no
  // sense, so the caller gets a response either way.
  ui::Response response = ui::interact(kit, ok && enabled ? hit_rect(*this) : Rect{}, id,
                                       ok && enabled ? ui::Sense::drags() : ui::Sense::none());
  response.rect = rect;
  float delta = 0.0F;
  if (ok && enabled) {
    drag_focus(kit, response);
    // Focus may have just been lent by the drag.
    ImGuiContext& g = *GImGui;
    const ImGuiID imgui_id = kit.imgui_id(id);
    response.has_focus = g.NavId == imgui_id && g.NavWindow == g.CurrentWindow;
    const bool horizontal = axis == SplitAxis::Horizontal;
    if (response.dragged) delta = horizontal ? response.drag_dx : response.drag_dy;
    if (response.has_focus) {
      const ImGuiKey dec = horizontal ? ImGuiKey_LeftArrow : ImGuiKey_UpArrow;
      const ImGuiKey inc = horizontal ? ImGuiKey_RightArrow : ImGuiKey_DownArrow;
      // Owning the arrow keys keeps ImGui's navigation from moving the focus away on the same
      // press.
      ImGui::SetKeyOwner(dec, imgui_id);
      ImGui::SetKeyOwner(inc, imgui_id);
      const ImGuiIO& io = g.IO;
      const bool plain = !io.KeyCtrl && !io.KeySuper;
      if (plain && ImGui::IsKeyPressed(dec, ImGuiInputFlags_Repeat, imgui_id)) delta -= step;
      if (plain && ImGui::IsKeyPressed(inc, ImGuiInputFlags_Repeat, imgui_id)) delta += step;
    }
    float acc = 0.0F;
    for (const auto& r : requests) {
      switch (r.kind) {
        case AccessAction::Kind::Increment: acc += step; break;
        case AccessAction::Kind::Decrement: acc -= step; break;
        case AccessAction::Kind::SetValue:
          if (value && r.number && std::isfinite(*r.number)) {
            // An absolute value becomes a change from the current one and replaces what came
            // before, including drag and keys. With a value of 40 in 0 to 100, a request for 130
            // gives +60; later increments add to that.
            acc = std::fmin(std::fmax(*r.number, value->lo), value->hi) - value->value;
            delta = 0.0F;
          }
          break;
        case AccessAction::Kind::Other: break;
      }
    }
    // Requests are about the value, so invert flips them, while drag and arrow keys already follow
    // the screen direction.
    delta += invert ? -acc : acc;
    if (!std::isfinite(delta)) delta = 0.0F;
    response.changed = delta != 0.0F;
  }

  ui::AccessNode node;
  node.id = id;
  node.role = ui::Role::Splitter;
  node.label = label;
  // The node is announced even when the handle is disabled or unusable. Its value is the one
  // before this pass's delta.
  node.enabled = ok && enabled;
  if (value && ok) node.value = std::to_string(value->value);
  kit.access().announce(std::move(node));

  if (ok && enabled) {
    const ui::Painter p = ui::painter(12.0F);
    // A drag also gives the handle focus, so it has to be tested first or the focus colour would
    // hide the drag colour.
    if (response.dragged) {
      p.fill(rect, drag_color);
    } else if (response.has_focus) {
      p.fill(rect, focus_color);
    } else if (response.hovered) {
      p.fill(rect, hover_color);
    }
    if (response.hovered || response.dragged) {
      ui::set_cursor(axis == SplitAxis::Horizontal ? ui::Cursor::ResizeHorizontal : ui::Cursor::ResizeVertical);
    }
  }
  return {response, delta};
}

}  // namespace davud_kit::layout::resize
