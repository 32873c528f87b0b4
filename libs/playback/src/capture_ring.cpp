#include "davud/playback/capture_ring.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace davud_playback::record {

float finite(float sample) noexcept { return std::isfinite(sample) ? sample : 0.0F; }

CaptureRing::CaptureRing(std::uint64_t wanted) {
  const std::uint64_t clamped = std::clamp(wanted, kMinCells, kMaxCells);
  const std::uint64_t cells = std::bit_ceil(clamped);
  mask_ = cells - 1;
  cells_ = std::make_unique<std::atomic<std::uint32_t>[]>(cells);
  for (std::uint64_t i = 0; i < cells; ++i) cells_[i].store(0, std::memory_order_relaxed);
}

std::uint64_t CaptureRing::free_cells() const noexcept {
  const std::uint64_t used = write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire);
  return used >= size() ? 0 : size() - used;
}

void CaptureRing::push(std::span<const float> samples, std::uint64_t& pending) noexcept {
  std::uint64_t at = write_.load(std::memory_order_relaxed);
  const std::uint64_t free = free_cells();
  const std::uint64_t zeros = std::min(free, pending);
  for (std::uint64_t i = 0; i < zeros; ++i) cells_[(at + i) & mask_].store(0, std::memory_order_relaxed);
  at += zeros;
  write_.store(at, std::memory_order_release);
  const bool paid = pending <= free;
  pending -= zeros;
  std::uint64_t stored = 0;
  const std::uint64_t n = samples.size();
  if (paid) {
    stored = std::min(free_cells(), n);
    for (std::uint64_t i = 0; i < stored; ++i) {
      cells_[(at + i) & mask_].store(std::bit_cast<std::uint32_t>(finite(samples[i])), std::memory_order_relaxed);
    }
    write_.store(at + stored, std::memory_order_release);
  }
  const std::uint64_t missed = n - stored;
  pending = (pending > UINT64_MAX - missed) ? UINT64_MAX : pending + missed;
  if (missed > 0) lost_.fetch_add(missed, std::memory_order_relaxed);
}

void CaptureRing::pop_all(std::vector<float>& out) {
  const std::uint64_t end = write_.load(std::memory_order_acquire);
  const std::uint64_t start = read_.load(std::memory_order_relaxed);
  out.reserve(out.size() + (end - start));
  for (std::uint64_t k = start; k < end; ++k) {
    out.push_back(std::bit_cast<float>(cells_[k & mask_].load(std::memory_order_relaxed)));
  }
  read_.store(end, std::memory_order_release);
}

}  // namespace davud_playback::record
