#pragma once
// The pages the MIDI input cards make: the device part of the Settings
// window's MIDI page, and the MIDI window's "Setup" and "Input Devices" pages.
// Each copies the live MIDI path's port list and reads the UI clock once.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/ui/records/midi_in/prefs.h"

namespace davud_ui {
struct AppCore;
struct UiState;
}  // namespace davud_ui

namespace davud_ui::surface {
struct Desk;
}

namespace davud_ui::midi_in {

// Each page shows the live MIDI input of `desk`. The device part of the
// Settings window's MIDI page says so when the program has no MIDI ports
// interface (`midi_ports` false).
void settings_section(AppCore& core, surface::Desk& desk, bool midi_ports, davud_kit::ui::Context& ui);
void setup_page(AppCore& core, surface::Desk& desk, davud_kit::ui::Context& ui);
void inputs_page(AppCore& core, surface::Desk& desk, davud_kit::ui::Context& ui);
// The button "Look for devices again"; a click asks the desk for the ports anew.
void look_again(surface::Desk& desk, davud_kit::ui::Context& ui);

// Stores a studio name for a port (trimmed, at most 40 characters; empty or
// the port's own name removes it). Neither saves nor looks for ports again.
void rename(AppCore& core, std::string_view port, std::string_view text);

// The MIDI input preferences as the settings document holds them; the
// defaults when it holds none or a broken entry.
Prefs stored_prefs(const UiState& state);

// The names of the tracks live MIDI plays, in track order.
std::vector<std::string> played_track_names(const davud_model::session::Session& session);

// Whether a page of MIDI cards is on screen, so that incoming messages ask
// for frames: the MIDI window is open, or the Settings window on its MIDI page.
bool cards_shown(const UiState& state);

// What the MIDI cards showed in the last frame drawn (null when none were
// drawn): rows, switch places in main-window points, and monitor rows.
nlohmann::ordered_json cards_report(const surface::Desk& desk);

}  // namespace davud_ui::midi_in
