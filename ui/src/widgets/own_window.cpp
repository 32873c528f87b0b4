#include "davud/ui/widgets/own_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "davud/kit/imgui/input.h"
#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/viewports.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/widgets/forwarding.h"

namespace davud_ui::widgets {

namespace {

bool ordinary_key(ImGuiKey key) {
  if (key >= ImGuiKey_MouseLeft && key <= ImGuiKey_MouseWheelY) return false;
  if (key >= ImGuiKey_ReservedForModCtrl && key <= ImGuiKey_ReservedForModSuper) return false;
  return key >= ImGuiKey_NamedKey_BEGIN && key < ImGuiKey_NamedKey_END;
}

// This frame's key presses that are not repeats, in input order.
std::vector<ImGuiKey> pressed_this_frame() {
  std::vector<ImGuiKey> keys;
  for (const ImGuiKey key : davud_kit::imgui::keys_gone_down()) {
    if (!ordinary_key(key)) continue;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    if (ImGui::IsKeyPressed(key, false)) keys.push_back(key);
  }
  return keys;
}

}  // namespace

void lists_above_their_windows() {
  if (ImGui::GetCurrentContext() == nullptr) return;
  const int count = davud_kit::imgui::viewport_count();
  for (int i = 0; i < count; ++i) {
    ImGuiViewport* viewport = davud_kit::imgui::viewport_at(i);
    const auto window = davud_kit::imgui::shown_window(viewport);
    if (!window || (window->flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) == 0 ||
        (window->flags & ImGuiWindowFlags_Modal) != 0) {
      continue;
    }
    // Up the chain of windows it opened from (a list in a menu in a window).
    const ImGuiViewport* from = viewport->ParentViewport;
    for (int depth = 0; from != nullptr && from != viewport && depth < count; ++depth) {
      if ((from->Flags & ImGuiViewportFlags_TopMost) != 0) {
        viewport->Flags |= ImGuiViewportFlags_TopMost;
        break;
      }
      from = from->ParentViewport;
    }
  }
}

void forward_keys(davud_kit::ui::Context& kit) {
  const ImGuiViewport* viewport = davud_kit::imgui::current_window_viewport();
  // While this OS window has the focus its presses reach the main window's
  // shortcuts only through here, once.
  if (viewport != nullptr && viewport != ImGui::GetMainViewport()) {
    shortcuts::keeps_own_keys(kit, viewport->ID, ImGui::GetFrameCount());
  }
  if (davud_kit::imgui::text_field_active()) return;
  // Keys belong to the OS window that has the focus.
  if ((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_ViewportsEnable) != 0 && viewport != nullptr &&
      (viewport->Flags & ImGuiViewportFlags_IsFocused) == 0) {
    return;
  }
  if (shortcuts::taking_key(kit)) return;
  const bool wants_keys = davud_kit::imgui::widget_focused();
  std::vector<shortcuts::ForwardedKey> taken;
  bool space = false;
  const int mods = static_cast<int>(ImGui::GetIO().KeyMods);
  // With nothing of this window holding the keyboard, every press is the
  // main window's (W returns to zero from the Automation window as from the
  // Timeline); a focused widget keeps its keys, all but the transport's Space.
  for (ImGuiKey key : pressed_this_frame()) {
    if (key != ImGuiKey_Space && wants_keys) continue;
    space = space || key == ImGuiKey_Space;
    taken.emplace_back(static_cast<int>(key), mods);
  }
  if (space) {
    // The window's own widgets must not act on it too: Space leaves this
    // frame's input and the held keys, and a keyboard activation it started
    // is dropped.
    davud_kit::imgui::take_key(ImGuiKey_Space);
    davud_kit::imgui::drop_keyboard_activation();
  }
  if (!taken.empty()) shortcuts::forward(kit, taken);
}

davud_kit::ui::Id resizes_key(davud_kit::ui::Id window_id) {
  return davud_kit::ui::derive(window_id, "window-own-resizes");
}

std::optional<Size> fit_to(davud_kit::ui::Context& kit, davud_kit::ui::Id window_id, davud_kit::ui::Id size_key,
                           Size default_size, Size wanted, bool may_shrink) {
  const Size current = kit.memory().get<Size>(size_key).value_or(default_size);
  const Size target{std::clamp(std::round(wanted.w), 160.0F, 4000.0F), std::clamp(std::round(wanted.h), 90.0F, 4000.0F)};
  bool due = false;
  if (wanted.w > 40.0F && wanted.h > 40.0F) {
    const float dx = target.w - current.w;
    const float dy = target.h - current.h;
    due = may_shrink ? (std::fabs(dx) > 2.0F || std::fabs(dy) > 2.0F) : (dx > 2.0F || dy > 2.0F);
  }
  const std::uint64_t now = kit.pass();
  ResizeBurst burst = kit.memory().get<ResizeBurst>(resizes_key(window_id)).value_or(ResizeBurst{});
  if (burst.frame + 3 < now) burst.count = 0;
  if (!due) return std::nullopt;
  if (burst.count > 3) {
    kit.memory().insert(resizes_key(window_id), ResizeBurst{burst.count, now});
    return std::nullopt;
  }
  const Size next = may_shrink ? target : Size{std::max(target.w, current.w), std::max(target.h, current.h)};
  kit.memory().insert(resizes_key(window_id), ResizeBurst{burst.count + 1, now});
  kit.memory().insert(size_key, next);
  return next;
}

}  // namespace davud_ui::widgets
