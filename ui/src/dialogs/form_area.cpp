/*
 * Draws form content in a child region that grows as tall as its content, and supplies two themed
 * text colours.
 */
#include "davud/ui/dialogs/form_area.h"

#include <imgui.h>

namespace davud_ui::dialogs {

void form_area(const char* id, float width, float row_gap, const std::function<void()>& content) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, row_gap));
  if (ImGui::BeginChild(id, ImVec2(width, 0.0F), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoScrollbar)) {
    content();
  }
  // ImGui requires EndChild even when BeginChild returned false.
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

widgets::Rgba strong_text() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }
widgets::Rgba weak_text() { return widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158)); }

}  // namespace davud_ui::dialogs
