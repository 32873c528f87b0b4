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
  // One-shot: the edit window's track area and the console scroll this track
  // into view when they next draw, and clear their request.
  std::optional<std::uint64_t> scroll_edit_to;
  std::optional<std::uint64_t> scroll_mix_to;
  // One-shot: the edit window's rows scroll as little as it takes to show
  // this track whole (a track just made), and clear the request.
  std::optional<std::uint64_t> reveal_edit_track;
  // The last audio-health result the setup windows keep between frames.
  std::optional<nlohmann::ordered_json> audio_health;
};

}  // namespace davud_ui::ui_commands
