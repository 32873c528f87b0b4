#pragma once
// Imports the user picks, decoded off the UI thread: files wait in a queue,
// one "audio-import" thread at a time decodes and resamples the front file,
// and the import command then places the decoded audio without decoding it
// again. A small indicator in the window's corner names the file and counts
// the ones that wait.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "davud/engine/io/import.h"
#include "davud/ui/jobs/result_handoff.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::import {

enum class Kind : std::uint8_t { Audio, Video };

struct Waiting {
  Kind kind = Kind::Audio;
  nlohmann::ordered_json params;
};

// A decoded file, or why it could not be decoded.
using Decoded = std::variant<davud_engine::io::import::DecodedImport, std::string>;

// One result handed from the decode thread to the UI thread.
using Handoff = jobs::ResultHandoff<Decoded>;

struct InFlight {
  std::shared_ptr<Handoff> handoff;
  std::string name;  // the file name shown
  nlohmann::ordered_json params;
  std::uint32_t rate = 0;  // the session rate the decode was started at
  Kind kind = Kind::Audio;
};

// Decodes `path` at `rate`; a test lends its own.
using Decoder = std::function<Decoded(const std::filesystem::path&, std::uint32_t)>;
// Starts `body` on a thread named "audio-import"; false when no thread can be started.
using Spawner = std::function<bool(std::function<void()>)>;

struct Imports {
  std::deque<Waiting> queue;
  std::optional<InFlight> in_flight;
  Decoder decode;  // empty: the engine's decoder
  Spawner spawn;   // empty: a detached thread
};

// Queues an audio import in `imports` when the parameters name a "path" text; else runs the command at once.
void start(AppCore& core, Imports& imports, const nlohmann::ordered_json& params);
// The same for the picture and sound of a movie.
void start_video(AppCore& core, Imports& imports, const nlohmann::ordered_json& params);
// Runs the import command; false (the status says why) on failure. A movie's
// import that brings a "video" object opens the video window.
bool run_now(AppCore& core, Kind kind, const nlohmann::ordered_json& params);
// Collects a finished decode and starts the next one.
void step(AppCore& core, Imports& imports);
// The corner indicator while a file decodes.
void show(const Imports& imports);
// "Importing <name>", with " (<n> more)" while n files wait.
std::string indicator_text(const std::string& name, std::size_t waiting);

}  // namespace davud_ui::import
