#pragma once
// What the Settings window's pages need of the application beyond its core:
// the Controllers page's desk and memory (whose desk the MIDI page shows
// too), the interface scale, the share links, this run's update state,
// whether a dialog is open, and the Audio page's device part, which the
// audio settings draw.

#include <functional>
#include <memory>

#include "davud/kit/ui/kit.h"
#include "davud/ui/settings/controllers_page.h"

namespace davud_ui::share {
class Shares;
}

namespace davud_ui::updates {
struct ThisRun;
}

namespace davud_ui::settings {

struct Host {
  surface::page::Controllers controllers;
  float& ui_scale;
  // The share links, made on first use.
  std::unique_ptr<share::Shares>& shares;
  updates::ThisRun& update_run;
  // Whether a dialog is open now (it takes the Escape key).
  std::function<bool()> dialog_open;
  // The device part of the Audio page; `just_opened` in the window's first frame.
  std::function<void(davud_kit::ui::Context& kit, bool just_opened)> audio_devices;
};

}  // namespace davud_ui::settings
