#pragma once
// What the console's controls use of the application: the document engine
// and the command path, the automation touches of the plug-in passes and the
// tracks whose compressor windows are open. The frame fills one from the
// application object; a control takes it for the frame it draws.

#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/app_core.h"

namespace davud_ui::app {
struct FramePasses;
}

namespace davud_ui::console {

struct Host {
  davud_engine::Engine& engine;
  const RunCommand& run;
  // The plug-in passes.
  app::FramePasses& passes;
  // Tracks whose compressor window is open, newest last.
  std::vector<davud_model::TrackId>& compressor_windows;
};

}  // namespace davud_ui::console
