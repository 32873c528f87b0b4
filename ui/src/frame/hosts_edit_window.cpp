// What the application hands the edit window: the mixer's part (which holds
// the core the two windows share), the members the edit window's passes read
// and write, and the calls that need the whole application (starting and
// stopping playback, the labels of its own commands).

#include "davud/ui/frame/hosts_edit_window.h"

#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/sound_app/playback.h"

namespace davud_ui::frame {

edit_window::Host edit_window_host(SoundApp& app) {
  return {
      .mix = mix_window_host(app),
      .warnings = app.warnings,
      .status_posts = app.status_posts,
      .gestures = *app.gestures,
      .dialogs = *app.dialogs,
      .toolbar = *app.toolbar,
      .video = *app.video,
      .edit_layout = app.edit_layout,
      .synthetic = app.synthetic,
      .dropped_files = app.dropped_files,
      .live = {app.live.record_start, app.live.punch},
      .autosave = {app.autosave.recording_plan},
      .lane_menu_drawn = {app.lane_menu_drawn.frame, app.lane_menu_drawn.items},
      .start_play =
          [&app](std::int64_t start, std::optional<std::int64_t> end) {
            app::playback::start_play(app.stage, start, end, std::nullopt);
          },
      .stop_play = [&app] { app::playback::stop_play(app.stage); },
      .ui_command_label = [](std::string_view id) -> std::optional<std::string_view> {
        for (const auto& row : SoundApp::ui_commands()) {
          if (row.id == id) return row.label;
        }
        return std::nullopt;
      },
  };
}

}  // namespace davud_ui::frame
