// What the application hands the console's controls: its engine and command
// path, the plug-in passes and the desk's open compressor windows.

#include "davud/ui/sound_app.h"

#include "davud/ui/console/host.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui {

SoundApp::operator console::Host() { return {engine, core.run, passes, desk->compressor_windows}; }

}  // namespace davud_ui
