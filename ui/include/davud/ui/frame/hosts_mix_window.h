#pragma once
// What the frame hands the mixer: the core, the console controls' part, the
// members the mixer's passes read and write, and the calls that need the
// whole application.

#include "davud/ui/mix_window/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The mixer's host over `app`, which must outlive it.
mix_window::Host mix_window_host(SoundApp& app);

}  // namespace davud_ui::frame
