#pragma once
// Loose faders: small floating windows that each carry one track's fader
// strip (automation mode, pan, switches, fader and meter, name and level)
// while the edit window fills the main window; and the console's floating
// pass that draws them with the send window and the send dialogs.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window {

// Appends the track to the loose fader list, or takes it out (the others keep their order).
void toggle_loose_fader(std::vector<davud_model::TrackId>& list, davud_model::TrackId track);
void toggle_loose_fader(const Host& host, davud_model::TrackId track);
// Whether loose faders show: not while the console fills the main window or the audio editor is open.
bool loose_faders_shown(const Host& host);
// Where the i-th loose fader first opens around the centre of the main window's content.
std::array<float, 2> loose_fader_place(std::array<float, 2> centre, std::size_t index);

void loose_faders(const Host& host, widgets::Kit& kit);

// The console's floating windows, once a frame: loose faders, the send
// window and the send dialogs.
void floating_windows(const Host& host, widgets::Kit& kit);

// The console's UI commands: "window.track_fader" and "window.track_eq";
// none for any other id.
std::optional<std::expected<nlohmann::ordered_json, std::string>> console_command(const Host& host, std::string_view id,
                                                                                  const nlohmann::ordered_json& params);

}  // namespace davud_ui::mix_window
