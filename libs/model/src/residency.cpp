/*
 * Keeps one bit for each stretch of kStretch frames, telling whether that stretch is resident.
 * publish() replaces the bits and covers() tests a range of them; the release stores pair with the
 * acquire loads, so a reader that sees a published bit also sees what the publisher wrote before
 * it.
 */
#include "davud/model/residency.h"

#include <algorithm>

namespace davud_model::source {

Residency::Residency(std::uint64_t frames)
    : frames_(frames),
      words_(static_cast<std::size_t>((frames + kStretch * 64 - 1) / (kStretch * 64))),
      bits_(std::make_unique<std::atomic<std::uint64_t>[]>(words_)) {
  for (std::size_t i = 0; i < words_; ++i) bits_[i].store(0, std::memory_order_relaxed);
}

bool Residency::covers(std::uint64_t first, std::uint64_t last) const noexcept {
  // Frames past the end count as covered, and so does an empty range. Once this test is passed,
  // last is at least 1 and last - 1 cannot wrap.
  last = std::min(last, frames_);
  if (first >= last) return true;
  const std::uint64_t end = (last - 1) / kStretch;
  for (std::uint64_t stretch = first / kStretch; stretch <= end; ++stretch) {
    const std::uint64_t word = bits_[stretch / 64].load(std::memory_order_acquire);
    if ((word >> (stretch % 64) & 1U) == 0) return false;
  }
  return true;
}

void Residency::publish(std::span<const std::uint64_t> wanted) noexcept {
  const std::size_t n = std::min(words_, wanted.size());
  for (std::size_t i = 0; i < n; ++i) bits_[i].store(wanted[i], std::memory_order_release);
  // Words that the span does not reach are cleared, so a short span withdraws the stretches behind
  // it.
  for (std::size_t i = n; i < words_; ++i) bits_[i].store(0, std::memory_order_release);
}

}  // namespace davud_model::source
