#pragma once
// The records the audio side hands the application: what went wrong with the
// output or the input, the device that is open, and the takes a recording made.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/ids.h"

namespace davud_ui::app {

// Trouble of the output stream, each event reported once.
enum class OutputTrouble : std::uint8_t {
  Unavailable,      // the device went away
  StoppedAsking,    // the device stopped asking for audio
  InternalError,    // a fault caught in the audio callback
};

// Trouble of the input recorder, each event reported once.
struct InputTrouble {
  std::string text;
  bool disk = false;  // a take file failed: the recorder keeps running

  friend bool operator==(const InputTrouble&, const InputTrouble&) = default;
};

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
  std::vector<std::pair<davud_model::TrackId, std::filesystem::path>> takes;
  std::optional<std::string> trouble;
};

}  // namespace davud_ui::app
