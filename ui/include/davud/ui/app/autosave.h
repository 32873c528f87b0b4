#pragma once
// When the open document goes to the autosave writer: a save job on every new
// revision of a changed document (the writer writes the newest at most once a
// second), a written copy every two minutes while work is unsaved, the last
// one at exit; and the texts of bringing back what an earlier run left.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/engine/autosave/autosaver.h"
#include "davud/engine/io/record.h"
#include "davud/model/ids.h"
#include "davud/ui/app/plugin_state.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::app::autosave {

using Clock = std::chrono::steady_clock;

// How long unsaved work may wait for a written copy.
inline constexpr std::chrono::seconds kPeriod{120};

// What the application keeps for its autosaves.
struct State {
  // Made by the first save job with that job's folder; lives until the program ends.
  std::unique_ptr<davud_engine::autosave::Autosaver> writer;
  // The engine revision of the last queued save job.
  std::uint64_t autosaved_revision = 0;
  // When the timed autosave last ran, or when its count began.
  std::optional<Clock::time_point> last_periodic;
  // The plan of the running recording, written with every save job so that its
  // takes can be recovered; the recording pass sets it (queueing a job) and clears it.
  std::optional<davud_engine::io::record::Recording> recording_plan;
  // Plug-ins whose state changed in their own editors and is not yet in the document.
  std::vector<std::pair<davud_model::TrackId, std::size_t>> pending_plugin_states;
  // The clock of the timed autosave (tests set their own), and how long
  // unsaved work waits for it (kPeriod, unless the launch says otherwise).
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  Clock::duration period = kPeriod;
};

// Frame step after the session is published: shows a writer failure, then
// queues the document when its revision changed and it is dirty (or a
// recording runs), or has the autosave deleted when it is clean again.
void schedule(SoundApp& app);

// Frame step: writes (and waits for) a copy when the period has passed since
// the last one and there is unsaved work, unless a recording runs.
void timed(SoundApp& app);

// The runner's follow-up of a command that succeeded: a new document, or a
// save that leaves the document clean, deletes the autosave.
void after_command(SoundApp& app, std::string_view id);

// "Autosave failed: {}"
std::string failed_text(std::string_view error);
// The status after a recovery, with the number of audio files that could not be found.
std::string recovered_text(std::string_view name, std::size_t missing);
// "Couldn't recover “{}”: {}"
std::string not_recovered_text(std::string_view name, std::string_view error);
inline constexpr std::string_view kStopRecordingFirst = "Stop recording before recovering other work.";

}  // namespace davud_ui::app::autosave
