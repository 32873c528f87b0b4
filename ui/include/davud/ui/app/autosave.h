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
#include <vector>

#include "davud/engine/autosave/autosaver.h"
#include "davud/engine/io/save.h"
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

// The runner's follow-up of a command that succeeded: a new document
// deletes the autosave of the one before.
void after_command(const Host& host, std::string_view id);

// The autosave's steps in a save of the document, which the engine's save
// commands take in their order (see davud/engine/io/save.h): its audio held
// while the save runs, the document autosaved whole first (unless it holds
// no unsaved work), and the folder deleted after a save that leaves the
// document clean. `host` gives the application's current side of it.
class SaveSteps final : public davud_engine::io::AutosaveForSave {
 public:
  explicit SaveSteps(std::function<Host()> host) : host_(std::move(host)) {}

  void hold_audio() override;
  void release_audio() override;
  void make_whole() override;
  void saved_clean() override;

 private:
  std::function<Host()> host_;
  // One for each hold taken, empty where there was no writer to hold.
  std::vector<std::optional<davud_engine::autosave::Autosaver::AudioHold>> holds_;
};

// "Autosave failed: {}"
std::string failed_text(std::string_view error);
// The status after a recovery, with the number of audio files that could not be found.
std::string recovered_text(std::string_view name, std::size_t missing);
// "Couldn't recover “{}”: {}"
std::string not_recovered_text(std::string_view name, std::string_view error);
inline constexpr std::string_view kStopRecordingFirst = "Stop recording before recovering other work.";

}  // namespace davud_ui::app::autosave
