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

struct DelayLine {
  std::vector<std::vector<float>> rings;  // all of one length
  std::size_t pos = 0;                    // next write position
  std::size_t delay = 0;                  // 0 passes the signal through

  // Stores the delay (capped at kMaxDelay) and shapes the rings for
  // `channels` channels; rings grow (allocating) only when the delay reaches
  // their length.
  void set(std::size_t new_delay, std::size_t channels);
  // Zeroes every stored sample; position and delay stay.
  void clear() noexcept;
  // Delays the first `frames` samples of the first `count` buffers in place.
  // A channel whose ring is not longer than the delay passes untouched.
  void process(std::span<const std::span<float>> buffers, std::size_t count, std::size_t frames) noexcept;
  void process(std::vector<std::vector<float>>& buffers, std::size_t count, std::size_t frames) noexcept;
};

}  // namespace davud_mix::strip
