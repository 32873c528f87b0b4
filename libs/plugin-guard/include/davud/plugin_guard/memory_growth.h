#pragma once
// How fast the program's own memory grows: the anonymous resident memory (its
// heap and private maps, as the kernel counts them) sampled now and then, off
// the audio thread, and the growth over the last few samples. A plug-in that
// leaks makes it climb steadily while it plays; the program's own caches are
// file-backed and are not counted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace davud_mix::guardian {

// RssAnon of this process in bytes; nothing where it cannot be read.
std::optional<std::uint64_t> anon_resident_bytes() noexcept;

// The growth over a window of the latest samples.
class MemoryGrowth {
 public:
  static constexpr std::size_t kSamples = 5;  // at half a second apart: two seconds

  // Takes a sample of `bytes` at `seconds` on a steady clock.
  void sample(double seconds, std::uint64_t bytes) noexcept;
  // Bytes a second between the oldest and the newest sample kept; 0 with
  // fewer than two samples, or where the memory shrank.
  double bytes_per_second() const noexcept;

 private:
  struct Sample {
    double seconds = 0.0;
    std::uint64_t bytes = 0;
  };
  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;  // samples taken, up to kSamples kept
  std::size_t next_ = 0;   // where the next one goes
};

}  // namespace davud_mix::guardian
