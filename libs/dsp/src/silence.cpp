/*
 * Finds the loud stretches of a stream fed in pieces and returns them as padded frame ranges, end
 * exclusive. Push and skip share one running frame position, so they must be called in stream
 * order; a stretch left open by one block can go on in the next. Finish closes the last stretch,
 * pads and merges the ranges, and uses the scan up.
 */
#include "davud/dsp/offline/silence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace davud_dsp::offline {

namespace {

// Sticks at the largest value instead of wrapping, so an overflowing position or padding cannot
// turn into a small frame number.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

std::uint64_t sub_floor0(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

}  // namespace

void SilenceScan::push(std::span<const std::span<const float>> block) {
  std::size_t frames = 0;
  for (const auto& ch : block) frames = std::max(frames, ch.size());
  constexpr float kLargest = std::numeric_limits<float>::max();
  const float level = threshold;
  // Neighbouring frames differ by 1, so a gap of 0 is raised to 1; otherwise every loud frame
  // would become a range of its own.
  const std::uint64_t join = std::max<std::uint64_t>(gap, 1);
  // Flags in blocks, one channel at a time, so that the comparisons
  // vectorise. NaN fails both comparisons and infinity the second, so
  // neither counts as loud.
  constexpr std::size_t kBlock = 4096;
  std::uint8_t loud[kBlock];
  for (std::size_t at = 0; at < frames; at += kBlock) {
    const std::size_t n = std::min(kBlock, frames - at);
    std::fill_n(loud, n, std::uint8_t{0});
    for (const auto& ch : block) {
      // Channels may differ in length. This test also keeps the unsigned subtraction below from
      // wrapping.
      if (ch.size() <= at) continue;
      const std::size_t m = std::min(n, ch.size() - at);
      const float* x = ch.data() + at;
      for (std::size_t f = 0; f < m; ++f) {
        const float v = std::fabs(x[f]);
        // Flags are or-ed over the channels, so one loud channel makes the frame loud.
        loud[f] |= static_cast<std::uint8_t>((v > level) & (v <= kLargest));
      }
    }
    const std::uint64_t base = add_sat(position, at);
    for (std::size_t f = 0; f < n; ++f) {
      if (loud[f] == 0) continue;
      const std::uint64_t p = add_sat(base, f);
      // With a gap of 3 and the last loud frame at 10, frame 13 extends the range, while frame 14
      // closes it at 11 and opens a new one.
      if (open && p - last_loud <= join) {
        last_loud = p;
        continue;
      }
      if (open) ranges.emplace_back(start, add_sat(last_loud, 1));
      open = true;
      start = last_loud = p;
    }
  }
  position = add_sat(position, frames);
}

void SilenceScan::skip(std::uint64_t frames) noexcept { position = add_sat(position, frames); }

std::vector<FrameRange> SilenceScan::finish(std::uint64_t pre, std::uint64_t post) && {
  if (open) ranges.emplace_back(start, add_sat(last_loud, 1));
  open = false;
  std::vector<FrameRange> out;
  out.reserve(ranges.size());
  for (const auto& [s, e] : ranges) {
    const std::uint64_t padded_start = sub_floor0(s, pre);
    // Padding stops at the frames seen so far, skipped ones included.
    const std::uint64_t padded_end = std::min(add_sat(e, post), position);
    // Ranges that overlap or touch after padding become one. With pre 20 and post 15, 100 to 200
    // and 230 to 300 become 80 to 215 and 210 to 315, hence 80 to 315.
    if (!out.empty() && out.back().second >= padded_start) {
      out.back().second = std::max(out.back().second, padded_end);
    } else {
      out.emplace_back(padded_start, padded_end);
    }
  }
  ranges.clear();
  return out;
}

}  // namespace davud_dsp::offline
