#pragma once
// The phaser's all-pass chain for one or two channels at once, each channel
// in a lane of one SSE register, without the flushes on the feedback path.
//
// Per frame the chain is u = last * feedback + x, then per stage
// y = a * u + z and z = flush(u - a * y), then last = flush(y): a serial run
// of multiplies and adds. Checking every new state for flushing sits on that
// run; here the unflushed values are kept while every one of them is one the
// flush would leave as it is, and the loop stops before the first frame that
// would have flushed or cleared anything. Up to there the result is the
// flushed rule's to the bit; the caller takes over from that frame.

#include <emmintrin.h>

#include <array>
#include <cstddef>

#include "davud/dsp/util.h"

namespace davud_dsp::plugins::modulation::phaser_chain {

// Lanes 0 .. kLanes - 1 of a mask of all-ones lanes.
template <std::size_t kLanes>
inline constexpr int kLaneBits = (1 << kLanes) - 1;

template <std::size_t kLanes>
inline __m128 lanes_of(const float* const* rows, std::size_t i) {
  if constexpr (kLanes == 1) {
    return _mm_set_ss(rows[0][i]);
  } else {
    return _mm_setr_ps(rows[0][i], rows[1][i], 0.0f, 0.0f);
  }
}

// All-ones where flush() keeps the value: above the flush level and finite.
inline __m128 kept_by_flush(__m128 v) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  return _mm_and_ps(_mm_cmpgt_ps(magnitude, _mm_set1_ps(kFlushLevel)), _mm_cmple_ps(magnitude, _mm_set1_ps(3.4028235e38f)));
}

// Runs frames from 0 while no state would be flushed; returns how many ran.
// `state` and `last` hold the states after those frames, `samples` their
// output; later frames are untouched.
template <std::size_t kLanes, std::size_t kStages, std::size_t kMaxStages>
std::size_t run_unflushed(float* const* samples, const float* const* coefficient, std::size_t count, const float* feedback,
                          const float* mix, std::array<std::array<float, kMaxStages>, kLanes>& state,
                          std::array<float, kLanes>& last_out) {
  static_assert(kLanes == 1 || kLanes == 2);
  __m128 z[kStages];
  for (std::size_t k = 0; k < kStages; ++k) {
    z[k] = kLanes == 1 ? _mm_set_ss(state[0][k]) : _mm_setr_ps(state[0][k], state[kLanes - 1][k], 0.0f, 0.0f);
  }
  __m128 last = kLanes == 1 ? _mm_set_ss(last_out[0]) : _mm_setr_ps(last_out[0], last_out[kLanes - 1], 0.0f, 0.0f);
  const __m128 largest = _mm_set1_ps(3.4028235e38f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  std::size_t i = 0;
  for (; i < count; ++i) {
    __m128 x = lanes_of<kLanes>(samples, i);
    x = _mm_and_ps(x, _mm_cmple_ps(_mm_andnot_ps(sign, x), largest));  // a sample that is not finite counts as 0
    const __m128 a = lanes_of<kLanes>(coefficient, i);
    __m128 u = _mm_add_ps(_mm_mul_ps(last, _mm_set1_ps(feedback[i])), x);
    __m128 y = u;
    __m128 next[kStages];
    __m128 kept = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::size_t k = 0; k < kStages; ++k) {
      y = _mm_add_ps(_mm_mul_ps(a, u), z[k]);
      next[k] = _mm_sub_ps(u, _mm_mul_ps(a, y));
      kept = _mm_and_ps(kept, kept_by_flush(next[k]));
      u = y;
    }
    kept = _mm_and_ps(kept, kept_by_flush(y));
    if ((_mm_movemask_ps(kept) & kLaneBits<kLanes>) != kLaneBits<kLanes>) break;
    for (std::size_t k = 0; k < kStages; ++k) z[k] = next[k];
    last = y;
    const __m128 out = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.0f - mix[i])), _mm_mul_ps(_mm_set1_ps(mix[i]), y));
    samples[0][i] = _mm_cvtss_f32(out);
    if constexpr (kLanes == 2) samples[1][i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
  }
  for (std::size_t k = 0; k < kStages; ++k) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, z[k]);
    for (std::size_t l = 0; l < kLanes; ++l) state[l][k] = lanes[l];
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, last);
  for (std::size_t l = 0; l < kLanes; ++l) last_out[l] = lanes[l];
  return i;
}

}  // namespace davud_dsp::plugins::modulation::phaser_chain
