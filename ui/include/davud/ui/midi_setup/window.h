#pragma once
// The tool window "MIDI": a bar of two page keys, "Setup" and "Input
// Devices", over the chosen page of MIDI input cards; without MIDI ports a
// line saying that keyboards are used in the desktop application.

#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::surface {
struct Desk;
}

namespace davud_ui::midi_in {

// Which page a stored page name shows, and which key is drawn lit.
enum class WindowPage : unsigned char { Setup, Inputs };
WindowPage page_shown(std::string_view stored);

// Drawn every frame by the floating-window pass; nothing while the window is
// closed. The pages show the live MIDI input of `desk`; without `midi_ports`
// (no MIDI ports interface) a line says where keyboards are used.
void window(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& kit);
// The window's content: the page bar and the page.
void window_body(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& kit);

}  // namespace davud_ui::midi_in
