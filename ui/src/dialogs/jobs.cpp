#include "davud/ui/dialogs/jobs.h"

#include <string_view>

#include "davud/ui/sound_app.h"

namespace davud_ui::dialogs::jobs {

namespace jobs_detail {

// Runs the command in place; its failure is on the status line already.
void run(SoundApp& app, std::string_view id, const nlohmann::ordered_json& params) { (void)app.run(id, params); }

}  // namespace jobs_detail

// The export, conversion and import progress windows come with the job windows.
void draw_windows(SoundApp&) {}

void start_export(SoundApp& app, const nlohmann::ordered_json& params) {
  jobs_detail::run(app, "file.bounce_mix", params);
}

void start_import(SoundApp& app, const nlohmann::ordered_json& params) {
  jobs_detail::run(app, "file.import_audio", params);
}

void start_video_import(SoundApp& app, const nlohmann::ordered_json& params) {
  jobs_detail::run(app, "file.import_video", params);
}

// Nothing runs in the background yet that a session switch would cut short.
bool refuses_session_switch(SoundApp&) { return false; }

}  // namespace davud_ui::dialogs::jobs
