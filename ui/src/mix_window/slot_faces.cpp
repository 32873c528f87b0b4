/*
 * Paints the two faces of a slot row, empty and filled, straight into the given draw list, with an
 * optional mark centred 6 points from the left edge; hit testing and layout stay with the caller.
 */
#include "davud/ui/mix_window/slot_faces.h"

#include <imgui.h>

#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::slots {

void empty_slot(ImDrawList& painter, const widgets::Rect& row, bool hovered, std::string_view mark) {
  painter.AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                        hovered ? IM_COL32(255, 255, 255, 24) : IM_COL32(0, 0, 0, 60), 2.0F);
  if (mark.empty()) return;
  widgets::draw_text(painter, widgets::Family::Bold, 8.0F, row.left + 6.0F, row.center_y(), widgets::Anchor::Center,
                     {110, 114, 124, 255}, mark);
}

void used_slot(ImDrawList& painter, const widgets::Rect& row, widgets::Rgba first, widgets::Rgba second,
               std::string_view mark, std::string_view name, widgets::Rgba text) {
  painter.AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                        widgets::packed(widgets::mix(first, second, 0.5F)), 2.0F);
  // Without room for a number the name takes the whole slot.
  float name_left = row.left + 2.0F;
  // With a mark the name starts 12 points in, just past the divider at 11.5; without one it starts
  // 2 points in.
  if (!mark.empty()) {
    widgets::draw_text(painter, widgets::Family::Bold, 8.0F, row.left + 6.0F, row.center_y(), widgets::Anchor::Center,
                       text, mark);
    painter.AddLine(ImVec2(row.left + 11.5F, row.top + 2.0F), ImVec2(row.left + 11.5F, row.bottom - 2.0F),
                    IM_COL32(0, 0, 0, 90));
    name_left = row.left + 12.0F;
  }
  painter.PushClipRect(ImVec2(name_left, row.top), ImVec2(row.right, row.bottom), true);
  const float space = row.right - name_left;
  const float width = widgets::text_size(widgets::Family::Bold, 9.5F, name).first;
  // A name that fits is centred in the space left. A longer one starts 1 point in and is cut by
  // the clip on the right, so its beginning stays readable.
  const float x = width <= space ? name_left + (space - width) / 2.0F : name_left + 1.0F;
  widgets::draw_text(painter, widgets::Family::Bold, 9.5F, x, row.center_y(), widgets::Anchor::LeftCenter, text, name);
  painter.PopClipRect();
}

}  // namespace davud_ui::mix_window::slots
