#pragma once
// The silent clock: when no output stream plays, a thread named
// "davud-clock" drives the render state from a 10 ms timer so that the
// transport still moves in real time. The frames due are counted from the
// clock's start, not added up tick by tick, so truncation never accumulates
// and a late tick is caught up in full, at every session rate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "davud/playback/callback.h"

namespace davud_playback {

class SilentPacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  SilentPacer(std::uint32_t rate, TimePoint start) : rate_(rate), start_(start) {}
  // Frames due at `now` that have not been handed out yet.
  std::uint64_t due(TimePoint now) noexcept;
  std::uint64_t handed_out() const noexcept { return handed_out_; }

 private:
  std::uint32_t rate_;
  TimePoint start_;
  std::uint64_t handed_out_ = 0;
};

// Where the clock thread gets its time and how it waits.
struct ClockSource {
  std::function<SilentPacer::TimePoint()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
  // Whether to go on; by default while anyone besides the render state holds Shared.
  std::function<bool()> keep_going;
};

// The body of the clock thread: renders what is due every tick, at most
// 2048 frames per render call, and discards the audio.
void run_silent_clock(callback::AudioState& state, callback::Fault& fault, std::uint32_t rate,
                      const ClockSource& source);

}  // namespace davud_playback
