// What the application hands the edit window: its core, the mixer's part,
// the members the edit window's passes read and write, and the calls that
// need the whole application (starting and stopping playback, the labels of
// its own commands).

#include "davud/ui/sound_app.h"

#include "davud/ui/edit_window/host.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/sound_app/playback.h"

namespace davud_ui {

SoundApp::operator edit_window::Host() {
  return {
      .core = core,
      .mix = *this,
      .engine = engine,
      .state = state,
      .player = player,
      .status = status,
      .gui_context = gui_context,
      .repaint_wanted = repaint_wanted,
      .run = core.run,
      .warn = core.warn,
      .warnings = warnings,
      .passes = passes,
      .gestures = gestures,
      .dialogs = dialogs,
      .toolbar = toolbar,
      .video = video,
      .edit_layout = edit_layout,
      .middle_hand = middle_hand,
      .synthetic = synthetic,
      .dropped_files = dropped_files,
      .live = {live.record_start, live.punch},
      .autosave = {autosave.recording_plan},
      .lane_menu_drawn = {lane_menu_drawn.frame, lane_menu_drawn.items},
      .start_play =
          [this](std::int64_t start, std::optional<std::int64_t> end) {
            app::playback::start_play(*this, start, end, std::nullopt);
          },
      .stop_play = [this] { app::playback::stop_play(*this); },
      .ui_command_label = [](std::string_view id) -> std::optional<std::string_view> {
        for (const auto& row : ui_commands()) {
          if (row.id == id) return row.label;
        }
        return std::nullopt;
      },
  };
}

}  // namespace davud_ui
