/*
 * Links the dialogs to the long jobs by handing each call on with the part of the host's job state
 * that it needs.
 */
#include "davud/ui/dialogs/jobs.h"

#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/app_host.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/operations/render_fx.h"

namespace davud_ui::dialogs::jobs {

// Called every frame, also when no dialog is pending, so that progress stays visible while jobs
// run.
void draw_windows(AppCore& core, const AppHost& host) {
  dialogs::render_fx::render_fx_window(core, docking::kit_context(core));
  ::davud_ui::jobs::show(core, host.jobs);
  ::davud_ui::project_open::show(core);
}

void start_export(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params) {
  bounce::start(core, host.jobs, params);
}

// Audio and video imports share the one importing state.
void start_import(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params) {
  import::start(core, host.jobs.jobs.importing, params);
}

void start_video_import(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params) {
  import::start_video(core, host.jobs.jobs.importing, params);
}

// Only passes on the export side's answer.
bool refuses_session_switch(AppCore& core, const AppHost& host) {
  return bounce::refuses_session_switch(core, host.jobs.jobs);
}

}  // namespace davud_ui::dialogs::jobs
