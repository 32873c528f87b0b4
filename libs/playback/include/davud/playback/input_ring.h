#pragma once
// The monitoring ring: input samples on their way from the input callback to
// the output callback, which mixes them into the render. Both real-time sides
// only try its lock, so a busy ring skips a block instead of waiting. The
// reader converts between the two device clocks by linear interpolation and
// keeps the backlog bounded.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace davud_playback::record {

class InputRing {
 public:
  // A channel count of 0 counts as 1.
  static std::shared_ptr<InputRing> make(std::uint64_t channels, std::uint32_t rate);
  InputRing(std::uint64_t channels, std::uint32_t rate);

  // Input callback: appends interleaved samples (non-finite as 0), keeping at
  // most half a second. Returns at once when the reader holds the lock.
  void push(std::span<const float> samples) noexcept;
  // Output callback: `frames` frames at `out_rate` into one buffer per input
  // channel; silence for what is missing or when the lock is busy.
  void pop_into(std::span<const std::span<float>> out, std::uint64_t frames, std::uint32_t out_rate) noexcept;

  std::uint64_t channels() const noexcept { return channels_; }
  std::uint32_t rate() const noexcept { return rate_; }
  std::uint64_t limit() const noexcept { return limit_; }

  // Inspection for tests and meters (takes the lock).
  std::uint64_t queued_samples() const;
  std::uint64_t block() const;
  double phase() const;

 private:
  float at(std::uint64_t index) const noexcept { return storage_[(head_ + index) % storage_.size()]; }
  void drop_front(std::uint64_t samples) noexcept;

  mutable std::mutex mutex_;
  std::vector<float> storage_;  // circular, sized once
  std::uint64_t head_ = 0;
  std::uint64_t count_ = 0;
  double phase_ = 0.0;
  std::uint64_t block_ = 0;
  std::uint64_t channels_ = 1;
  std::uint64_t limit_ = 0;
  std::uint32_t rate_ = 0;
};

}  // namespace davud_playback::record
