#pragma once
// What the UI-side commands leave for the windows' next frames, beside the
// settings document: one-frame requests and the extra windows' flags.

#include <optional>

#include <nlohmann/json.hpp>

namespace davud_ui::ui_commands {

struct Requests {
  // The console's own OS window comes forward on its next frame (and clears it).
  bool console_focus = false;
  // The floating areas forget their remembered places on the next frame.
  bool forget_floating = false;
  // The last layout configuration follows the screen every 2 seconds.
  bool config_auto_update = false;
  // The spatial renderer window is open.
  bool show_renderer = false;
  // The last audio-health result the setup windows keep between frames.
  std::optional<nlohmann::ordered_json> audio_health;
};

}  // namespace davud_ui::ui_commands
