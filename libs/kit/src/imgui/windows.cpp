/*
 * Reads the geometry, scrolling and state of ImGui windows and makes small changes to the current
 * one. Rectangles are in screen coordinates and are converted to the kit's own type on the way
 * out. The functions for the current window need one to be open, which in_a_window() can tell
 * beforehand. Lookups by name and the summary of a whole context work without a current window.
 */
#include "davud/kit/imgui/windows.h"

#include <algorithm>

#include <imgui_internal.h>

namespace davud_kit::imgui {

namespace {

Rect rect_of_imrect(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

}  // namespace

bool in_a_window() { return GImGui->CurrentWindow != nullptr; }

Rect current_clip_rect() { return rect_of_imrect(ImGui::GetCurrentWindow()->ClipRect); }
Rect current_work_rect() { return rect_of_imrect(ImGui::GetCurrentWindow()->WorkRect); }
Rect current_content_region() { return rect_of_imrect(ImGui::GetCurrentWindow()->ContentRegionRect); }
Rect current_inner_rect() { return rect_of_imrect(ImGui::GetCurrentWindow()->InnerRect); }
Rect current_window_rect() { return rect_of_imrect(ImGui::GetCurrentWindow()->Rect()); }

ImVec2 current_window_pos() { return ImGui::GetCurrentWindow()->Pos; }
ImVec2 current_window_size() { return ImGui::GetCurrentWindow()->Size; }
ImVec2 current_content_start() { return ImGui::GetCurrentWindow()->DC.CursorStartPos; }

ImVec2 current_content_reach() { return ImGui::GetCurrentWindow()->DC.CursorMaxPos; }

// Only ever lowers the reach: (300, 80) limited to (200, 100) becomes (200, 80). ImGui derives the
// content size from it, so this also shortens the scroll range and the automatic size.
void limit_current_content_reach(ImVec2 most) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorMaxPos.x = std::min(window->DC.CursorMaxPos.x, most.x);
  window->DC.CursorMaxPos.y = std::min(window->DC.CursorMaxPos.y, most.y);
}

ImGuiViewport* current_window_viewport() {
  // The read form does not mark the window as written to and can return null, hence the test
  // below.
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  return window != nullptr ? window->Viewport : nullptr;
}

ImGuiID current_id_scope() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  // ImGui seeds new ids with the top of this stack, so the result serves as the seed for ids
  // hashed by the caller.
  return window->IDStack.empty() ? window->ID : window->IDStack.back();
}

bool current_window_paints_background() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  return window != nullptr && !window->Hidden && !window->SkipRefresh && !window->ViewportOwned;
}

float current_title_bar_height() { return ImGui::GetCurrentWindow()->TitleBarHeight; }
float current_window_rounding() { return ImGui::GetCurrentWindow()->WindowRounding; }

Scrolling current_scrolling() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  Scrolling out;
  out.child_id = window->ChildId;
  out.offset = window->Scroll.y;
  out.largest = window->ScrollMax.y;
  // ContentSize leaves out the padding, so both sides are added: 500 of content with a padding of
  // 8 gives 516.
  out.content = window->ContentSize.y + window->WindowPadding.y * 2.0F;
  out.visible = rect_of_imrect(window->InnerRect);
  return out;
}

// Moves the right edge of the window's layout for as long as the object lives. The window has to
// outlive it, and nested objects have to end in reverse order, or an outer edge is restored too
// early. The saved rectangles are read through window_, so that member must be declared before
// them.
RightEdge::RightEdge(float right)
    : window_(ImGui::GetCurrentWindow()),
      work_(rect_of_imrect(window_->WorkRect)),
      region_(rect_of_imrect(window_->ContentRegionRect)) {
  window_->WorkRect.Max.x = right;
  window_->ContentRegionRect.Max.x = right;
}

RightEdge::~RightEdge() {
  // The whole rectangles are put back, so other changes made to them in the meantime are lost too.
  window_->WorkRect = ImRect(work_.left, work_.top, work_.right, work_.bottom);
  window_->ContentRegionRect = ImRect(region_.left, region_.top, region_.right, region_.bottom);
}

void bring_current_window_to_front() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

void scroll_current_window_to(const Rect& rect) {
  ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(rect.left, rect.top, rect.right, rect.bottom));
}

void start_moving_current_window() {
  // Taking the root window makes a drag that starts in a child move the whole window.
  if (ImGuiWindow* window = ImGui::GetCurrentWindow()) ImGui::StartMouseMovingWindow(window->RootWindow);
}

std::optional<KnownWindow> find_window(const char* name) {
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  // ImGui knows a window only once it has been submitted or loaded, so an unknown name is a normal
  // result.
  if (window == nullptr) return std::nullopt;
  return KnownWindow{window->Active, window->WasActive, GImGui->MovingWindow == window, window->Pos, window->Size};
}

std::vector<WindowSummary> windows_of(const ImGuiContext& context) {
  std::vector<WindowSummary> out;
  out.reserve(static_cast<size_t>(context.Windows.Size));
  // ImGui keeps this list from back to front, and the summaries follow that order. Windows that
  // are not active in this frame are included.
  for (const ImGuiWindow* window : context.Windows) {
    // ImGui uses these counters to hold a window back for a few frames, for example while it
    // measures its size.
    const bool kept_hidden = window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0 ||
                             window->HiddenFramesForRenderOnly > 0;
    WindowSummary summary{window->Name, window->Flags, window->Active, window->WasActive, kept_hidden,
                          window->Pos,  window->Size};
    summary.hidden = window->Hidden;
    summary.has_parent = window->ParentWindow != nullptr;
    summary.title_bar_height = window->TitleBarHeight;
    summary.padding = window->WindowPadding;
    summary.content_size = window->ContentSize;
    summary.scroll = window->Scroll;
    summary.viewport = window->Viewport;
    out.push_back(summary);
  }
  return out;
}

}  // namespace davud_kit::imgui
