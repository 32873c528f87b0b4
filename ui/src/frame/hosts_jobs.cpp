/*
 * Gives long jobs their access to playback, shares and the last export.
 */
#include "davud/ui/frame/hosts_jobs.h"

#include "davud/ui/sound_app.h"
#include "davud/ui/sound_app/playback.h"

namespace davud_ui::frame {

jobs::Host jobs_host(SoundApp& app) {
  return {*app.long_jobs,
          [&app] {
            // Without instance_side() the callback does nothing, so a job can't count on freshly
            // captured states.
            if (app.instance_side()) app.capture_plugin_states();
          },
          [&app](std::int64_t start, std::optional<std::int64_t> end) {
            app::playback::start_play(app.stage, start, end, std::nullopt);
          },
          [&app] { app::playback::stop_play(app.stage); },
          {app.shares, app.last_export}};
}

}  // namespace davud_ui::frame
