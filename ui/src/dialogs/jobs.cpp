#include "davud/ui/dialogs/jobs.h"

#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/operations/render_fx.h"

namespace davud_ui::dialogs::jobs {

void draw_windows(AppCore& app, const AppHost& host) {
  dialogs::render_fx::render_fx_window(app, docking::kit_context(app));
  ::davud_ui::jobs::show(app, host.jobs);
  ::davud_ui::project_open::show(app);
}

void start_export(AppCore& app, const AppHost& host, const nlohmann::ordered_json& params) {
  bounce::start(app, host.jobs, params);
}

void start_import(AppCore& app, const AppHost& host, const nlohmann::ordered_json& params) {
  import::start(app, host.jobs.jobs.importing, params);
}

void start_video_import(AppCore& app, const AppHost& host, const nlohmann::ordered_json& params) {
  import::start_video(app, host.jobs.jobs.importing, params);
}

bool refuses_session_switch(AppCore& app, const AppHost& host) {
  return bounce::refuses_session_switch(app, host.jobs.jobs);
}

}  // namespace davud_ui::dialogs::jobs
