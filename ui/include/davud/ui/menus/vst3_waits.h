#pragma once
// Control requests for the VST3 list that would wait for a scan: a rescan
// (`engine.vst3_plugins {"rescan": true}`), or a listing while a background
// scan runs. They are held while the scan runs on the registry's own thread,
// and answered in a later frame once it has ended; the window draws and
// answers other requests meanwhile.

#include "davud/ui/control.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::menus {

// True when the request is held (it is then answered by answer_vst3_listings).
bool hold_vst3_listing(AppCore& core, control::ControlRequest& request);
// Answers the held requests once no scan runs; starts a rescan that was asked
// for. True while requests are still held (the caller asks for a later frame).
bool answer_vst3_listings(AppCore& core);

}  // namespace davud_ui::menus
