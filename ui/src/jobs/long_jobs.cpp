#include "davud/ui/jobs/long_jobs.h"

#include "davud/ui/app_core.h"
#include "davud/ui/window.h"

namespace davud_ui::jobs {

namespace {
// How often the frame looks for a decode that finished, while one runs.
constexpr double kImportPoll = 0.05;
}  // namespace

void logic(AppCore& core, const Host& host, Window& window) {
  bounce::step(core, host);
  to_audio::step(core, host);
  import::step(core, host.jobs.importing);
  // The decode thread cannot wake the window itself; the frame looks again shortly.
  if (host.jobs.importing.in_flight) window.request_repaint_after(kImportPoll);
}

void show(AppCore& core, const Host& host) {
  bounce::show(core, host);
  to_audio::show(core, host);
  import::show(host.jobs.importing);
}

std::optional<std::string_view> dialog_name(const LongJobs& jobs) {
  if (jobs.exporting) return "bounce_progress";
  if (jobs.converting) return "to_audio_progress";
  return std::nullopt;
}

}  // namespace davud_ui::jobs
