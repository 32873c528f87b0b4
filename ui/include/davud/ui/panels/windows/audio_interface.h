#pragma once
// The Audio Interface window and the audio setup commands. The window edits
// a draft of the device choice (system, output, input, rate, buffer) and
// applies it through the application, which reopens the devices; the setup
// commands change the same choice without the window.
//
// The list of audio systems the window offers is the one device cache the
// Settings window's audio page reads too (audio_ui/devices.h).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/app/audio_side.h"
#include "davud/ui/app_core.h"
#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::windows {

// The device choice as the settings document keeps it under "audio".
struct AudioDraft {
  std::optional<std::string> system;
  std::optional<std::string> output;
  std::optional<std::string> input;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;
  friend bool operator==(const AudioDraft&, const AudioDraft&) = default;

  static AudioDraft from_json(const nlohmann::ordered_json& audio);
  nlohmann::ordered_json to_json() const;
};

// The system named so (ASCII case ignored), else the default one, else the first.
const app::DeviceSystem* chosen_system(const std::vector<app::DeviceSystem>& systems,
                                       const std::optional<std::string>& name);
// The device named exactly so, else the default one; none otherwise.
const app::DeviceEntry* chosen_device(const std::vector<app::DeviceEntry>& devices,
                                      const std::optional<std::string>& name);
// The buffer sizes offered: the nine powers of two from 32 to 8192 (the
// device layer reports no bounds of its own).
std::vector<std::uint32_t> buffer_choices();

// "Default (name)" or "Default (none)".
std::string default_text(std::string_view name);
// What the window's state rows show for the running output.
std::string output_text(bool has_player, const app::OpenDevice& device);

// The shared systems list (fresh when `refresh`); an empty list when nothing could be listed.
app::DeviceList audio_systems(const audio_ui::Host& host, widgets::Kit& kit, bool refresh);

// The ui.audio_device command: changes the device settings it is given and
// reports the open device.
using DeviceCommand =
    std::function<std::expected<nlohmann::ordered_json, std::string>(const nlohmann::ordered_json& params)>;

// setup.hardware and setup.playback_engine: device and buffer through
// `device_command`; delay compensation through the engine.
std::expected<nlohmann::ordered_json, std::string> setup_audio_command(AppCore& core,
                                                                       const DeviceCommand& device_command,
                                                                       std::string_view id,
                                                                       const nlohmann::ordered_json& params);

// Draws the window while `show_playback_engine` is set.
void playback_engine(const audio_ui::Host& host, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
