#include "davud/dsp/offline/silence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace davud_dsp::offline {

namespace silence_detail {

std::int64_t add_sat(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace silence_detail

SilenceScan::SilenceScan(float threshold, std::int64_t min_length) noexcept
    : threshold_(threshold), join_(std::max<std::int64_t>(min_length, 1)) {}

void SilenceScan::loud_at(std::int64_t frame) {
  if (current_ && frame - (current_->end - 1) <= join_) {
    current_->end = silence_detail::add_sat(frame, 1);
    return;
  }
  if (current_) sounds_.push_back(*current_);
  current_ = FrameSpan{frame, silence_detail::add_sat(frame, 1)};
}

void SilenceScan::push(std::span<const std::span<const float>> channels) {
  if (channels.empty()) return;
  std::size_t frames = channels.front().size();
  for (const auto& ch : channels) frames = std::min(frames, ch.size());
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float threshold = threshold_;
  // Blocks of flags, one channel at a time, so that the comparisons vectorise.
  // NaN fails both comparisons and infinity the second, so neither counts as loud.
  constexpr std::size_t kBlock = 4096;
  std::uint8_t loud[kBlock];
  for (std::size_t at = 0; at < frames; at += kBlock) {
    const std::size_t n = std::min(kBlock, frames - at);
    std::fill_n(loud, n, std::uint8_t{0});
    for (const auto& ch : channels) {
      const float* x = ch.data() + at;
      for (std::size_t f = 0; f < n; ++f) {
        const float m = std::fabs(x[f]);
        loud[f] |= static_cast<std::uint8_t>((m > threshold) & (m <= kLargest));
      }
    }
    const std::int64_t base = silence_detail::add_sat(position_, static_cast<std::int64_t>(at));
    for (std::size_t f = 0; f < n; ++f) {
      if (loud[f] != 0) loud_at(silence_detail::add_sat(base, static_cast<std::int64_t>(f)));
    }
  }
  position_ = silence_detail::add_sat(position_, static_cast<std::int64_t>(frames));
}

void SilenceScan::advance(std::int64_t frames) noexcept {
  if (frames > 0) position_ = silence_detail::add_sat(position_, frames);
}

std::vector<FrameSpan> SilenceScan::finish(std::int64_t pad_before, std::int64_t pad_after) {
  if (current_) sounds_.push_back(*current_);
  current_.reset();
  const std::int64_t before = std::max<std::int64_t>(pad_before, 0);
  const std::int64_t after = std::max<std::int64_t>(pad_after, 0);
  std::vector<FrameSpan> out;
  out.reserve(sounds_.size());
  for (const FrameSpan& s : sounds_) {
    FrameSpan w{std::clamp(silence_detail::add_sat(s.start, -before), std::int64_t{0}, position_),
                std::clamp(silence_detail::add_sat(s.end, after), std::int64_t{0}, position_)};
    if (!out.empty() && w.start <= out.back().end) {
      out.back().end = std::max(out.back().end, w.end);
    } else {
      out.push_back(w);
    }
  }
  sounds_.clear();
  return out;
}

}  // namespace davud_dsp::offline
