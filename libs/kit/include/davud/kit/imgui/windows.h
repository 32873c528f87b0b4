#pragma once
// What the program asks of the ImGui window being drawn, or of one known by
// its name, beyond ImGui's public calls.

#include <optional>
#include <vector>

#include <imgui.h>

#include "davud/kit/layout/rect.h"

namespace davud_kit::imgui {

using layout::Rect;

// The current window's rectangles, in screen coordinates.
Rect current_clip_rect();
Rect current_work_rect();
Rect current_content_region();
Rect current_inner_rect();
Rect current_window_rect();
// The far corner that what the window holds has reached so far, and a
// bound on it (what is drawn past it does not make the window scroll).
ImVec2 current_content_reach();
void limit_current_content_reach(ImVec2 most);
// The viewport of the window being drawn (or the last one), null when none.
ImGuiViewport* current_window_viewport();
// The window's own id scope: the id its widgets are made in.
ImGuiID current_id_scope();
// Whether ImGui paints the current window's background itself this pass.
bool current_window_paints_background();

void bring_current_window_to_front();
void scroll_current_window_to(const Rect& rect);
// Starts moving the current window's root with the pointer, as a title bar drag.
void start_moving_current_window();

// A window ImGui has seen by this name.
struct KnownWindow {
  bool was_active = false;  // drawn in the last pass
  bool moving = false;      // being moved by the user
  ImVec2 pos{};
  ImVec2 size{};
  Rect rect() const { return {pos.x, pos.y, pos.x + size.x, pos.y + size.y}; }
};
std::optional<KnownWindow> find_window(const char* name);

// A window of a context (children too), as last drawn.
struct WindowSummary {
  const char* name = nullptr;
  ImGuiWindowFlags flags = 0;
  bool active = false;
  bool was_active = false;
  bool kept_hidden = false;  // measured this pass, shown from a later one
  ImVec2 pos{};
  ImVec2 size{};
};
std::vector<WindowSummary> windows_of(const ImGuiContext& context);

}  // namespace davud_kit::imgui
