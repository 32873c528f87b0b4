#pragma once
// What the application keeps for its autosaves between frames: the writer,
// the revision and time of the last copies, the plan of a running
// recording and the plug-in states not yet in the document.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "davud/engine/autosave/autosaver.h"
#include "davud/engine/io/record.h"
#include "davud/model/ids.h"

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

}  // namespace davud_ui::app::autosave
