#pragma once
// The start-up splash as the application keeps it between frames: asked for
// at start-up, shown until it is dismissed, and pressed away by a program
// that drives the window.

#include <array>
#include <optional>

namespace davud_ui {

// The launch splash: shown from the frame it is asked for until `until`.
struct LaunchSplash {
  bool requested = false;
  std::optional<double> until;  // input-clock seconds, set on the first frame that shows it
  std::array<float, 2> window_size{0.0f, 0.0f};
  std::array<float, 2> size{0.0f, 0.0f};
  // A program driving the window through the control server took it over
  // while the start-up splash covered it: a press for the splash's next frame.
  bool driven_press = false;
};

}  // namespace davud_ui
