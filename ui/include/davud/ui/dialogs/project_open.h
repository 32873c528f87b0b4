#pragma once
// A project the user opens is opened at once: its audio is decoded on a
// "project-open" thread (every file at the same time) while the window keeps
// drawing and answering; a small indicator in the window's corner names the
// project and counts the files decoded. When the audio is ready the open
// command runs with it lent, and decodes nothing again. Meanwhile requests
// of other programs that read or change the document wait for the opened one.
//
// The job is the window's own state, kept in its kit memory beside the other
// state that outlives a frame.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/engine/error.h"
#include "davud/engine/io/session_open.h"
#include "davud/ui/jobs/result_handoff.h"

namespace davud_ui {
struct AppCore;
}
namespace davud_ui::dialogs {
struct AppHost;
}

namespace davud_ui::project_open {

using Decoded = std::expected<davud_engine::io::session::DecodedFiles, davud_engine::EngineError>;

// What the decode thread hands the UI thread: its progress while it runs,
// then its one result.
class Handoff : public jobs::ResultHandoff<Decoded> {
 public:
  davud_engine::io::session::DecodeProgress progress;
};

struct InFlight {
  std::shared_ptr<Handoff> handoff;
  std::string name;  // the file name shown
  nlohmann::ordered_json params;
  std::uint64_t revision = 0;  // the document's revision when the open was asked for
  // Put before the open's error as a warning on the status line; none: the
  // error stands on the status line as the command left it.
  std::optional<std::string> refusal;
  // The decode thread's body while it waits for the window to show a frame
  // first (the decoding takes every core it can), and the frame it was asked in.
  std::function<void()> waiting;
  int asked_in_frame = 0;
};

// Decodes the project at a path; a test lends its own.
using Decoder = std::function<Decoded(const std::filesystem::path&, davud_engine::io::session::DecodeProgress&)>;
// Starts `body` on a thread named "project-open"; false when no thread can be started.
using Spawner = std::function<bool(std::function<void()>)>;

struct Hooks {
  Decoder decode;           // empty: the engine's decoding ahead
  Spawner spawn;            // empty: a detached thread
  void (*wake)() = nullptr;  // asks the window for a frame from any thread
};

// The job's state between frames.
struct Opening {
  std::optional<InFlight> in_flight;
  // Audio of a finished decode kept while the save question is open, for
  // the open its answer runs.
  std::shared_ptr<davud_engine::io::session::DecodedFiles> kept;
  // The audio of a project read before the window was there, for that
  // project's open when it is the next one started.
  std::filesystem::path ahead_of;
  std::shared_ptr<davud_engine::io::session::DecodedFiles> ahead;
  Hooks hooks;
};

// The job's state, and its replacement.
Opening opening(AppCore& core);
void set_opening(AppCore& core, Opening state);
void set_hooks(AppCore& core, Hooks hooks);

// Lends the next open the audio of `project` that its caches held when it
// was read (`kept_ahead`, as the program started): when that open is of the
// same file it runs at once with it, as nothing is left to decode; any other
// open drops it.
void lend_ahead(AppCore& core, std::filesystem::path project, davud_engine::io::session::DecodedFiles audio);

// True for the parameters of "session.open" that name a project file the
// open can decode ahead (a bundle opens by its content at once).
bool decodes_ahead(const nlohmann::ordered_json& params);
// Opens the project named by the parameters of "session.open" through the
// job, asking to save first was already done; other parameters, a path that
// is no file, or audio kept for the save question's answer, run the command
// at once. A later open replaces one in flight. A failed open warns with
// `refusal` and its error (without a refusal, the error stands on the status
// line as the command left it).
void start(AppCore& core, const nlohmann::ordered_json& params, std::optional<std::string> refusal = std::nullopt);
// Starts the decode once the window has shown a frame, collects a finished
// one and runs the open with it. The seconds until it wants the next frame
// while an open is in flight; none when none is.
std::optional<double> step(AppCore& core, const dialogs::AppHost& host);
// Forgets the open in flight: the document was replaced another way.
void drop(AppCore& core);
// The corner indicator while the project's audio decodes.
void show(AppCore& core);
// "Opening <name>", with " (<done> of <total> audio files)" once the files are known.
std::string indicator_text(const std::string& name, std::size_t done, std::size_t total);
// Whether a request of another program waits for the open in flight: all
// but those about the window itself ("ui." methods).
bool holds(AppCore& core, std::string_view method);
// The open in flight for the window's report, or null.
nlohmann::ordered_json report(AppCore& core);

}  // namespace davud_ui::project_open
