#include "davud/kit/imgui/viewports.h"

#include <imgui_internal.h>

namespace davud_kit::imgui {

int viewport_count() { return GImGui->Viewports.Size; }

ImGuiViewport* viewport_at(int index) { return GImGui->Viewports[index]; }

std::optional<ShownWindow> shown_window(const ImGuiViewport* viewport) {
  const ImGuiWindow* window = static_cast<const ImGuiViewportP*>(viewport)->Window;
  if (window == nullptr) return std::nullopt;
  return ShownWindow{window->Flags, window->WasActive, window->WindowClass.ClassId};
}

ImGuiID focused_viewport() {
  for (const ImGuiViewportP* viewport : GImGui->Viewports) {
    if ((viewport->Flags & ImGuiViewportFlags_IsFocused) != 0) return viewport->ID;
  }
  return 0;
}

ImGuiViewport* hovered_viewport() { return GImGui->MouseViewport; }

bool viewports_on() { return (GImGui->ConfigFlagsCurrFrame & ImGuiConfigFlags_ViewportsEnable) != 0; }

}  // namespace davud_kit::imgui
