#pragma once
// The middle mouse button is the hand of the timeline and the console: its
// presses never reach the toolkit, and pointer travel while it is held
// becomes a pan distance the views scroll by.

#include <array>
#include <optional>

struct ImGuiContext;

namespace davud_ui::app::input {

struct MiddleHand {
  bool held = false;
  std::array<float, 2> last{0.0f, 0.0f};
  // Travel with the button held during this frame's events, in points.
  std::array<float, 2> pan{0.0f, 0.0f};
};

// Walks the frame's queued input before the toolkit takes it: takes out the
// middle button's events and sums the pointer travel while it is held.
// `platform_down` is the button's state as the window system reports it now:
// since the toolkit never sees the press, it drops the release as a repeat,
// so the release is known only from there.
void middle_hand(MiddleHand& hand, ImGuiContext& context, std::optional<bool> platform_down);

}  // namespace davud_ui::app::input
