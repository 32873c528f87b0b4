#include "davud/ui/jobs/long_jobs.h"

#include "davud/ui/sound_app.h"
#include "davud/ui/window.h"

namespace davud_ui::jobs {

namespace long_jobs_detail {
// How often the frame looks for a decode that finished, while one runs.
constexpr double kImportPoll = 0.05;
}  // namespace long_jobs_detail

void logic(SoundApp& app, Window& window) {
  bounce::step(app);
  to_audio::step(app);
  import::step(app);
  // The decode thread cannot wake the window itself; the frame looks again shortly.
  if (app.long_jobs->importing.in_flight) window.request_repaint_after(long_jobs_detail::kImportPoll);
}

void show(SoundApp& app) {
  bounce::show(app);
  to_audio::show(app);
  import::show(app);
}

std::optional<std::string_view> dialog_name(const SoundApp& app) {
  if (app.long_jobs->exporting) return "bounce_progress";
  if (app.long_jobs->converting) return "to_audio_progress";
  return std::nullopt;
}

}  // namespace davud_ui::jobs
