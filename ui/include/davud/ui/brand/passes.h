#pragma once
// The brand's calls in the application's drawing pass: the start-up splash
// before anything else, the header bar below the menu bar, and the brand
// splash after everything else.

#include <functional>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/splash_logic.h"
#include "davud/ui/state/launch_splash.h"

namespace davud_ui {
struct AppCore;
class Window;
}

namespace davud_ui::brand {

// What the application hands the start-up splash's pass: the splash's own
// record, the request to lay the glyphs into a new atlas once it has gone,
// and the launch scan it tells about (asked only while the splash shows).
struct LaunchHost {
  LaunchSplash& splash;
  bool& glyphs_afresh;
  std::function<ScanState()> scan;
};

// Before anything is drawn: hands the application's start-up splash request
// to the kit, then draws the splash; true while it covers the window, and
// nothing else is drawn then. It asks for the frames its animation needs.
bool launch_pass(const LaunchHost& launch, davud_kit::ui::Context& kit, Window& window);

// A control request about the window (a "ui." method) that comes while the
// start-up splash covers it: the driving program has taken the window over,
// which counts as a press (the splash gives the window back in the next
// frame), and the request is to wait for that frame. False when the splash is
// gone, is frozen by "DAVUD_SPLASH_AT", or the request needs no window.
bool launch_holds(LaunchSplash& splash, davud_kit::ui::Context& kit, std::string_view method);

// After everything else: takes the one-shot "window.splash" request and
// draws the brand splash ("DAVUD_SPLASH_AT" freezes it).
void splash_pass(AppCore& core, davud_kit::ui::Context& kit, Window& window);

}  // namespace davud_ui::brand
