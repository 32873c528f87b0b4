#pragma once
// What the frame hands the console's controls: the engine and command path,
// the plug-in passes and the desk's open compressor windows.

#include "davud/ui/console/host.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

// The console controls' host over `app`, which must outlive it.
console::Host console_host(SoundApp& app);

}  // namespace davud_ui::frame
