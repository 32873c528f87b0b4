#pragma once
// Where the dialog host meets the long jobs: the export, the imports and
// their progress windows, and the render clip effects window.

#include <nlohmann/json.hpp>

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::dialogs {
struct AppHost;
}

namespace davud_ui::dialogs::jobs {

// The job windows drawn before the pending dialog.
void draw_windows(AppCore& core, const AppHost& host);
// Starts the export of "file.bounce_mix" with the Export Mix parameters.
void start_export(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params);
// Queues an audio or a video import ({"path", "at"}).
void start_import(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params);
void start_video_import(AppCore& core, const AppHost& host, const nlohmann::ordered_json& params);
// True (and the status says why) while a job forbids switching the session.
bool refuses_session_switch(AppCore& core, const AppHost& host);

}  // namespace davud_ui::dialogs::jobs
