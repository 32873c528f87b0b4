/*
 * Buffers interleaved float samples between a side that pushes and one that pops at its own rate,
 * resampling by linear interpolation on the way out. Both only try the mutex, so neither waits:
 * when it is taken, a push loses its block and a pop returns silence. Backlog is trimmed from the
 * oldest end, in push to a fixed limit and in pop_into to what the reader needs.
 */
#include "davud/playback/input_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/playback/capture_ring.h"

namespace davud_playback::record {

std::shared_ptr<InputRing> InputRing::make(std::uint64_t channels, std::uint32_t rate) {
  return std::make_shared<InputRing>(channels, rate);
}

InputRing::InputRing(std::uint64_t channels, std::uint32_t rate)
    : channels_(std::max<std::uint64_t>(channels, 1)), rate_(rate) {
  // Half a second of frames, with 48000 Hz assumed for rate 0; storage holds at least twice that.
  limit_ = rate == 0 ? channels_ * 24000 : channels_ * (rate / 2);
  storage_.assign(channels_ * std::max<std::uint64_t>(rate, 48000), 0.0F);
}

void InputRing::drop_front(std::uint64_t samples) noexcept {
  samples = std::min(samples, count_);
  head_ = (head_ + samples) % storage_.size();
  count_ -= samples;
}

void InputRing::push(std::span<const float> samples) noexcept {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  block_ = samples.size() / channels_;
  const std::uint64_t cap = storage_.size();
  for (float s : samples) {
    if (count_ == cap) drop_front(1);
    storage_[(head_ + count_) % cap] = finite(s);
    ++count_;
  }
  if (count_ > limit_) drop_front(count_ - limit_);
}

void InputRing::pop_into(std::span<const std::span<float>> out, std::uint64_t frames, std::uint32_t out_rate) noexcept {
  for (auto buffer : out) std::fill_n(buffer.begin(), std::min<std::uint64_t>(buffer.size(), frames), 0.0F);
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const double step = (rate_ != 0 && out_rate != 0) ? double(rate_) / double(out_rate) : 1.0;
  const double need_f = std::ceil(double(frames) * step);
  const std::uint64_t need = need_f >= 1.8446744073709552e19 ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(need_f);
  const std::uint64_t keep = std::max(block_, need + 2);
  const std::uint64_t available = count_ / channels_;
  // At equal rates, with 480 frames asked and a block of 480, need is 480 and keep 482: above 1446
  // queued frames the backlog is cut to 964, so small jitter drops nothing.
  if (available > need + 2 + 2 * keep) drop_front((available - (need + keep + 2)) * channels_);

  for (std::uint64_t i = 0; i < frames; ++i) {
    while (phase_ >= 1.0) {
      // Interpolation needs a frame and its successor, so the last one stays queued; phase_
      // carries the advance still owed into the next call.
      if (count_ / channels_ < 2) return;
      drop_front(channels_);
      phase_ -= 1.0;
    }
    if (count_ / channels_ < 2) return;
    for (std::uint64_t c = 0; c < channels_; ++c) {
      if (c >= out.size() || i >= out[c].size()) continue;
      const float u = at(c);
      const float v = at(channels_ + c);
      out[c][i] = (v - u) * static_cast<float>(phase_) + u;
    }
    phase_ += step;
  }
}

std::uint64_t InputRing::queued_samples() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::uint64_t InputRing::block() const {
  std::lock_guard lock(mutex_);
  return block_;
}

double InputRing::phase() const {
  std::lock_guard lock(mutex_);
  return phase_;
}

}  // namespace davud_playback::record
