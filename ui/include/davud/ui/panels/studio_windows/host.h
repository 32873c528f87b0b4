#pragma once
// What the studio windows use of the application besides its core: the MIDI
// Keyboard window's state, the Disk Space window's readings and the plug-in
// instruments the keyboard's sound menu offers.

#include <functional>
#include <memory>
#include <vector>

#include "davud/ui/app_core.h"
#include "davud/ui/mix_window/instrument_menu.h"
#include "davud/ui/panels/studio_windows/disks.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"

namespace davud_ui::panels::studio_windows {

struct Host {
  AppCore& core;
  KeyboardState& keyboard;
  // Made when the Disk Space window first opens; shared with the thread that reads the disks.
  std::shared_ptr<DiskWatch>& disk_watch;
  // The instruments on offer, as the Track menu lists them.
  std::function<std::vector<menus::InstrumentChoice>()> instrument_choices;
};

}  // namespace davud_ui::panels::studio_windows
