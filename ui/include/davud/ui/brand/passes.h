#pragma once
// The brand's calls in the application's drawing pass: the start-up splash
// before anything else, the header bar below the menu bar, and the brand
// splash after everything else.

#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/splash_logic.h"
#include "davud/ui/menus/vst3_scan.h"

namespace davud_ui {
class SoundApp;
class Window;
}

namespace davud_ui::brand {

// The launch scan as the splash sees it: not started while off, scanning
// while it starts or runs.
ScanState scan_state(const menus::LaunchScanState& scan);

// Before anything is drawn: hands the application's start-up splash request
// to the kit, then draws the splash; true while it covers the window, and
// nothing else is drawn then. It asks for the frames its animation needs.
bool launch_pass(SoundApp& app, davud_kit::ui::Context& kit, Window& window);

// A control request about the window (a "ui." method) that comes while the
// start-up splash covers it: the driving program has taken the window over,
// which counts as a press (the splash gives the window back in the next
// frame), and the request is to wait for that frame. False when the splash is
// gone, is frozen by "DAVUD_SPLASH_AT", or the request needs no window.
bool launch_holds(SoundApp& app, davud_kit::ui::Context& kit, std::string_view method);

// After everything else: takes the one-shot "window.splash" request and
// draws the brand splash ("DAVUD_SPLASH_AT" freezes it).
void splash_pass(SoundApp& app, davud_kit::ui::Context& kit, Window& window);

}  // namespace davud_ui::brand
