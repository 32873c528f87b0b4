#pragma once
// The part of the application most features work with: the document engine,
// the UI state, the audio side, the status line and its warnings, the kit's
// side of the toolkit context, the request for another frame and the command
// path. The application object holds one over its own members and hands it
// to every function that takes it, so a feature that needs no more than these
// never sees the whole application.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/ui/app/player.h"
#include "davud/ui/ui_state.h"

namespace davud_kit::ui {
class Context;
}

namespace davud_ui {

// Runs a UI command (window.*, ui.*, app.*) or else an engine command, with
// the follow-ups of a success; an engine error also goes to the status line.
using RunCommand = std::function<std::expected<nlohmann::ordered_json, std::string>(
    std::string_view id, const nlohmann::ordered_json& params)>;

struct AppCore {
  davud_engine::Engine& engine;
  UiState& state;
  // The audio side; none while the program runs without an audio device.
  std::unique_ptr<AudioSide>& player;
  std::string& status;
  // The kit's context for the toolkit context last drawn in (docking::kit_context).
  std::shared_ptr<davud_kit::ui::Context>& gui_context;
  // A pass asked for another frame.
  bool& repaint_wanted;
  // A pass asked for another frame within so many seconds (the soonest ask wins).
  std::optional<double>& repaint_within;
  RunCommand run;
  // Sets the status text as a warning (the status line flashes one posted again).
  std::function<void(std::string text)> warn;
};

}  // namespace davud_ui
