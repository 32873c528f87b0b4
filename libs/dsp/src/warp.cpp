// The time warp's entry point: builds the map, plans every stretched segment,
// renders the plan, lays the one-to-one segments over it and, for polyphonic
// material, the phase-vocoded spans last.

#include "davud/dsp/warp.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "davud/dsp/warp/overlap_add.h"
#include "davud/dsp/warp/vocoder.h"

namespace davud_dsp::warp {

namespace {

// Element i: the mean over all channels of sample(channel, i).
std::vector<float> mono_guide(std::span<const std::vector<float>> channels, std::size_t length) {
  // The length must cover the longest channel, since each channel writes up to its own size.
  std::vector<float> guide(length, 0.0F);
  for (const auto& ch : channels) {
    const std::span<const float> values(ch);
    for (std::size_t i = 0; i < ch.size(); ++i) guide[i] += sample(values, static_cast<std::int64_t>(i));
  }
  // Every channel counts in the divisor, even past its end, so a tail present in one of two
  // channels enters at half level. The caller has already returned when there are no channels, so
  // this is never zero.
  const auto count = static_cast<float>(channels.size());
  for (float& v : guide) v /= count;
  return guide;
}

void copy_one_to_one(std::span<const std::vector<float>> channels, Knot a, Knot b,
                     std::vector<std::vector<float>>& out, std::uint64_t out_len) {
  const std::uint64_t end = std::min(b.target, out_len);
  // One signed shift serves the whole segment: from source 1000 and target 1500 it is -500, so
  // output frame 1500 reads source frame 1000.
  const auto shift = static_cast<std::int64_t>(a.source) - static_cast<std::int64_t>(a.target);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::span<const float> src(channels[c]);
    for (std::uint64_t n = a.target; n < end; ++n) {
      out[c][static_cast<std::size_t>(n)] = sample(src, static_cast<std::int64_t>(n) + shift);
    }
  }
}

}  // namespace

std::vector<std::vector<float>> time_warp_with(std::span<const std::vector<float>> channels,
                                               std::span<const Knot> knots, std::uint64_t out_len,
                                               std::span<const std::uint64_t> transients, float sample_rate,
                                               bool polyphonic) {
  std::size_t source_len = 0;
  for (const auto& ch : channels) source_len = std::max(source_len, ch.size());
  const std::uint64_t length = std::min(out_len, static_cast<std::uint64_t>(kMaxWarpFrames));
  if (channels.empty()) return {};
  // With nothing to read or nothing to write, each channel still comes back, filled with zeros for
  // the capped output length.
  if (length == 0 || source_len == 0) {
    return std::vector<std::vector<float>>(channels.size(), std::vector<float>(static_cast<std::size_t>(length)));
  }

  const WarpLengths lengths = warp_lengths(sample_rate);
  const std::vector<Knot> map = whole_map(knots, source_len, length, transients, lengths);
  const std::vector<float> guide = mono_guide(channels, source_len);

  std::optional<Spectral> spectral;
  // Built only for polyphonic material; its absence also sends every stretched segment to the
  // overlap-add plan.
  if (polyphonic) spectral.emplace(sample_rate);

  OverlapAddPlan plan;
  std::vector<std::pair<Knot, Knot>> spans;
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    const Knot a = map[i];
    const Knot b = map[i + 1];
    // Both differences are unsigned, so neither coordinate may decrease along the map.
    const std::uint64_t ls = b.source - a.source;
    const std::uint64_t lt = b.target - a.target;
    if (ls == lt) continue;
    // The shorter side decides. If size() were 2048, a segment of 5000 source and 4000 output
    // frames would fall below 4096 and go to overlap-add.
    if (spectral && std::min(ls, lt) >= 2 * spectral->size()) {
      spans.emplace_back(a, b);
    } else if (ls > 0 && lt > 0) {
      plan_segment(guide, a, b, lengths.grain, lengths.radius, plan);
    }
  }
  // The order of the next three steps matters: rendering creates the buffers, and the copies and
  // the vocoder then write into them.
  std::vector<std::vector<float>> out = render_plan(plan, channels, length);
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    const Knot a = map[i];
    const Knot b = map[i + 1];
    if (b.source - a.source == b.target - a.target && b.source > a.source) copy_one_to_one(channels, a, b, out, length);
  }
  // Spans are collected only while spectral holds a value, so the dereference is valid whenever
  // this loop runs.
  for (const auto& [a, b] : spans) spectral->write(channels, a, b, out);
  return out;
}

std::vector<std::vector<float>> time_warp(std::span<const std::vector<float>> channels, std::span<const Knot> knots,
                                          std::uint64_t out_len, std::span<const std::uint64_t> transients,
                                          float sample_rate) {
  return time_warp_with(channels, knots, out_len, transients, sample_rate, false);
}

}  // namespace davud_dsp::warp
