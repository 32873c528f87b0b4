// What the application hands the console's controls: its engine and command
// path, the plug-in passes and the desk's open compressor windows.

#include "davud/ui/frame/hosts_console.h"

#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui::frame {

console::Host console_host(SoundApp& app) {
  return {app.engine, app.core.run, *app.passes, app.desk->compressor_windows};
}

}  // namespace davud_ui::frame
