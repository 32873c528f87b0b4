#pragma once
// What the frame hands the Welcome screen: its state, the request to save the
// settings, and the New Project dialog, the menus and the project opening
// its doors lead to.

#include "davud/ui/welcome.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The Welcome screen's host over `app`, which must outlive it.
welcome::Host welcome_host(SoundApp& app);

}  // namespace davud_ui::frame
