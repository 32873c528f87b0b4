#pragma once
// The records the audio side hands the application: what went wrong with the
// output or the input, the device that is open, and the takes a recording made.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/engine/io/record.h"
#include "davud/model/ids.h"

namespace davud_ui::app {

// Trouble of the output stream, each event reported once.
enum class OutputTrouble : std::uint8_t {
  Unavailable,      // the device went away
  StoppedAsking,    // the device stopped asking for audio
  PluginStuck,      // the audio callback stalled inside a plug-in's code
  InternalError,    // a fault caught in the audio callback
};

// Trouble of the input recorder, each event reported once.
struct InputTrouble {
  std::string text;
  bool disk = false;  // a take file failed: the recorder keeps running

  friend bool operator==(const InputTrouble&, const InputTrouble&) = default;
};

// The silent clock by the name the program gives it where a device's name
// would stand.
inline constexpr std::string_view kSilentClockName = "No audio device (silent)";

// What the running output is.
struct OpenDevice {
  std::string name;  // empty on the silent clock
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::optional<std::uint32_t> buffer;
  bool silent = true;

  friend bool operator==(const OpenDevice&, const OpenDevice&) = default;
};

// One armed track of a recording: the input channels its take reads, and its file.
struct ArmTake {
  davud_model::TrackId track;
  std::vector<std::uint64_t> inputs;
  std::filesystem::path path;

  friend bool operator==(const ArmTake&, const ArmTake&) = default;
};

// The take files a finished recording holds, and what went wrong on the way.
struct FinishedTakes {
  std::vector<davud_engine::io::record::TakeFile> takes;
  std::optional<std::string> trouble;
};

// One audio device as the device watch lists it.
struct DeviceEntry {
  std::string name;
  bool is_default = false;
  std::vector<std::uint32_t> sample_rates;
  std::uint16_t max_channels = 0;
  // The buffer sizes the device takes (all standard sizes when it names no bounds).
  std::vector<std::uint32_t> buffer_sizes;

  friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// One audio system (driver family) with its devices.
struct DeviceSystem {
  std::string name;
  bool is_default = false;
  std::vector<DeviceEntry> outputs;
  std::vector<DeviceEntry> inputs;

  friend bool operator==(const DeviceSystem&, const DeviceSystem&) = default;
};

// A list of the machine's audio systems, shared because it is kept and compared, never changed.
using DeviceList = std::shared_ptr<const std::vector<DeviceSystem>>;

}  // namespace davud_ui::app
