#pragma once
// The surface desk's pass, which ties control surfaces and live MIDI input
// to the program every frame, and the UI commands "setup.controllers",
// "setup.midi_input_devices" and "setup.midi_studio".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/surface/desk.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::surface {

// Once per frame on the UI thread: ports, hub, surfaces. True when feedback
// is left for the next frame (the caller repaints soon).
bool frame(SoundApp& app, Desk& desk, double now);

// The three setup commands; nothing for any other id.
std::optional<std::expected<nlohmann::ordered_json, std::string>> run_command(SoundApp& app, Desk& desk,
                                                                              std::string_view id,
                                                                              const nlohmann::ordered_json& params);

}  // namespace davud_ui::surface
