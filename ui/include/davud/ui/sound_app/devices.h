#pragma once
// Following the machine's audio devices as they come and go: a new list from
// the device watch may reconnect the audio side (the device in use vanished,
// the chosen one came back, the system's output moved) or only tell the user
// that a device can be picked; the device is reopened at the project's rate
// when the user fixed none. Lists that arrive while recording wait: the
// decision after the recording compares with the list from before it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/ui/app/audio_side.h"
#include "davud/ui/app/device_choice.h"
#include "davud/ui/sound_app/stage.h"

namespace davud_ui::app::devices {

// What the following keeps between frames.
struct Following {
  // The list the previous decision was based on.
  DeviceList last_systems;
  // The newest list received (the audio settings show it).
  DeviceList newest;
  // A list that arrived while recording, decided on once the recording ends.
  DeviceList held;
  // Lists taken from the device watch so far (ui.audio_device tells it, so
  // that a caller can wait for the watch's next round instead of its interval).
  std::uint64_t lists_taken = 0;
  // (device, rate) of the last attempt to run the device at the project's rate.
  std::optional<std::pair<std::string, std::uint32_t>> rate_followed;
};

// The device the audio side plays through, the silent clock by its own name
// ("No audio device (silent)"); empty without an audio side.
std::string device_in_use(const Stage& stage);

// Takes the newest list from the audio side's device watch and decides on it:
// reconnects through the audio side and sets the status text.
void follow(Stage& stage);
// Reopens the device at the project's sample rate once per (device, rate)
// when no rate is fixed and the device offers it.
void follow_project_rate(Stage& stage);

}  // namespace davud_ui::app::devices
