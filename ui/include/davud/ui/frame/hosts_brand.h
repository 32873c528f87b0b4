#pragma once
// What the frame hands the start-up splash's pass: the application's splash
// record, its request for a new glyph atlas and the launch scan.

#include "davud/ui/brand/passes.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The start-up splash's view of `app`, which must outlive it.
brand::LaunchHost launch_host(SoundApp& app);

}  // namespace davud_ui::frame
