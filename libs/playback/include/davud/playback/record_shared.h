#pragma once
// What an input stream (or a bus tap), its recorder and its take writer
// thread have in common.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "davud/playback/capture_ring.h"

namespace davud_playback::record {

enum class StreamState : std::uint8_t { Running = 0, Unavailable = 1, Faulted = 2 };

class Shared {
 public:
  explicit Shared(std::uint64_t ring_samples) : ring(ring_samples) {}

  CaptureRing ring;
  std::atomic<std::uint64_t> callbacks{0};
  std::mutex message_mutex;
  std::optional<std::string> message;  // the first take write error, under message_mutex
  std::atomic<bool> recording{false};
  // Counts armings: silence owed to an earlier take never reaches a later one.
  std::atomic<std::uint64_t> arming{0};
  std::atomic<std::uint8_t> state{static_cast<std::uint8_t>(StreamState::Running)};

  StreamState stream_state() const noexcept { return static_cast<StreamState>(state.load()); }

  // Runs one callback body: counts the call, does nothing once faulted, and
  // turns an escaping exception into the faulted state.
  template <class Body>
  void guarded(Body&& body) noexcept {
    callbacks.fetch_add(1, std::memory_order_relaxed);
    if (stream_state() == StreamState::Faulted) return;
    try {
      body();
    } catch (...) {
      state.store(static_cast<std::uint8_t>(StreamState::Faulted));
    }
  }
};

}  // namespace davud_playback::record
