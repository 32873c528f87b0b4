#include "davud/dsp/plugins/tape_chain.h"

#include <bit>
#include <cstdint>

#include <immintrin.h>

#include "davud/dsp/biquad.h"
#include "davud/dsp/util.h"
#include "tape_lanes.h"

namespace davud_dsp::plugins::tape::chain {
namespace {

using ChainLanes = float __attribute__((vector_size(32)));
using ChainWords = std::int32_t __attribute__((vector_size(32)));

constexpr std::size_t kStages = 5;
// Lane 0 de-emphasis, 1 the DC blocker, 2 head bump, 3 bump dip, 4 roll-off;
// lanes 5 to 7 hold no filter and are never looked at.
constexpr ChainWords kDcLane{0, -1, 0, 0, 0, 0, 0, 0};
constexpr ChainWords kSpareLanes{0, 0, 0, 0, 0, -1, -1, -1};
constexpr ChainWords kLaneIndex{0, 1, 2, 3, 4, 5, 6, 7};

[[gnu::always_inline]] inline ChainLanes chain_magnitude(ChainLanes x) {
  return std::bit_cast<ChainLanes>(std::bit_cast<ChainWords>(x) & 0x7fffffff);
}
[[gnu::always_inline]] inline ChainWords chain_finite(ChainLanes x) { return chain_magnitude(x) <= 3.4028235e38f; }
// What flush() keeps.
[[gnu::always_inline]] inline ChainWords chain_kept(ChainLanes x) {
  const ChainLanes m = chain_magnitude(x);
  return (m > kFlushLevel) & (m <= 3.4028235e38f);
}
// The inputs of a step: the new sample for the first stage, for each other
// stage the output of the one before it at the step before.
[[gnu::always_inline]] inline ChainLanes chain_feed(ChainLanes last, float in) {
  ChainLanes x = __builtin_shufflevector(last, last, 0, 0, 1, 2, 3, 4, 5, 6);
  x[0] = in;
  return x;
}

// Only the AVX2 build runs the wavefront.
__attribute__((target("avx2"))) inline bool chain_all(ChainWords mask) {
  return _mm256_movemask_ps(std::bit_cast<__m256>(mask)) == 0xff;
}

// One channel's five filters, a lane each. The DC blocker's lane keeps its
// coefficient in b0, its last output in s1 and its last input in s2; its b2
// is 1, so that the biquad rule's raw2 there is its input, in range exactly
// when the input is, and the step that keeps raw2 keeps the input.
struct ChainWave {
  ChainLanes b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};

  void load(const Channel& c, float dc_coefficient) {
    const Biquad* filters[kStages] = {&c.de_emphasis, nullptr, &c.head_bump, &c.bump_dip, &c.roll_off};
    for (std::size_t s = 0; s < kStages; ++s) {
      if (filters[s] == nullptr) continue;
      const Coeffs& k = filters[s]->coeffs();
      b0[s] = k.b0, b1[s] = k.b1, b2[s] = k.b2, a1[s] = k.a1, a2[s] = k.a2;
      s1[s] = filters[s]->s1(), s2[s] = filters[s]->s2();
    }
    b0[1] = dc_coefficient, b2[1] = 1.0f, s1[1] = c.dc_y1, s2[1] = c.dc_x1;
  }
  void save(Channel& c) const {
    Biquad* filters[kStages] = {&c.de_emphasis, nullptr, &c.head_bump, &c.bump_dip, &c.roll_off};
    for (std::size_t s = 0; s < kStages; ++s) {
      if (filters[s] != nullptr) filters[s]->set_state(s1[s], s2[s]);
    }
    c.dc_y1 = s1[1], c.dc_x1 = s2[1];
  }

  // Every lane's rule as written: a biquad with a non-finite output clears
  // its state and gives 0, a state flush() would drop becomes 0; the DC
  // blocker takes a non-finite input as 0 and drops an output flush()
  // would. Only lanes set in `active` move on.
  [[gnu::always_inline]] ChainLanes exact_step(ChainLanes x, ChainWords active) {
    const ChainLanes y = b0 * x + s1;
    const ChainLanes raw1 = s2 + b1 * x - a1 * y;
    const ChainLanes raw2 = b2 * x - a2 * y;
    const ChainWords finite = chain_finite(y);
    const ChainLanes next1 = finite & chain_kept(raw1) ? raw1 : ChainLanes{};
    const ChainLanes next2 = finite & chain_kept(raw2) ? raw2 : ChainLanes{};
    const ChainLanes dc_x = chain_finite(x) ? x : ChainLanes{};
    ChainLanes dc_y = b0 * s1 + (dc_x - s2);
    dc_y = chain_kept(dc_y) ? dc_y : ChainLanes{};
    s1 = active ? (kDcLane ? dc_y : next1) : s1;
    s2 = active ? (kDcLane ? dc_x : next2) : s2;
    return kDcLane ? dc_y : (finite ? y : ChainLanes{});
  }

  // The same when every value is in range, which it nearly always is; a
  // branch (which the processor predicts) then takes the values as they are.
  [[gnu::always_inline]] ChainLanes step(ChainLanes x) {
    const ChainLanes y = b0 * x + s1;
    const ChainLanes raw1 = s2 + b1 * x - a1 * y;
    const ChainLanes raw2 = b2 * x - a2 * y;
    const ChainLanes dc_y = b0 * s1 + (x - s2);
    const ChainLanes kept = kDcLane ? dc_y : raw1;
    // The DC blocker's lane: raw2 = x - 0 y, which is x when in range.
    const ChainWords in_range = chain_kept(kept) & chain_finite(y) & chain_kept(raw2);
    if (!chain_all(in_range | kSpareLanes)) [[unlikely]] return exact_step(x, ~ChainWords{});
    s1 = kept;
    s2 = raw2;
    return kDcLane ? dc_y : y;
  }
};

// Step j gives stage s sample j - s, from the stage before's output of
// the step before (last).
constexpr std::size_t kFill = kStages - 1;

// A step of only the stages that have a sample: the first and last four.
template <std::size_t kChannels>
[[gnu::always_inline]] inline void chain_edge_step(ChainWave* wave, ChainLanes* last, float* const* samples, std::size_t j,
                                                   std::size_t count) {
  const ChainWords at = ChainWords{} + static_cast<std::int32_t>(j);
  const ChainWords active = (kLaneIndex <= at) & (kLaneIndex + static_cast<std::int32_t>(count) > at);
  for (std::size_t c = 0; c < kChannels; ++c) {
    const float in = j < count ? samples[c][j] : 0.0f;
    last[c] = wave[c].exact_step(chain_feed(last[c], in), active);
    if (j >= kFill) samples[c][j - kFill] = last[c][kFill];
  }
}

template <std::size_t kChannels>
[[gnu::always_inline]] inline void chain_run(Channel* const* channels, float* const* samples, std::size_t count, float dc_coefficient) {
  ChainWave wave[kChannels];
  ChainLanes last[kChannels];
  for (std::size_t c = 0; c < kChannels; ++c) wave[c].load(*channels[c], dc_coefficient), last[c] = ChainLanes{};
  const std::size_t steps = count + kFill;
  std::size_t j = 0;
  for (; j < kFill && j < steps; ++j) chain_edge_step<kChannels>(wave, last, samples, j, count);
  for (; j < count; ++j) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      last[c] = wave[c].step(chain_feed(last[c], samples[c][j]));
      samples[c][j - kFill] = last[c][kFill];
    }
  }
  for (; j < steps; ++j) chain_edge_step<kChannels>(wave, last, samples, j, count);
  for (std::size_t c = 0; c < kChannels; ++c) wave[c].save(*channels[c]);
}

// Without AVX the compiler takes eight-lane vectors apart lane by lane, so
// the baseline build runs the filters one after another instead, each with
// the channels in the lanes of a four-lane vector.
void chain_baseline(Channel* const* channels, float* const* samples, std::size_t channel_count, std::size_t count, float dc_coefficient) {
  using lanes::TapeQuad;
  lanes::QuadBiquad de_emphasis, head_bump, bump_dip, roll_off;
  lanes::QuadDcBlocker dc;
  for (std::size_t l = channel_count; l < lanes::kTapeLanes; ++l) {
    de_emphasis.spare[l] = head_bump.spare[l] = bump_dip.spare[l] = roll_off.spare[l] = dc.spare[l] = -1;
  }
  for (std::size_t l = 0; l < channel_count; ++l) {
    const Channel& c = *channels[l];
    de_emphasis.load(c.de_emphasis, l), head_bump.load(c.head_bump, l), bump_dip.load(c.bump_dip, l), roll_off.load(c.roll_off, l);
    dc.r[l] = dc_coefficient, dc.x1[l] = c.dc_x1, dc.y1[l] = c.dc_y1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    TapeQuad x{};
    for (std::size_t l = 0; l < channel_count; ++l) x[l] = samples[l][i];
    const TapeQuad y = roll_off.step(bump_dip.step(head_bump.step(dc.step(de_emphasis.step(x)))));
    for (std::size_t l = 0; l < channel_count; ++l) samples[l][i] = y[l];
  }
  for (std::size_t l = 0; l < channel_count; ++l) {
    Channel& c = *channels[l];
    de_emphasis.save(c.de_emphasis, l), head_bump.save(c.head_bump, l), bump_dip.save(c.bump_dip, l), roll_off.save(c.roll_off, l);
    c.dc_x1 = dc.x1[l], c.dc_y1 = dc.y1[l];
  }
}

// No FMA either way: it would fuse a * b + c and part from the filters' own
// arithmetic.
__attribute__((target("avx2"))) void chain_avx2(Channel* const* channels, float* const* samples, std::size_t channel_count,
                                                std::size_t count, float dc_coefficient) {
  if (channel_count >= 2) return chain_run<2>(channels, samples, count, dc_coefficient);
  if (channel_count == 1) chain_run<1>(channels, samples, count, dc_coefficient);
}

}  // namespace

void run(saturation::Path path, Channel* const* channels, float* const* samples, std::size_t channel_count, std::size_t count,
         float dc_coefficient) {
  if (path == saturation::Path::kAvx2) return chain_avx2(channels, samples, channel_count, count, dc_coefficient);
  chain_baseline(channels, samples, channel_count, count, dc_coefficient);
}

}  // namespace davud_dsp::plugins::tape::chain
