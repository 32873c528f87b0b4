#pragma once
// The lock-free single-producer, single-consumer ring that carries recorded
// samples from a real-time callback to a take writer thread. Samples that do
// not fit are owed as silence and written before any newer sample, so that
// everything after a shortfall keeps its place in time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace davud_playback::record {

class CaptureRing {
 public:
  static constexpr std::uint64_t kMinCells = 2;
  static constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 25;

  // The next power of two of `wanted` samples, clamped to 2..2^25 cells.
  explicit CaptureRing(std::uint64_t wanted);

  std::uint64_t size() const noexcept { return mask_ + 1; }

  // Producer: owed silence first, then `samples` (non-finite ones as 0).
  // What does not fit is counted in lost() and added to `pending`.
  void push(std::span<const float> samples, std::uint64_t& pending) noexcept;
  // Consumer: appends every sample written since the last call.
  void pop_all(std::vector<float>& out);

  std::uint64_t written() const noexcept { return write_.load(std::memory_order_acquire); }
  std::uint64_t taken() const noexcept { return read_.load(std::memory_order_acquire); }
  // Moves the read counter; only while no consumer runs.
  void set_taken(std::uint64_t value) noexcept { read_.store(value, std::memory_order_release); }
  std::uint64_t lost() const noexcept { return lost_.load(std::memory_order_relaxed); }
  std::uint64_t take_lost() noexcept { return lost_.exchange(0, std::memory_order_relaxed); }

 private:
  std::uint64_t free_cells() const noexcept;

  std::unique_ptr<std::atomic<std::uint32_t>[]> cells_;
  std::uint64_t mask_ = 1;
  std::atomic<std::uint64_t> write_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> lost_{0};
};

// The sample itself when finite, else 0.
float finite(float sample) noexcept;

}  // namespace davud_playback::record
