/*
 * Tells how long an idle application can wait before ImGui has something new to show: a caret
 * blink, a hover delay running out or a window leaving its hidden frames. Waits are in seconds.
 */
#include "davud/kit/imgui/timers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui_internal.h>

namespace davud_kit::imgui {

// The toolkit shows the caret for 0.8 s of every 1.2 s.
double until_caret_blinks() {
  constexpr double kCycle = 1.2;
  constexpr double kShown = 0.8;
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  if (!context.IO.ConfigInputTextCursorBlink) return 1.0;
  const double anim = context.InputTextState.CursorAnim;
  // ImGui sets the timer below zero after input to keep the caret visible: at -0.3 the wait is 1.1
  // s.
  if (anim <= 0.0) return kShown - anim;
  const double phase = std::fmod(anim, kCycle);
  // At 2.1 the phase is 0.9, so the caret is hidden for another 0.3 s. The extra 5 ms lands the
  // wake-up just past the change.
  return (phase <= kShown ? kShown - phase : kCycle - phase) + 0.005;
}

// Each delay the toolkit knows is waited for in turn, the first still ahead
// of the timers first.
std::optional<double> until_hover_delay_ends() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.HoverItemDelayId == 0) return std::nullopt;
  constexpr double kPast = 0.005;
  double due = std::numeric_limits<double>::infinity();
  if (g.HoverItemUnlockedStationaryId != g.HoverItemDelayId) {
    due = std::min(due, static_cast<double>(g.Style.HoverStationaryDelay - g.MouseStationaryTimer));
  }
  for (const float delay : {g.Style.HoverDelayShort, g.Style.HoverDelayNormal}) {
    const double left = static_cast<double>(delay - g.HoverItemDelayTimer);
    // With delays of 0.15 and 0.4 and the timer at 0.2, only the second is still ahead, leaving
    // 0.2 s.
    if (left > 0.0) due = std::min(due, left);
  }
  if (!std::isfinite(due)) return std::nullopt;
  return std::max(due, 0.0) + kPast;
}

bool window_shows_next_frame() {
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // Only windows that appeared in this frame pass this test.
    if (!window->Active || window->WasActive) continue;
    if (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0 ||
        window->HiddenFramesForRenderOnly > 0) {
      return true;
    }
  }
  return false;
}

}  // namespace davud_kit::imgui
