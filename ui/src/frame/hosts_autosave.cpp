/*
 * Gives the autosave code the engine, its own state and the status line, plus callbacks that queue
 * a save, write one and capture plug-in states through app, which must outlive the host.
 */
#include "davud/ui/frame/hosts_autosave.h"

#include "davud/ui/sound_app.h"

namespace davud_ui::frame {

app::autosave::Host autosave_host(SoundApp& app) {
  return {
      .engine = app.engine,
      .autosave = app.autosave,
      .folder = app.autosave_dir,
      .status = app.status,
      .queue = [&app](const std::filesystem::path& folder) { app.queue_autosave(folder); },
      .write_to = [&app](const std::filesystem::path& folder) { return app.autosave_to(folder); },
      .capture_plugin_states = [&app] { app.capture_plugin_states(); },
  };
}

}  // namespace davud_ui::frame
