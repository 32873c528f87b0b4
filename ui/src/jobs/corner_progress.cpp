/*
 * Draws a small window in the bottom right corner of the main viewport, with a turning arc beside
 * a line of text. It keeps no state: the caller shows it again every frame for as long as the work
 * lasts.
 */
#include "davud/ui/jobs/corner_progress.h"

#include <imgui.h>

namespace davud_ui::jobs {

namespace {

constexpr float kRight = 16.0F;
constexpr float kUp = 40.0F;
constexpr float kSpinnerRadius = 6.0F;

void spinner() {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 centre(at.x + kSpinnerRadius, at.y + line * 0.5F);
  // Six radians a second is nearly one turn a second; the arc spans 4.5 of about 6.28 radians,
  // which leaves the gap.
  const float turn = static_cast<float>(ImGui::GetTime()) * 6.0F;
  ImGui::GetWindowDrawList()->PathArcTo(centre, kSpinnerRadius, turn, turn + 4.5F, 16);
  ImGui::GetWindowDrawList()->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 2.0F);
  // Draw list paths take no room in the layout, so this reserves the space that SameLine then
  // follows.
  ImGui::Dummy(ImVec2(kSpinnerRadius * 2.0F, line));
}

}  // namespace

void show_corner_progress(const char* id, const std::string& text) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot (1, 1) pins the window's bottom right corner, so longer text grows to the left.
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - kRight, viewport->Pos.y + viewport->Size.y - kUp),
                          ImGuiCond_Always, ImVec2(1.0F, 1.0F));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(id, nullptr, kFlags)) {
    spinner();
    ImGui::SameLine();
    ImGui::TextUnformatted(text.c_str());
  }
  // ImGui requires End even when Begin returns false.
  ImGui::End();
  ImGui::PopStyleColor();
}

}  // namespace davud_ui::jobs
