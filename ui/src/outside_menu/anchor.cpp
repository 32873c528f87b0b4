/*
 * Gives menu anchors their ImGui side: it turns the item just submitted into the kit's Response
 * and draws a combo-style box that returns one. choice_box takes its input from an invisible
 * button, paints frame, arrow and text over it by hand, then announces the box. It opens no menu
 * itself; the caller reads the click from the Response.
 */
#include "davud/ui/outside_menu/anchor.h"

#include <string>

#include <imgui.h>

#include "davud/kit/imgui/drawing.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::outside_menu {

// Must run straight after the item it describes, since ImGui's item queries answer for the last
// one submitted.
davud_kit::ui::Response last_item(bool clicked) {
  davud_kit::ui::Response out;
  out.id = ImGui::GetItemID();
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  out.rect = {lo.x, lo.y, hi.x, hi.y};
  out.hovered = ImGui::IsItemHovered();
  out.clicked = clicked;
  return out;
}

davud_kit::ui::Response choice_box(davud_kit::ui::Context& kit, std::string_view id, std::string_view name,
                                   std::string_view shown, float width) {
  const float height = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // width must be positive: ImGui asserts on a zero-sized button, and the painted rectangle uses
  // the same number.
  const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), ImVec2(width, height));
  auto response = last_item(clicked);
  const bool held = ImGui::IsItemActive();
  const ImGuiStyle& style = ImGui::GetStyle();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 end(at.x + width, at.y + height);
  const ImGuiCol fill = held ? ImGuiCol_FrameBgActive : response.hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
  painter.AddRectFilled(at, end, ImGui::GetColorU32(fill), style.FrameRounding);
  if (style.FrameBorderSize > 0.0F) {
    painter.AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, style.FrameBorderSize);
  }
  // The arrow's square at the right end, as the toolkit draws its own combo boxes.
  const float arrow_left = end.x - height;
  painter.AddRectFilled(ImVec2(arrow_left, at.y), end,
                        ImGui::GetColorU32(response.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button),
                        style.FrameRounding, ImDrawFlags_RoundCornersRight);
  // Centres an arrow of font size in the square: a height of 19 and a font size of 13 leave 3 on
  // each side.
  const float arrow_pad = (height - ImGui::GetFontSize()) * 0.5F;
  davud_kit::imgui::render_arrow(&painter, ImVec2(arrow_left + arrow_pad, at.y + arrow_pad), ImGui::GetColorU32(ImGuiCol_Text),
                     ImGuiDir_Down, 1.0F);
  const ImVec2 text_at(at.x + style.FramePadding.x, at.y + style.FramePadding.y);
  // The text ends one inner spacing before the arrow's square, so a long value is clipped there.
  davud_kit::imgui::render_text_clipped(text_at, ImVec2(arrow_left - style.ItemInnerSpacing.x, end.y), shown.data(),
                           shown.data() + shown.size(), nullptr, ImVec2(0.0F, 0.0F));
  widgets::announce(kit, response.id, davud_kit::ui::Role::ComboBox, name, response.rect, shown);
  return response;
}

}  // namespace davud_ui::outside_menu
