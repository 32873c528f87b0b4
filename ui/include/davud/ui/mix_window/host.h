#pragma once
// What the mixer uses of the application: its core, the console controls'
// part, the frame's one-frame requests and pointer hand, the plug-in passes
// and menus, the loose fader windows, and the few calls only the application
// answers (the keys of a window of its own, the New Bus dialog, the VST3
// scanner, a sampler's drop place, storing plug-in states). The frame fills
// one from the application object for the passes that draw the mixer.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/console/host.h"
#include "davud/ui/widgets/region.h"

namespace davud_kit::ui {
class Context;
}
namespace davud_ui {
struct MenuState;
}
namespace davud_ui::app {
struct FramePasses;
}
namespace davud_ui::app::input {
struct MiddleHand;
}
namespace davud_ui::dialogs {
struct NewBusFor;
}
namespace davud_ui::menus {
class Vst3Scanner;
}
namespace davud_ui::ui_commands {
struct Requests;
}

namespace davud_ui::mix_window {

struct Host {
  AppCore& core;
  console::Host console;
  // A pass asked for a frame within this many seconds.
  std::optional<double>& repaint_within;
  // The menu state (where the menu items lay).
  MenuState& menus;
  ui_commands::Requests& ui_requests;
  const app::input::MiddleHand& middle_hand;
  // Tracks with a loose fader window, newest last.
  std::vector<davud_model::TrackId>& loose_faders;

  // The side that holds the session's hosted instances; none without one.
  std::function<AudioSide*()> instance_side;
  // Stores the live plug-in states into the document.
  std::function<void()> capture_plugin_states;
  // The application's keys for a window of its own, drawn in `kit`.
  std::function<void(davud_kit::ui::Context& kit)> handle_away;
  // Opens the New Bus dialog.
  std::function<void(const dialogs::NewBusFor& target)> open_new_bus;
  std::function<menus::Vst3Scanner&()> scanner;
  // Announces a sampler's drop place for this frame; true while files hover over it.
  std::function<bool(const widgets::Rect& rect, davud_model::TrackId track)> drop_target;

  // The plug-in passes, held once in the console controls' part.
  app::FramePasses& passes() const { return console.passes; }
};

}  // namespace davud_ui::mix_window
