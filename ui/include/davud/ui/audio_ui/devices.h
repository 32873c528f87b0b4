#pragma once
// The audio device list as the UI shares it: one cache of the machine's audio
// systems kept in the toolkit's memory (the audio page, the Audio Interface
// window, the mixer's routing menus and the device watch all read it), the
// choice of system and devices a configuration makes, and applying a new
// configuration with the status text that tells the user what came of it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/ui/kit.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/app_core.h"
#include "davud/ui/services.h"

namespace davud_ui::audio_ui {

using Json = nlohmann::ordered_json;

// What the device pages use of the application besides its core: the device
// watch's newest list, the audio side rebuilt for other settings, and the
// computer's own sound panel.
struct Host {
  AppCore& core;
  // The newest list the device watch sent; null before the first.
  const app::DeviceList& watched;
  // Stores the settings and rebuilds the audio side with them; refused while recording.
  std::function<std::expected<void, std::string>(Json configuration)> apply_config;
  // Stops the transport and rebuilds the audio side for the stored settings.
  std::function<void()> reconnect;
  // Empty where the platform has none.
  const services::SoundPanel& sound_panel;
};

// The toolkit id the device list is kept under (never 0).
davud_kit::ui::Id cache_id();

// The device list: the cached one unless `refresh` or the cache is empty;
// otherwise a new listing (through the audio side, else the device watch's
// newest list), which replaces the cache. A newer list from the device watch
// replaces the cache too. Null when nothing could be listed.
app::DeviceList systems(const Host& host, davud_kit::ui::Context& kit, bool refresh);
// The cached list only; null when nothing was listed yet.
app::DeviceList cached(davud_kit::ui::Context& kit);

// The system the configuration's "system" names (ASCII case ignored), else
// the first one marked default, else the first; null for an empty list.
const app::DeviceSystem* chosen(const std::vector<app::DeviceSystem>& systems, const Json& configuration);
// The devices' names in order.
std::vector<std::string_view> names(const std::vector<app::DeviceEntry>& devices);
// The first device marked default; null when none is.
const app::DeviceEntry* default_device(const std::vector<app::DeviceEntry>& devices);
// The device named exactly `name` (case counts); null when none is.
const app::DeviceEntry* named(const std::vector<app::DeviceEntry>& devices, std::string_view name);
// The output the configuration picks: named exactly, else the default; no
// fallback to the first output.
const app::DeviceEntry* chosen_output(const app::DeviceSystem& system, const Json& configuration);

// "256  ·  5.3 ms": the frames and their length at `rate` (0 counts as 1).
std::string buffer_said(std::uint32_t frames, std::uint32_t rate);

// A text or number member of the configuration; none when absent or of another type.
std::optional<std::string> text_member(const Json& configuration, std::string_view key);
std::optional<std::uint32_t> number_member(const Json& configuration, std::string_view key);

struct DeviceName {
  std::string name;
  std::uint16_t max_channels = 0;
  bool is_default = false;
  friend bool operator==(const DeviceName&, const DeviceName&) = default;
};
// The chosen system's inputs (or outputs), listing once when the cache is empty.
std::vector<DeviceName> device_names(const Host& host, davud_kit::ui::Context& kit, bool inputs);
// The running device's name; else from the cache only the configured output,
// the default one or the first; "" when none is known.
std::string output_device(const AppCore& core, davud_kit::ui::Context& kit);
// The open recorder's device and channels; else from the cache the configured
// input, the default one or the first with its channels (at least 1); else
// ("", 8).
std::pair<std::string, std::uint64_t> input_channels(const AppCore& core, davud_kit::ui::Context& kit);

// The rate the page shows: the fixed rate, else the running one, else the project's.
std::uint32_t shown_rate(const AppCore& core);

// The configuration with the output replaced (absent: the system default), applied at once.
Json choose_device(const Host& host, const std::optional<std::string>& output);
// Stores and applies the configuration and puts the outcome in the status text.
void apply(const Host& host, Json configuration);

// The audio hardware section of the Settings window's audio page.
void settings_body(const Host& host, davud_kit::ui::Context& kit, bool just_opened);

}  // namespace davud_ui::audio_ui
