#include "davud/model/integrity.h"

#include <algorithm>
#include <utility>

namespace davud_model::source {

Integrity::Integrity(std::uint64_t frames, Checks checks, std::filesystem::path source, std::uint32_t sample_rate,
                     std::function<void()> on_damage, MappedFrom mapped_from, MadeAs made_as)
    : frames_(frames),
      checks_(std::move(checks)),
      source_(std::move(source)),
      sample_rate_(sample_rate),
      on_damage_(std::move(on_damage)),
      mapped_from_(std::move(mapped_from)),
      made_as_(std::move(made_as)),
      checked_(std::make_unique<std::atomic<std::uint64_t>[]>((frames + kStretch * 64 - 1) / (kStretch * 64))) {
  const std::uint64_t words = (frames + kStretch * 64 - 1) / (kStretch * 64);
  for (std::uint64_t i = 0; i < words; ++i) checked_[i].store(0, std::memory_order_relaxed);
}

bool Integrity::verify(std::uint64_t first, std::uint64_t last) const {
  if (damaged()) return false;
  last = std::min(last, frames_);
  if (first >= last) return true;
  for (std::uint64_t stretch = first / kStretch; stretch <= (last - 1) / kStretch; ++stretch) {
    std::atomic<std::uint64_t>& word = checked_[stretch / 64];
    const std::uint64_t bit = std::uint64_t{1} << (stretch % 64);
    if ((word.load(std::memory_order_acquire) & bit) != 0) continue;
    if (!checks_.stretch(stretch)) {
      mark_damaged();
      return false;
    }
    word.fetch_or(bit, std::memory_order_acq_rel);
  }
  return true;
}

bool Integrity::verify_all() const {
  if (!verify(0, frames_)) return false;
  if (overview_checked_.load(std::memory_order_acquire)) return true;
  if (!checks_.overview()) {
    mark_damaged();
    return false;
  }
  overview_checked_.store(true, std::memory_order_release);
  return true;
}

void Integrity::mark_damaged() const {
  damaged_.store(true, std::memory_order_release);
  if (!told_.exchange(true) && on_damage_) on_damage_();
}

}  // namespace davud_model::source
