#pragma once
// The machine's audio systems and devices as the Settings window lists them,
// the user's device choice kept in ui.json under "audio", and the lookups
// that turn that choice into a device and a stream configuration.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "davud/playback/backend.h"

namespace davud_playback::devices {

inline constexpr std::array<std::uint32_t, 6> kStandardRates{44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr std::array<std::uint32_t, 9> kBufferSizes{32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
// Buffer bounds that apply when a device reports none.
inline constexpr std::uint32_t kMinBuffer = 16;
inline constexpr std::uint32_t kMaxBuffer = 8192;

// The user's device choice; absent fields mean "the default".
struct AudioConfig {
  std::optional<std::string> system;
  std::optional<std::string> output;
  std::optional<std::string> input;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> buffer_size;
  friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

struct DeviceInfo {
  std::string name;
  bool is_default = false;
  std::uint16_t max_channels = 0;
  std::vector<std::uint32_t> sample_rates;
  std::optional<std::uint32_t> buffer_min;
  std::optional<std::uint32_t> buffer_max;

  // The offered buffer sizes within the device's bounds.
  std::vector<std::uint32_t> buffer_sizes() const;
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

struct AudioSystem {
  std::string name;
  bool is_default = false;
  std::vector<DeviceInfo> outputs;
  std::vector<DeviceInfo> inputs;
  friend bool operator==(const AudioSystem&, const AudioSystem&) = default;
};

using AudioSystems = std::shared_ptr<const std::vector<AudioSystem>>;

// Every audio system with its devices. May take noticeable time.
AudioSystems audio_systems(const AudioBackend& backend);

std::optional<DeviceInfo> describe(const Device& device, const std::optional<std::string>& default_name, bool output);

// The named system (ASCII case ignored), else the default one with a warning.
// None only when the backend offers no system at all.
HostPtr host(const AudioBackend& backend, const std::optional<std::string>& system);

// The device of that direction named exactly so, else the system's default
// device of the direction (with a warning when a name was given).
DevicePtr device(const Host& host, const std::optional<std::string>& name, bool output);

std::optional<std::string> device_name(const Device& device);

std::optional<std::uint32_t> format_rank(SampleFormat format) noexcept;

// Whether `requested` may be asked for with that buffer range.
bool buffer_size(std::optional<std::uint32_t> requested, const std::optional<BufferRange>& range) noexcept;

std::optional<SupportedConfig> supported_format_config(std::span<const ConfigRange> ranges, std::uint32_t sample_rate,
                                                       std::uint16_t channels);

}  // namespace davud_playback::devices
