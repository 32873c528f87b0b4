#pragma once
// The OS windows (viewports) of the current context and the ImGui window
// each one shows.

#include <optional>

#include <imgui.h>

namespace davud_kit::imgui {

// The context's viewports, the main one first.
int viewport_count();
ImGuiViewport* viewport_at(int index);

// The window a viewport holds, as last drawn.
struct ShownWindow {
  ImGuiWindowFlags flags = 0;
  bool was_active = false;
  ImGuiID class_id = 0;  // its ImGuiWindowClass
};
std::optional<ShownWindow> shown_window(const ImGuiViewport* viewport);
// The viewport whose OS window has the focus; 0 when none is known.
ImGuiID focused_viewport();
// The viewport the toolkit takes as hovered at a screen point: of those
// there that take input, the one focused last; else the main one (0 when
// there is none).
ImGuiID viewport_under(const ImGuiContext& context, ImVec2 screen_pos);
// The viewport under the pointer this pass, null when none.
ImGuiViewport* hovered_viewport();
// Whether viewports are on for the current pass.
bool viewports_on();

}  // namespace davud_kit::imgui
