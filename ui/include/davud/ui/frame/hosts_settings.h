#pragma once
// What the frame hands the Settings window: the Controllers page's desk and
// memory, and the rest of the application its pages show and change.

#include "davud/ui/settings/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The Controllers page's view of `app`, which must outlive it.
surface::page::Controllers controllers_page(SoundApp& app);

// The Settings window's host over `app`, which must outlive it.
settings::Host settings_host(SoundApp& app);

}  // namespace davud_ui::frame
