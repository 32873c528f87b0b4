#pragma once
// What the frame hands the edit window: the core, the mixer's part, the
// members the edit window's passes read and write, and the calls that need
// the whole application.

#include "davud/ui/edit_window/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The edit window's host over `app`, which must outlive it.
edit_window::Host edit_window_host(SoundApp& app);

}  // namespace davud_ui::frame
