#pragma once
// What the program asks of the ImGui window being drawn, or of one known by
// its name, beyond ImGui's public calls.

#include <optional>
#include <vector>

#include <imgui.h>

#include "davud/kit/layout/rect.h"

struct ImGuiWindow;

namespace davud_kit::imgui {

using layout::Rect;

// Whether a window is being drawn (between its Begin and End).
bool in_a_window();

// The current window's rectangles, in screen coordinates.
Rect current_clip_rect();
Rect current_work_rect();
Rect current_content_region();
Rect current_inner_rect();
Rect current_window_rect();
ImVec2 current_window_pos();
ImVec2 current_window_size();
// The far corner that what the window holds has reached so far, and a
// bound on it (what is drawn past it does not make the window scroll).
ImVec2 current_content_reach();
// Where the window's content began.
ImVec2 current_content_start();
void limit_current_content_reach(ImVec2 most);
// The viewport of the window being drawn (or the last one), null when none.
ImGuiViewport* current_window_viewport();
// The window's own id scope: the id its widgets are made in.
ImGuiID current_id_scope();
// Whether ImGui paints the current window's background itself this pass.
bool current_window_paints_background();

float current_title_bar_height();
float current_window_rounding();

// How the current (child) window scrolls.
struct Scrolling {
  ImGuiID child_id = 0;  // the id the child was begun with
  float offset = 0.0F;
  float largest = 0.0F;
  float content = 0.0F;  // the content's height, its padding above and below counted
  Rect visible{};        // the inner rectangle
};
Scrolling current_scrolling();

// While one lives, the items of the current window see `right` as the right
// edge of the room they have (its work rectangle and content region end there).
class RightEdge {
 public:
  explicit RightEdge(float right);
  ~RightEdge();
  RightEdge(const RightEdge&) = delete;
  RightEdge& operator=(const RightEdge&) = delete;

 private:
  ImGuiWindow* window_;
  Rect work_;
  Rect region_;
};

void bring_current_window_to_front();
void scroll_current_window_to(const Rect& rect);
// Starts moving the current window's root with the pointer, as a title bar drag.
void start_moving_current_window();

// A window ImGui has seen by this name.
struct KnownWindow {
  bool active = false;      // drawn in this pass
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
  bool hidden = false;      // not drawn this pass
  bool has_parent = false;  // a child window, popup or tooltip of another
  float title_bar_height = 0.0F;
  ImVec2 padding{};
  ImVec2 content_size{};  // of what it holds, padding left out
  ImVec2 scroll{};
  ImGuiViewport* viewport = nullptr;
};
std::vector<WindowSummary> windows_of(const ImGuiContext& context);

}  // namespace davud_kit::imgui
