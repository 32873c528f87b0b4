#pragma once
// The Controllers page of the Settings window: the ports that look like
// surfaces, the configured Mackie Control, extender and HUI surfaces with
// their set-up, MIDI learn, the learned bindings and three options. It edits
// the surface preferences in the frame the user acts; removing a learned
// binding alone goes through "setup.controllers".

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::surface::page {

// The whole page, drawn into the Settings window's body.
void section(SoundApp& app, davud_kit::ui::Context& kit);

// What the page showed in the last frame drawn (null when it was not drawn):
// its rows with their words and the places of their buttons in main-window
// points, for the control server.
nlohmann::ordered_json report(const SoundApp& app);

}  // namespace davud_ui::surface::page
