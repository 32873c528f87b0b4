#pragma once
// What every assistant action shares: the progress record through which a
// slow action reports its steps and learns that the user cancelled, the
// default working set of tracks, and the text folding used to compare
// typed requests, track names and target names.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::assist {

// The progress of one job, shared between the window (UI thread) and the
// job's worker thread. An action sets done 0 and its planned total, calls
// `start` before each step (stopping with "cancelled" when it answers
// false), adds 1 to done after each step, and at its end makes done equal
// to total, both at least 1.
struct Progress {
  std::mutex step_mutex;
  std::string step;  // the step in hand, guarded by step_mutex
  std::atomic<std::uint32_t> done{0};
  std::atomic<std::uint32_t> total{0};
  std::atomic<bool> cancelled{false};

  // Shows `text` as the step in hand; false once the job must stop.
  bool start(std::string_view text);
  // A copy of the step in hand.
  std::string doing();
  void cancel() noexcept { cancelled.store(true, std::memory_order_relaxed); }
  // done / total capped at 1; 0 while no total is set.
  float fraction() const noexcept;

  // An action's opening: done 0, total as planned.
  void begin(std::uint64_t planned) noexcept;
  // One step finished.
  void advance() noexcept { done.fetch_add(1, std::memory_order_relaxed); }
  // The action ended: done and total become max(total, 1).
  void finish() noexcept;
};

// The text each action ends with when the user stopped it.
inline constexpr std::string_view kCancelled = "cancelled";

// Audio, MIDI and Instrument tracks that are active and not muted, in session order.
std::vector<davud_model::TrackId> default_tracks(const davud_model::session::Session& session);

// A to Z lower case; the accented Latin-1 vowels, C cedilla and N tilde
// lose their marks; every other character is kept as it is.
std::string fold(std::string_view text);

}  // namespace davud_engine::cmd::assist
