/*
 * Opens, begins, queries and closes popups by id on the current ImGui context.
 */
#include "davud/kit/imgui/popups.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

void open_popup(ImGuiID id) { ImGui::OpenPopupEx(id, ImGuiPopupFlags_None); }

bool begin_popup(ImGuiID id, ImGuiWindowFlags flags) { return ImGui::BeginPopupEx(id, flags); }

bool popup_open(ImGuiID id) { return ImGui::IsPopupOpen(id, ImGuiPopupFlags_None); }

bool modal_open() { return ImGui::GetTopMostPopupModal() != nullptr; }

bool close_top_popup_unless_modal() {
  const ImGuiContext& g = *GImGui;
  const int open = g.OpenPopupStack.Size;
  if (open == 0) return false;
  const ImGuiWindow* top = g.OpenPopupStack.back().Window;
  // Window is null until the popup has first been begun, and such a popup is closed like a
  // non-modal one.
  if (top != nullptr && (top->Flags & ImGuiWindowFlags_Modal) != 0) return false;
  // The level is the number of popups to keep: with three open, 2 closes only the third.
  ImGui::ClosePopupToLevel(open - 1, true);
  return true;
}

}  // namespace davud_kit::imgui
