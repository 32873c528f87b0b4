/*
 * Renders eight drum hits together, one per vector lane, in two families: swept sines with noise,
 * and square-wave clusters with noise. Each entry point first tests whether the group's phases
 * allow a cheaper wrap, then runs the matching copy of the loop. A loop loads the group into local
 * vectors, advances them sample by sample, writes each lane to its own output row and stores the
 * changed state back. Lanes that have ended are still computed, but a mask turns their output to
 * zeros.
 */
#include "drum_lanes.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "davud/dsp/util.h"

namespace davud_dsp::plugins::drums::lanes {

namespace {

using LaneFloats = float __attribute__((vector_size(32)));
using LaneInts = std::int32_t __attribute__((vector_size(32)));
using LaneBits = std::uint32_t __attribute__((vector_size(32)));

constexpr float kLaneEndLevel = 1e-4f;
// The largest finite float. A magnitude compared with <= against it fails for infinity and for
// NaN, so one comparison tests for both.
constexpr float kLaneLargest = 3.4028235e38f;

// Copies bytes instead of casting pointers, which keeps to the aliasing rules. It needs arrays of
// exactly 32 bytes, here eight 4-byte values.
template <class Vector, class T>
[[gnu::always_inline]] inline Vector lane_load(const std::array<T, kLanes>& values) {
  Vector v;
  std::memcpy(&v, values.data(), sizeof v);
  return v;
}

template <class Vector, class T>
[[gnu::always_inline]] inline void lane_store(std::array<T, kLanes>& values, const Vector& v) {
  std::memcpy(values.data(), &v, sizeof v);
}

[[gnu::always_inline]] inline LaneFloats lane_abs(LaneFloats x) {
  LaneBits bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Clears the sign bit of each lane.
  bits &= 0x7fffffffu;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// flush() of every lane.
[[gnu::always_inline]] inline LaneFloats lane_flush(LaneFloats state) {
  const LaneFloats magnitude = lane_abs(state);
  // Infinite and NaN states become 0 as well as tiny ones, because one of the two comparisons
  // fails for them.
  return (magnitude > kFlushLevel && magnitude <= kLaneLargest) ? state : LaneFloats{};
}

// The xorshift noise of every lane, as a float in [-1, 1).
[[gnu::always_inline]] inline LaneFloats lane_noise(LaneBits& x) {
  // Advances the caller's state in place, so a caller that may have to keep the old state passes a
  // copy.
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // The shifted value is below 2^24, so it fits a signed integer and converts to float exactly;
  // 8388608 comes out as 0.
  const LaneInts top = (LaneInts)(x >> 8);
  return __builtin_convertvector(top, LaneFloats) * (1.0f / 8388608.0f) - 1.0f;
}

// p - floor(p) for p >= 0, below 2 by one exact subtraction. With
// kBelowTwo the caller knows p < 2 in every lane (a phase in [0, 1) plus a
// step below 1), where the subtraction is the whole rule.
template <bool kBelowTwo>
[[gnu::always_inline]] inline LaneFloats lane_wrap(LaneFloats p) {
  if constexpr (kBelowTwo) return p < 1.0f ? p : p - 1.0f;
  // From 2^23 up a float has no fraction and is its own floor. Those lanes are replaced by 0
  // before the integer conversion, which could not hold very large values.
  const LaneFloats small = p < 8388608.0f ? p : LaneFloats{};
  const LaneFloats whole = __builtin_convertvector(__builtin_convertvector(small, LaneInts), LaneFloats);
  const LaneFloats floor_p = p < 8388608.0f ? whole : p;
  const LaneFloats wrapped = p < 2.0f ? p - 1.0f : p - floor_p;
  return p < 1.0f ? p : wrapped;
}

// sin(2 pi p) for p in [0, 1): the fold onto a quarter turn and the Taylor
// polynomial of the scalar render, operation for operation.
[[gnu::always_inline]] inline LaneFloats lane_sine(LaneFloats p) {
  // Folds to [-0.25, 0.25] turns, where the polynomial is accurate. For example 0.4 becomes 0.1,
  // and 0.7 becomes -0.3 and then -0.2, each with the same sine.
  LaneFloats x = p < 0.5f ? p : p - 1.0f;
  x = x > 0.25f ? 0.5f - x : x;
  x = x < -0.25f ? -0.5f - x : x;
  const LaneFloats a = (2.0f * std::numbers::pi_v<float>)*x;
  const LaneFloats a2 = a * a;
  // Horner's scheme from the highest term down; the divisors are the factorials from 13! to 3!.
  LaneFloats poly = LaneFloats{} + -1.0f / 6227020800.0f;
  poly = poly * a2 + 1.0f / 39916800.0f;
  poly = poly * a2 - 1.0f / 362880.0f;
  poly = poly * a2 + 1.0f / 5040.0f;
  poly = poly * a2 - 1.0f / 120.0f;
  poly = poly * a2 + 1.0f / 6.0f;
  poly = poly * a2;
  return a - a * poly;
}

// Biquad::process in every lane: a non-finite output clears the lane's
// state and gives 0.
struct LaneBiquad {
  LaneFloats b0, b1, b2, a1, a2, s1, s2;

  explicit LaneBiquad(const LaneFilter& f)
      : b0(lane_load<LaneFloats>(f.b0)),
        b1(lane_load<LaneFloats>(f.b1)),
        b2(lane_load<LaneFloats>(f.b2)),
        a1(lane_load<LaneFloats>(f.a1)),
        a2(lane_load<LaneFloats>(f.a2)),
        s1(lane_load<LaneFloats>(f.s1)),
        s2(lane_load<LaneFloats>(f.s2)) {}

  [[gnu::always_inline]] LaneFloats step(LaneFloats x) {
    const LaneFloats y = b0 * x + s1;
    const LaneInts finite = lane_abs(y) <= kLaneLargest;
    // Both new states are worked out before either is assigned, since the first one needs the old
    // s2.
    const LaneFloats next1 = lane_flush(s2 + b1 * x - a1 * y);
    const LaneFloats next2 = lane_flush(b2 * x - a2 * y);
    s1 = finite ? next1 : LaneFloats{};
    s2 = finite ? next2 : LaneFloats{};
    return finite ? y : LaneFloats{};
  }

  // The coefficients do not change during a run, so the two state values are enough.
  void save(LaneFilter& f) const {
    lane_store(f.s1, s1);
    lane_store(f.s2, s2);
  }
};

// Writes all eight rows, so out must hold eight valid pointers even when fewer lanes carry a hit.
[[gnu::always_inline]] inline void lane_scatter(float* const* out, std::size_t i, LaneFloats v) {
  for (std::size_t l = 0; l < kLanes; ++l) out[l][i] = v[l];
}

// Whether any lane still sounds; once none does, the rest of the stretch
// is zeros (an ended lane's state is of no account but for its noise,
// which stands still).
[[gnu::always_inline]] inline bool any_alive(LaneInts alive) {
  std::int32_t any = 0;
  for (std::size_t l = 0; l < kLanes; ++l) any |= alive[l];
  return any != 0;
}

[[gnu::always_inline]] inline void zero_rest(float* const* out, std::size_t from, std::size_t count) {
  for (std::size_t l = 0; l < kLanes; ++l) std::fill(out[l] + from, out[l] + count, 0.0f);
}

bool in_unit_range(const std::array<float, kLanes>& values) {
  for (const float v : values) {
    // Written as a negated range test so that a NaN fails it.
    if (!(v >= 0.0f && v < 1.0f)) return false;
  }
  return true;
}

// Every lane's phase in [0, 1) and its step below half a turn: each
// advanced phase stays below 2.
bool pitched_below_two(const LaneGroup& g, float sample_rate) {
  if (!in_unit_range(g.phase)) return false;
  for (std::size_t l = 0; l < kLanes; ++l) {
    const float limit = 0.45f * sample_rate;
    // The envelope starts in [0, 1] and is multiplied by a factor in [0, 1], so the frequency
    // stays between its start and end values. One test before the run therefore covers each sample
    // of it.
    if (!(g.pitch_env[l] >= 0.0f && g.pitch_env[l] <= 1.0f && g.sweep_coefficient[l] >= 0.0f && g.sweep_coefficient[l] <= 1.0f &&
          g.start_frequency[l] >= 0.0f && g.start_frequency[l] <= limit && g.end_frequency[l] >= 0.0f && g.end_frequency[l] <= limit)) {
      return false;
    }
  }
  return true;
}

bool metallic_below_two(const LaneGroup& g) {
  for (std::size_t o = 0; o < kMetalOscillators; ++o) {
    if (!in_unit_range(g.metal_phase[o])) return false;
    for (const float step : g.metal_step[o]) {
      // The steps are constant during a run, and a phase below 1 plus at most 0.9 stays below 2.
      if (!(step >= 0.0f && step <= 0.9f)) return false;
    }
  }
  return true;
}

// Runs the kick, tom and snare lanes through the same arithmetic and picks each lane's mix at the
// end, since lanes cannot branch separately.
template <bool kBelowTwo>
[[gnu::always_inline]] inline void pitched_body(LaneGroup& g, float sample_rate, std::size_t count, float* const* out) {
  LaneBits noise = lane_load<LaneBits>(g.noise);
  LaneFloats amp = lane_load<LaneFloats>(g.amp), second = lane_load<LaneFloats>(g.second);
  const LaneFloats amp_coefficient = lane_load<LaneFloats>(g.amp_coefficient);
  const LaneFloats second_coefficient = lane_load<LaneFloats>(g.second_coefficient);
  const LaneFloats velocity_gain = lane_load<LaneFloats>(g.velocity_gain);
  LaneFloats pitch_env = lane_load<LaneFloats>(g.pitch_env), phase = lane_load<LaneFloats>(g.phase);
  const LaneFloats sweep = lane_load<LaneFloats>(g.sweep_coefficient);
  const LaneFloats end_frequency = lane_load<LaneFloats>(g.end_frequency);
  const LaneFloats sweep_span = lane_load<LaneFloats>(g.start_frequency) - end_frequency;
  const LaneInts snare = lane_load<LaneInts>(g.snare), old_from = lane_load<LaneInts>(g.old_from);
  LaneInts alive = lane_load<LaneInts>(g.alive);
  LaneBiquad filter1(g.filter1), filter2(g.filter2);
  for (std::size_t i = 0; i < count; ++i) {
    // Looking across the lanes costs time, so it is done every 32 samples. In between, the mask
    // already gives zeros. The break still reaches the stores below.
    if (i % 32 == 0 && !any_alive(alive)) {
      zero_rest(out, i, count);
      break;
    }
    // The envelope decays before it is used, so even the first sample lies slightly past the start
    // frequency.
    pitch_env = lane_flush(pitch_env * sweep);
    const LaneFloats f = end_frequency + sweep_span * pitch_env;
    phase = lane_wrap<kBelowTwo>(phase + f / sample_rate);
    const LaneFloats tone = lane_sine(phase);
    LaneBits advanced = noise;
    const LaneFloats hiss = lane_noise(advanced);
    // Lanes that have ended take back their old noise state, so a later hit on the voice continues
    // from where this one stopped.
    noise = alive ? advanced : noise;
    const LaneFloats click = filter1.step(hiss);
    const LaneFloats rattle = filter2.step(click);
    // The kick mix takes the noise after one filter and the snare mix after both.
    const LaneFloats kick_out = click * second + tone * amp;
    const LaneFloats snare_out = 0.6f * tone * amp + 0.7f * rattle * second;
    const LaneFloats sample = snare ? snare_out : kick_out;
    amp = lane_flush(amp * amp_coefficient);
    second = lane_flush(second * second_coefficient);
    // Uses the mask from before this sample's end test, so the sample on which a lane ends is
    // still heard.
    lane_scatter(out, i, alive ? sample * velocity_gain : LaneFloats{});
    const LaneInts index = LaneInts{} + static_cast<std::int32_t>(i);
    // A lane ends when its main envelope is down to 1e-4 and either its minimum life is over or
    // its second envelope, taken one step ahead, is just as low.
    const LaneInts ended = (amp <= kLaneEndLevel) & ((index >= old_from) | (second * second_coefficient <= kLaneEndLevel));
    alive &= ~ended;
  }
  lane_store(g.noise, noise);
  lane_store(g.amp, amp);
  lane_store(g.second, second);
  lane_store(g.pitch_env, pitch_env);
  lane_store(g.phase, phase);
  lane_store(g.alive, alive);
  filter1.save(g.filter1);
  filter2.save(g.filter2);
}

// Sums six square waves with noise, filters the sum twice and applies one envelope. The noise
// level acts as a fixed mix ratio here.
template <bool kBelowTwo>
[[gnu::always_inline]] inline void metallic_body(LaneGroup& g, std::size_t count, float* const* out) {
  LaneBits noise = lane_load<LaneBits>(g.noise);
  LaneFloats amp = lane_load<LaneFloats>(g.amp);
  const LaneFloats second = lane_load<LaneFloats>(g.second);
  const LaneFloats amp_coefficient = lane_load<LaneFloats>(g.amp_coefficient);
  const LaneFloats velocity_gain = lane_load<LaneFloats>(g.velocity_gain);
  // The second level of a metallic hit does not decay: its end test is fixed.
  const LaneInts second_quiet = second * lane_load<LaneFloats>(g.second_coefficient) <= kLaneEndLevel;
  const LaneFloats noise_share = second;
  // More noise means less metal: a noise share of 0.6 leaves 0.7 for the squares.
  const LaneFloats metal_share = 1.0f - 0.5f * second;
  const LaneInts old_from = lane_load<LaneInts>(g.old_from);
  LaneInts alive = lane_load<LaneInts>(g.alive);
  LaneFloats phases[kMetalOscillators], steps[kMetalOscillators];
  for (std::size_t o = 0; o < kMetalOscillators; ++o) {
    phases[o] = lane_load<LaneFloats>(g.metal_phase[o]);
    steps[o] = lane_load<LaneFloats>(g.metal_step[o]);
  }
  LaneBiquad filter1(g.filter1), filter2(g.filter2);
  const LaneFloats up = LaneFloats{} + 1.0f, down = LaneFloats{} - 1.0f;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 32 == 0 && !any_alive(alive)) {
      zero_rest(out, i, count);
      break;
    }
    LaneFloats metal{};
    for (std::size_t o = 0; o < kMetalOscillators; ++o) {
      // The phase is read before it advances, so a new hit starts exactly on its given phases. Six
      // values of +1 or -1 divided by 6 stay within [-1, 1].
      metal += phases[o] < 0.5f ? up : down;
      phases[o] = lane_wrap<kBelowTwo>(phases[o] + steps[o]);
    }
    metal = metal / 6.0f;
    LaneBits advanced = noise;
    const LaneFloats hiss = lane_noise(advanced);
    noise = alive ? advanced : noise;
    const LaneFloats x = hiss * noise_share + metal_share * metal;
    const LaneFloats sample = filter2.step(filter1.step(x)) * amp;
    amp = lane_flush(amp * amp_coefficient);
    lane_scatter(out, i, alive ? sample * velocity_gain : LaneFloats{});
    const LaneInts index = LaneInts{} + static_cast<std::int32_t>(i);
    const LaneInts ended = (amp <= kLaneEndLevel) & ((index >= old_from) | second_quiet);
    alive &= ~ended;
  }
  // The second level is not stored because this loop leaves it unchanged.
  lane_store(g.noise, noise);
  lane_store(g.amp, amp);
  lane_store(g.alive, alive);
  for (std::size_t o = 0; o < kMetalOscillators; ++o) lane_store(g.metal_phase[o], phases[o]);
  filter1.save(g.filter1);
  filter2.save(g.filter2);
}

}  // namespace

// Compiled once for AVX2 and once for the baseline, with the choice made at run time. The loop
// bodies are forced inline so that they are built inside each variant with its instruction set.
__attribute__((target_clones("avx2", "default"))) void render_pitched(LaneGroup& g, float sample_rate, std::size_t count,
                                                                      float* const* out) {
  if (pitched_below_two(g, sample_rate)) {
    pitched_body<true>(g, sample_rate, count, out);
  } else {
    pitched_body<false>(g, sample_rate, count, out);
  }
}

__attribute__((target_clones("avx2", "default"))) void render_metallic(LaneGroup& g, std::size_t count, float* const* out) {
  if (metallic_below_two(g)) {
    metallic_body<true>(g, count, out);
  } else {
    metallic_body<false>(g, count, out);
  }
}

}  // namespace davud_dsp::plugins::drums::lanes
