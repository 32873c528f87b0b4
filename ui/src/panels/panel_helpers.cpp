/*
 * Draws panel title bands and a scroll thumb in a strip beside a scrolling area. The thumb's
 * geometry and the offset a gesture asks for are worked out apart from drawing and input. A scroll
 * takes two steps: gutter_scroll leaves the wanted offset in the kit's memory under a key made
 * from the area's id, and with_pending_offset later takes it out and gives it to ImGui before the
 * area's window begins. Both sides must arrive at the same id, or the request is never picked up.
 */
#include "davud/ui/panels/panel_helpers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels {

namespace {

using widgets::opaque;
using widgets::Rgba;

// Each channel c becomes the whole part of min(255, 0.9 c + 26): the hovered thumb.
Rgba lifted(Rgba c) {
  // For example, 54 gives 74.6 and is stored as 74, while 255 gives 255.5 and ends at 255.
  auto ch = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255.0F, std::floor(0.9F * static_cast<float>(v) + 26.0F)));
  };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}

}  // namespace

// Returns nothing when the content fits the view to within half a point. A view of 200 over
// content of 800 gives a range of 600, a thumb of 50 and a travel of 150, so an offset of 300 puts
// the thumb 75 below the view's top.
std::optional<GutterThumb> gutter_thumb(const ScrollOutput& area) {
  const float view = area.visible.height();
  const float content = area.content;
  if (content <= view + 0.5F) return std::nullopt;
  GutterThumb t;
  t.largest = content - view;
  // A view of 100 over content of 1000 would give a thumb of 10; the minimum makes it 20, and the
  // travel becomes 80 to match.
  const float thumb = std::max(view * view / content, 20.0F);
  t.travel = view - thumb;
  t.offset = std::clamp(area.offset, 0.0F, std::max(area.largest, 0.0F));
  t.top = area.visible.top + (t.largest > 0 ? t.travel * t.offset / t.largest : 0.0F);
  t.bottom = t.top + thumb;
  return t;
}

// A drag takes precedence over a click. With a range of 600 and a travel of 150, dragging by 15
// scrolls by 60; a click above or below the thumb moves by one view height, and a click on the
// thumb keeps the offset.
std::optional<float> gutter_target(const ScrollOutput& area, const GutterThumb& thumb, std::optional<float> drag_dy,
                                   std::optional<float> click_y) {
  float change = 0;
  if (drag_dy) {
    change = thumb.largest * *drag_dy / std::max(thumb.travel, 1.0F);
  } else if (click_y) {
    const float view = area.visible.height();
    if (*click_y < thumb.top) {
      change = -view;
    } else if (*click_y > thumb.bottom) {
      change = view;
    }
  } else {
    return std::nullopt;
  }
  return std::clamp(thumb.offset + change, 0.0F, thumb.largest);
}

void panel_header(std::string_view title) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // InvisibleButton below must not get a zero width, even in a panel with no room left.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 end(at.x + width, at.y + 22.0F);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at, end, widgets::packed(widgets::themed(opaque(216, 218, 222), opaque(26, 28, 33))));
  widgets::draw_text(painter, widgets::Family::Bold, 11.5F, at.x + 8.0F, at.y + 11.0F, widgets::Anchor::LeftCenter,
                     widgets::themed(opaque(30, 32, 36), opaque(208, 212, 222)), i18n::tr(title));
  painter.AddLine(ImVec2(at.x, end.y - 0.5F), ImVec2(end.x, end.y - 0.5F),
                  widgets::packed(widgets::themed(opaque(100, 103, 109), opaque(9, 10, 12))), 1.0F);
  // The band senses hovering only.
  ImGui::InvisibleButton(std::string("##header_").append(title).c_str(), ImVec2(width, 22.0F),
                         ImGuiButtonFlags_None);
}

// ImGui mixes the current ID stack into the hash, so this has to run in the ID scope where the
// scrolling area is begun.
unsigned scroll_area_id(std::string_view id_text) {
  return ImGui::GetID(id_text.data(), id_text.data() + id_text.size());
}

davud_kit::ui::Id pending_key(unsigned area_id) { return davud_kit::ui::derive(area_id, "gutter_target"); }

void gutter_scroll(davud_kit::ui::Context& kit, const Rect& strip, const ScrollOutput& area) {
  const std::optional<GutterThumb> thumb = gutter_thumb(area);
  if (!thumb) return;
  const Rect clip = davud_kit::imgui::current_clip_rect();
  // Only the part of the strip inside the clip rectangle reacts to the mouse. The intersection can
  // come out empty or negative, hence the size test before the item is added.
  const Rect sense{std::max(strip.left, clip.left), std::max(area.visible.top, clip.top),
                   std::min(strip.right, clip.right), std::min(area.visible.bottom, clip.bottom)};
  const ImGuiID gutter_id = davud_kit::ui::derive(area.id, "gutter");
  bool hovered = false;
  bool held = false;
  bool pressed = false;
  if (sense.width() > 0 && sense.height() > 0) {
    davud_kit::imgui::item_size(ImVec2(0, 0));
    if (davud_kit::imgui::add_item(sense, gutter_id)) {
      pressed = davud_kit::imgui::button_behavior(sense, gutter_id, &hovered, &held, davud_kit::imgui::Press::OnClick);
    }
  }
  Rgba colour = widgets::themed(opaque(200, 203, 208), opaque(54, 58, 69));
  if (hovered || held) colour = lifted(colour);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(strip.left + 2.0F, thumb->top),
                                            ImVec2(strip.right - 2.0F, thumb->bottom), widgets::packed(colour), 3.0F);
  std::optional<float> drag;
  std::optional<float> click;
  const ImGuiIO& io = ImGui::GetIO();
  // The frame of the press counts as a click; later frames with the button held apply that frame's
  // mouse movement.
  if (held && !pressed) {
    drag = io.MouseDelta.y;
  } else if (pressed && ImGui::IsMousePosValid()) {
    click = io.MousePos.y;
  }
  const std::optional<float> target = gutter_target(area, *thumb, drag, click);
  if (!target || (drag && *drag == 0.0F)) return;
  kit.memory().insert(pending_key(area.id), *target);
}

void with_pending_offset(davud_kit::ui::Context& kit, std::string_view id_text) {
  const std::optional<float> target = kit.memory().take<float>(pending_key(scroll_area_id(id_text)));
  // A negative x tells ImGui to leave the horizontal scroll alone. The call affects the next
  // window begun, so it must come right before the area's own.
  if (target) ImGui::SetNextWindowScroll(ImVec2(-1.0F, *target));
}

// Reads the scrolling window that is current, so call it between that area's begin and end.
ScrollOutput current_scroll_output() {
  const davud_kit::imgui::Scrolling scrolling = davud_kit::imgui::current_scrolling();
  ScrollOutput out;
  out.id = scrolling.child_id;
  out.offset = scrolling.offset;
  out.largest = scrolling.largest;
  out.content = scrolling.content;
  out.visible = scrolling.visible;
  return out;
}

}  // namespace davud_ui::panels
