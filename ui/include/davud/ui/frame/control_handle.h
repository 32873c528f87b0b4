#pragma once
// Answers the control server's requests on the UI thread, once per frame.

#include <optional>

#include <nlohmann/json.hpp>

#include "davud/ui/control.h"

namespace davud_ui {
class SoundApp;
class Window;
}

namespace davud_ui::control {

// Requests handled per drain at most.
inline constexpr std::size_t kRequestsPerFrame = 65;

// Takes waiting requests without blocking and answers each.
void drain(SoundApp& app, Window& window);

// One request's reply, or none when the reply comes on a later frame.
std::optional<nlohmann::json> handle(SoundApp& app, Window& window, ControlRequest& request);

}  // namespace davud_ui::control
