#include "davud/ui/dialogs/jobs.h"

#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/sound_app.h"

namespace davud_ui::dialogs::jobs {

void draw_windows(SoundApp& app) {
  dialogs::render_fx::render_fx_window(app, docking::kit_context(app));
  ::davud_ui::jobs::show(app);
  ::davud_ui::project_open::show(app);
}

void start_export(SoundApp& app, const nlohmann::ordered_json& params) { bounce::start(app, params); }

void start_import(SoundApp& app, const nlohmann::ordered_json& params) { import::start(app, params); }

void start_video_import(SoundApp& app, const nlohmann::ordered_json& params) { import::start_video(app, params); }

bool refuses_session_switch(SoundApp& app) { return bounce::refuses_session_switch(app); }

}  // namespace davud_ui::dialogs::jobs
