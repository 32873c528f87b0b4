#pragma once
// The brand's calls in the application's drawing pass: the start-up splash
// before anything else, the header bar below the menu bar, and the brand
// splash after everything else.

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/splash_logic.h"
#include "davud/ui/menus/vst3_scan.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::brand {

// The launch scan as the splash sees it: not started while off, scanning
// while it starts or runs.
ScanState scan_state(const menus::LaunchScanState& scan);

// Before anything is drawn: hands the application's start-up splash request
// to the kit (not when a control server drives the program: its requests
// must reach the window at once), then draws the splash; true while it
// covers the window, and nothing else is drawn then.
bool launch_pass(SoundApp& app, davud_kit::ui::Context& kit);

// After everything else: takes the one-shot "window.splash" request and
// draws the brand splash ("DAVUD_SPLASH_AT" freezes it).
void splash_pass(SoundApp& app, davud_kit::ui::Context& kit);

}  // namespace davud_ui::brand
