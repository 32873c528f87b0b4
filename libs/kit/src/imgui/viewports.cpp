/*
 * Finds ImGui viewports by index, focus or screen position, and describes the window that owns
 * one.
 */
#include "davud/kit/imgui/viewports.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

int viewport_count() { return GImGui->Viewports.Size; }

ImGuiViewport* viewport_at(int index) { return GImGui->Viewports[index]; }

std::optional<ShownWindow> shown_window(const ImGuiViewport* viewport) {
  const ImGuiWindow* window = static_cast<const ImGuiViewportP*>(viewport)->Window;
  // A viewport that no window owns, such as the main one, has no window to describe.
  if (window == nullptr) return std::nullopt;
  return ShownWindow{window->Flags, window->WasActive, window->WindowClass.ClassId};
}

ImGuiID focused_viewport() {
  for (const ImGuiViewportP* viewport : GImGui->Viewports) {
    if ((viewport->Flags & ImGuiViewportFlags_IsFocused) != 0) return viewport->ID;
  }
  return 0;
}

ImGuiID viewport_under(const ImGuiContext& context, ImVec2 screen_pos) {
  const ImGuiViewportP* best = nullptr;
  for (const ImGuiViewportP* viewport : context.Viewports) {
    if (viewport->Flags & (ImGuiViewportFlags_NoInputs | ImGuiViewportFlags_IsMinimized)) continue;
    if (!viewport->GetMainRect().Contains(screen_pos)) continue;
    // Where viewports overlap, the one focused last is taken as the topmost. On equal stamps the
    // earlier one in the list stays.
    if (!best || viewport->LastFocusedStampCount > best->LastFocusedStampCount) best = viewport;
  }
  if (best) return best->ID;
  // A position outside the viewports that qualify falls back to the main viewport.
  return context.Viewports.empty() ? 0 : context.Viewports[0]->ID;
}

ImGuiViewport* hovered_viewport() { return GImGui->MouseViewport; }

// This copy of the flags is taken at the start of the frame, so a change made during the frame
// does not show yet.
bool viewports_on() { return (GImGui->ConfigFlagsCurrFrame & ImGuiConfigFlags_ViewportsEnable) != 0; }

}  // namespace davud_kit::imgui
