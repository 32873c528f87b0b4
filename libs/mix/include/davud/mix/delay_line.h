#pragma once
// The one delay used for latency alignment in the mixing engine: one ring per
// channel sharing a write position. Growing keeps the history continuous, so
// a delay can change between blocks without a click of stale samples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_mix::strip {

// Delays and reported latencies never exceed this many samples.
inline constexpr std::size_t kMaxDelay = std::size_t{1} << 20;
// Channel lists handed in by `RingStock` have room for this many rings.
inline constexpr std::size_t kStockedChannels = 16;

// The ring length a delay of `delay` samples needs (a power of two).
std::size_t ring_length_for(std::size_t delay) noexcept;

// Memory made off the real-time path for delay lines to grow into, and the
// place where what they give up waits to be freed there.
struct RingStock {
  std::vector<std::vector<float>> rings;               // empty, each with capacity for the room
  std::vector<std::vector<std::vector<float>>> lists;  // empty, each with capacity kStockedChannels
  std::vector<std::vector<float>> spent_rings;         // reserved: rings that were replaced
  std::vector<std::vector<std::vector<float>>> spent_lists;
};

struct DelayLine {
  std::vector<std::vector<float>> rings;  // all of one length
  std::size_t pos = 0;                    // next write position
  std::size_t delay = 0;                  // 0 passes the signal through
  // Rings of channels that went away, kept for channels that come back, so
  // a change of channel count reuses memory instead of freeing it.
  std::vector<std::vector<float>> spare;

  // Stores the delay (capped at kMaxDelay) and shapes the rings for
  // `channels` channels; rings grow (allocating) only when the delay reaches
  // their length and their capacity.
  void set(std::size_t new_delay, std::size_t channels);
  // Takes from `stock` what later `set` calls up to `channels` channels and
  // rings of `room` samples need, so they allocate nothing; what it replaces
  // goes to the stock's spent lists. Content, delay and position stay.
  // Returns false when the stock ran short.
  bool provision(std::size_t channels, std::size_t room, RingStock& stock) noexcept;
  // Zeroes every stored sample; position and delay stay.
  void clear() noexcept;
  // Delays the first `frames` samples of the first `count` buffers in place.
  // A channel whose ring is not longer than the delay passes untouched.
  void process(std::span<const std::span<float>> buffers, std::size_t count, std::size_t frames) noexcept;
  void process(std::vector<std::vector<float>>& buffers, std::size_t count, std::size_t frames) noexcept;
};

}  // namespace davud_mix::strip
