/*
 * Lays out, senses and paints an icon button in a single call. show reserves the space, gets the
 * response, announces the button, then picks a look from that response and paints fill, frame,
 * icon and focus ring in that order. The stroke helpers return nothing when there is no usable
 * width, and show then skips that layer.
 */
#include "davud/kit/buttons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace davud_kit::buttons {

// Selection wins over a press and a press over the state; without a pressed look of its own, a
// held button falls through to the switch.
IconVisuals IconButtonStyle::visuals(bool is_selected, int state, bool is_pressed) const {
  if (is_selected) return selected;
  if (is_pressed && pressed) return *pressed;
  switch (state) {
    case 1: return hovered;
    case 2: return selected;
    default: return inactive;
  }
}

bool IconButton::valid_size() const {
  return std::isfinite(size[0]) && std::isfinite(size[1]) && size[0] > 0.0F && size[1] > 0.0F && size[0] <= 4096.0F &&
         size[1] <= 4096.0F;
}

// The cap at half the shorter side keeps opposite strokes from overlapping: a width of 8 on a 20
// by 10 rect becomes 5.
std::optional<float> frame_stroke(const IconVisuals& look, const layout::Rect& rect) {
  if (!std::isfinite(look.stroke_width) || !(look.stroke_width > 0.0F)) return std::nullopt;
  return std::fmin(look.stroke_width, std::fmin(rect.width(), rect.height()) / 2);
}

std::optional<Ring> focus_ring(const layout::Rect& rect, float focus_width, ui::Color color) {
  // The negated comparisons also refuse NaN, which a plain "<= 4" test would let through.
  if (!(rect.width() > 4.0F) || !(rect.height() > 4.0F)) return std::nullopt;
  if (!std::isfinite(focus_width) || !(focus_width > 0.0F)) return std::nullopt;
  const layout::Rect ring = layout::shrink(rect, 2.0F);
  const float width = std::fmin(focus_width, std::fmin(ring.width(), ring.height()) / 2);
  if (!(width > 0.0F) || color.transparent()) return std::nullopt;
  return Ring{ring, width};
}

ui::Response IconButton::show(ui::Context& kit, ui::Id id, const IconPainter& paint_icon) const {
  const bool ok = valid_size();
  // Read before ItemSize, which moves the cursor past the button.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 allotted = ok ? ImVec2(size[0], size[1]) : ImVec2(0, 0);
  ImGui::ItemSize(allotted);
  const layout::Rect rect{at.x, at.y, at.x + allotted.x, at.y + allotted.y};
  const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  ui::Response r = ui::interact(kit, rect, id, ok && !disabled ? ui::Sense::clicks() : ui::Sense::none());
  if (!ok) r.hovered = ImGui::IsMouseHoveringRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom));
  kit.access().announce({id, ui::Role::Button, std::string(label), {}, ok && !disabled, selected, 0, rect});
  // A button with an invalid size is still announced, as disabled, but takes no space and paints
  // nothing.
  if (!ok) return r;
  const IconVisuals look = style.visuals(selected, r.hovered ? 1 : 0, r.held);
  const ui::Painter painter = ui::painter(ImGui::GetFontSize());
  const float radius = static_cast<float>(style.corner_radius[0]);
  painter.fill(rect, look.fill, radius);
  if (const auto w = frame_stroke(look, rect); w && !look.stroke_color.transparent()) {
    painter.stroke_inside(rect, *w, look.stroke_color, radius);
  }
  paint_icon(painter, rect, look.icon_color);
  if (r.has_focus && ui::window_focused()) {
    if (const auto ring = focus_ring(rect, style.focus_width, style.focus_color)) {
      painter.stroke_inside(ring->rect, ring->width, style.focus_color, radius);
    }
  }
  return r;
}

}  // namespace davud_kit::buttons
