/*
 * Reports the pass in which the current window loses focus, by comparing a flag with its value one
 * pass earlier. The flag comes from the viewport when the platform can answer, otherwise from the
 * application's focus events. Both histories live in the kit's memory, so a loss is seen only if
 * the question is asked in consecutive passes.
 */
#include "davud/kit/focus.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace davud_kit::focus {

namespace {
struct AppFocus {
  std::uint64_t pass = 0;
  bool focused = true;
};
}  // namespace

bool turned_false_at(ui::Context& kit, ui::Id key, bool value, std::uint64_t pass) {
  return kit.memory().update<Seen>(key, [&](const std::optional<Seen>& old) {
    Seen next;
    // A repeated call in one pass keeps the first record, so it gets the same answer and its own
    // value is ignored.
    if (old && old->pass == pass) {
      next = *old;
    } else if (old && old->pass + 1 == pass) {
      next = {pass, old->now, value};
    } else {
      // On a first call or after a skipped pass, both sides get the same value, so no change is
      // reported.
      next = {pass, value, value};
    }
    return std::pair{next, next.before && !next.now};
  });
}

bool turned_false(ui::Context& kit, ui::Id key, bool value) { return turned_false_at(kit, key, value, kit.pass()); }

bool window_has_focus(ui::Context& kit) {
  ImGuiContext& g = *GImGui;
  ImGuiViewportP* viewport = g.CurrentViewport ? g.CurrentViewport : static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
  if (g.PlatformIO.Platform_GetWindowFocus && (g.IO.ConfigFlags & ImGuiConfigFlags_ViewportsEnable)) {
    return (viewport->Flags & ImGuiViewportFlags_IsFocused) != 0;
  }
  // Without a platform answer: the application's focus events of this pass.
  const ui::Id key = ui::derive(0, "davud-kit-app-focus");
  const std::uint64_t pass = kit.pass();
  return kit.memory().update<AppFocus>(key, [&](const std::optional<AppFocus>& old) {
    AppFocus next = old.value_or(AppFocus{});
    // The event trail is read once per pass. Its last focus event wins, and without one the
    // earlier state stands.
    if (next.pass != pass || !old) {
      for (const ImGuiInputEvent& e : g.InputEventsTrail) {
        if (e.Type == ImGuiInputEventType_Focus) next.focused = e.AppFocused.Focused;
      }
      next.pass = pass;
    }
    return std::pair{next, next.focused};
  });
}

bool lost(ui::Context& kit) {
  ImGuiContext& g = *GImGui;
  const ImGuiViewport* viewport = g.CurrentViewport ? g.CurrentViewport : ImGui::GetMainViewport();
  const ui::Id key = ui::mix(ui::derive(0, "davud-kit-window-focus"), viewport->ID);
  return turned_false(kit, key, window_has_focus(kit));
}

}  // namespace davud_kit::focus
