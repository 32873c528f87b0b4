#pragma once
// The Controllers page of the Settings window: the ports that look like
// surfaces, the configured Mackie Control, extender and HUI surfaces with
// their set-up, MIDI learn, the learned bindings and three options. It edits
// the surface preferences in the frame the user acts; removing a learned
// binding alone goes through "setup.controllers".

#include <cstddef>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::surface {
struct Desk;
}

namespace davud_ui::surface::page {

// What the page needs of the application beyond its core: the surfaces'
// desk, the requests to save the settings and for a frame soon, and what the
// page keeps between frames.
struct Controllers {
  Desk& desk;
  bool& prefs_save_requested;
  // A frame is wanted within this many seconds.
  std::optional<double>& repaint_within;
  // The surface whose set-up rows are open.
  std::optional<std::size_t>& set_up;
  // What the page showed in frame `drawn_frame`.
  nlohmann::ordered_json& drawn;
  std::uint64_t& drawn_frame;
  // Whether the program has a MIDI ports interface at all.
  bool midi_ports = false;
};

// The whole page, drawn into the Settings window's body.
void section(AppCore& core, const Controllers& page, davud_kit::ui::Context& kit);

// What the page showed in the last frame drawn (null when it was not drawn):
// its rows with their words and the places of their buttons in main-window
// points, for the control server.
nlohmann::ordered_json report(const Controllers& page);

}  // namespace davud_ui::surface::page
