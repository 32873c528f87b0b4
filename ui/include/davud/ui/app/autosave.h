#pragma once
// When the open document goes to the autosave writer: a save job on every new
// revision of a changed document (the writer writes the newest at most once a
// second), a written copy every two minutes while work is unsaved, the last
// one at exit; and the texts of bringing back what an earlier run left.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "davud/engine/autosave/autosaver.h"
#include "davud/ui/app/autosave_state.h"
#include "davud/ui/app/plugin_state.h"

namespace davud_engine {
class Engine;
}

namespace davud_ui::app::autosave {

// What the autosave's steps use of the application: the document engine,
// what the autosaves keep, their folder, the status line, and the
// application's own writing of a copy and storing of the plug-in states. The
// frame fills one over the application object, which must outlive it.
struct Host {
  davud_engine::Engine& engine;
  State& autosave;
  // Where the autosaves go; none when the program keeps none.
  const std::optional<std::filesystem::path>& folder;
  std::string& status;
  // Hands the document to the writer; `folder` is used only by the first job.
  std::function<void(const std::filesystem::path& folder)> queue;
  // Queues the document and waits until it is written; false (and the status says why) on failure.
  std::function<bool(const std::filesystem::path& folder)> write_to;
  // Stores the live plug-in states into the document.
  std::function<void()> capture_plugin_states;
};

// Whether there is work no save holds: the document changed since it was
// saved, or a plug-in's state changed in its own editor.
bool unsaved_work(const davud_engine::Engine& engine, const State& autosave);

// Frame step after the session is published: shows a writer failure, then
// queues the document when its revision changed and it is dirty (or a
// recording runs), or has the autosave deleted when it is clean again.
void schedule(const Host& host);

// Frame step: writes (and waits for) a copy when the period has passed since
// the last one and there is unsaved work, unless a recording runs.
void timed(const Host& host);

// The runner's step before a save: the audio of the autosave is held for
// the save (the writer writes none of its own meanwhile), and the document
// is first autosaved whole, its session text and the float copies of its
// audio, so that what the save is to keep is recoverable at every instant
// of it and the save takes those copies in rather than writing them again.
// None without a save or a writer.
std::optional<davud_engine::autosave::Autosaver::AudioHold> before_save(const Host& host, std::string_view id);

// The runner's follow-up of a command that succeeded: a new document, or a
// save that leaves the document clean, deletes the autosave (the save's
// before it answers).
void after_command(const Host& host, std::string_view id);

// "Autosave failed: {}"
std::string failed_text(std::string_view error);
// The status after a recovery, with the number of audio files that could not be found.
std::string recovered_text(std::string_view name, std::size_t missing);
// "Couldn't recover “{}”: {}"
std::string not_recovered_text(std::string_view name, std::string_view error);
inline constexpr std::string_view kStopRecordingFirst = "Stop recording before recovering other work.";

}  // namespace davud_ui::app::autosave
