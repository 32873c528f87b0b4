#pragma once
// How fast the program's own memory grows: the anonymous resident memory (its
// heap and private maps, as the kernel counts them) sampled now and then, off
// the audio thread, and the growth over the last few samples. A plug-in that
// leaks makes it climb steadily while it plays; the program's own caches are
// file-backed and are not counted. With each sample go the plug-ins' own
// heap counts (heap_count.h), which tell whose calls the growth came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace davud_plugin_guard {

// RssAnon of this process in bytes; nothing where it cannot be read.
std::optional<std::uint64_t> anon_resident_bytes() noexcept;

// The growth over a window of the latest samples.
class MemoryGrowth {
 public:
  static constexpr std::size_t kSamples = 5;  // at half a second apart: two seconds
  static constexpr std::size_t kCounts = 256;  // heap counts kept with each sample, one per plug-in name

  // Takes a sample of `bytes` at `seconds` on a steady clock, with the heap
  // counts as they are now (the first kCounts of them; missing ones are 0).
  void sample(double seconds, std::uint64_t bytes, std::span<const std::int64_t> counts = {}) noexcept;
  // Bytes a second between the oldest and the newest sample kept; 0 with
  // fewer than two samples, or where the memory shrank.
  double bytes_per_second() const noexcept;
  // The heap counts (by their place) whose growth between the oldest and
  // the newest sample kept is at least a quarter of the memory's growth
  // there, the largest first: the plug-ins that made it grow. None where it
  // did not grow, or where no count explains that much of it (memory taken
  // by other means, or outside the plug-ins' calls).
  std::vector<std::size_t> grown_by() const;

 private:
  struct Sample {
    double seconds = 0.0;
    std::uint64_t bytes = 0;
    std::array<std::int64_t, kCounts> counts{};
  };
  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;  // samples taken, up to kSamples kept
  std::size_t next_ = 0;   // where the next one goes
};

}  // namespace davud_plugin_guard
