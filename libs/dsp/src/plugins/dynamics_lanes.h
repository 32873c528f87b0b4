#pragma once
// Per-slot steps of the gate's and the compressor's chunks, four slots at a
// time. Each lane does the scalar rule's operations and picks between
// values already worked out, which the compiler would otherwise turn back
// into a branch around the division or product (it may not start a
// floating-point operation the rule skips), and then not vectorise.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace davud_dsp::plugins::dynamics::lanes {

using F4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));
// Eight slots: one register where the processor has AVX2, two elsewhere.
// Every function taking or giving them is inline and internal to the
// compressor's and the gate's runs, which are built for both: the calling
// convention a non-AVX build would give them across a library never comes
// into play, and GCC's note about it is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using F8 = float __attribute__((vector_size(32)));
using M8 = std::int32_t __attribute__((vector_size(32)));
// Sixteen: one register where the processor has AVX-512; only the
// compressor's build for it and the decibel lanes' take them.
using F16 = float __attribute__((vector_size(64)));
using M16 = std::int32_t __attribute__((vector_size(64)));

inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

inline F8 load8(const float* p) {
  F8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store8(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }

// Any width's lanes from and to floats in a row.
template <class V>
[[gnu::always_inline]] inline V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void store(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// The same rule written once for one value, four and eight: |v| and
// c ? yes : no, each lane as the scalar does it.
// Each lane's sign bit cleared, as fabs clears it.
template <class M, class F>
[[gnu::always_inline]] inline F sign_cleared(F v) {
  M bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7fffffff;
  F out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}
// Always inlined, as every caller built for a wider processor needs them
// to be: called, they would be built for the baseline.
[[gnu::always_inline]] inline float magnitude_of(float v) { return std::fabs(v); }
[[gnu::always_inline]] inline F4 magnitude_of(F4 v) { return sign_cleared<M4>(v); }
[[gnu::always_inline]] inline F8 magnitude_of(F8 v) { return sign_cleared<M8>(v); }
[[gnu::always_inline]] inline F16 magnitude_of(F16 v) { return sign_cleared<M16>(v); }
[[gnu::always_inline]] inline float pick(bool c, float yes, float no) { return c ? yes : no; }
[[gnu::always_inline]] inline F4 pick(M4 c, F4 yes, F4 no) { return c ? yes : no; }
[[gnu::always_inline]] inline F8 pick(M8 c, F8 yes, F8 no) { return c ? yes : no; }
[[gnu::always_inline]] inline F16 pick(M16 c, F16 yes, F16 no) { return c ? yes : no; }
#pragma GCC diagnostic pop

// The compressor's static curve, the gain reduction in dB (0 or positive)
// of one level in dB or of a vector of them. Both sides are worked out and
// one picked, so that a run of levels vectorises; every width does the
// same operations on each level, so gives the same bits.
template <class Level>
[[gnu::always_inline]] inline Level soft_knee(Level level_db, float threshold_db, float ratio, float knee_db) {
  const float r = std::max(ratio, 1.0f);
  const Level x = level_db - threshold_db;
  const float slope = 1.0f - 1.0f / r;
  const float half_knee = knee_db / 2.0f;
  const Level t = x + half_knee;
  // One quotient for every level: a product each instead of a division.
  const float knee_scale = slope / (2.0f * knee_db);
  const Level in_knee = t * t * knee_scale;
  const Level outside = pick(x > 0.0f, x * slope, Level{});
  // |x| <= knee / 2 exactly when 2 |x| <= knee: halving a knee above
  // 0.001 dB (the only ones that take this pick) is exact.
  return knee_db > 0.001f ? pick(magnitude_of(x) <= half_knee, in_knee, outside) : outside;
}

// One step of an envelope gliding towards `target`: the attack or the
// release share of the distance left. Both products are ready when the
// comparison picks one (the same value as picking the coefficient first, a
// step less on the envelope's chain of dependent operations).
inline float glide(float envelope, float target, bool attacking, float attack, float release) {
  const float left = envelope - target;
  const float attacked = left * attack;
  const float released = left * release;
  return target + (attacking ? attacked : released);
}

// glide() along a run of targets, each step's envelope into held[i]; the
// last one is returned. The attack or release coefficient is picked in a
// vector register, by masks, before the product: the steps' floats are the
// same, and neither a branch that the envelope's direction mispredicts nor
// the pick lies on the chain of dependent operations (a subtraction, a
// product and a sum per step).
inline float glide_run(float envelope, const float* targets, float* held, std::size_t m, float attack, float release) {
  const F4 attacks = {attack, attack, attack, attack};
  const F4 releases = {release, release, release, release};
  F4 e = {envelope, envelope, envelope, envelope};
  for (std::size_t i = 0; i < m; ++i) {
    const F4 t = {targets[i], targets[i], targets[i], targets[i]};
    const F4 coefficient = t > e ? attacks : releases;
    e = t + (e - t) * coefficient;
    held[i] = e[0];
  }
  return e[0];
}

// out[i] = -held[i] / 20, the exponent of 10 that turns a reduction in dB
// into a gain; -1 where the caller needs no power (no reduction, or one at
// or past `limit`).
inline void exponents_of(const float* held, float* out, std::size_t m, float limit) {
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const F4 h = load4(held + i);
    const F4 exponent = -h / 20.0f;
    const M4 none = (h == 0.0f) | (h >= limit);
    store4(out + i, none ? F4{-1.0f, -1.0f, -1.0f, -1.0f} : exponent);
  }
  for (; i < m; ++i) out[i] = held[i] == 0.0f || held[i] >= limit ? -1.0f : -held[i] / 20.0f;
}

// samples[i] *= gain[i] where held[i] is not 0; the rest stay as they are.
inline void scale_where_held(float* samples, const float* gain, const float* held, std::size_t m) {
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const F4 x = load4(samples + i);
    const F4 scaled = x * load4(gain + i);
    store4(samples + i, load4(held + i) != 0.0f ? scaled : x);
  }
  for (; i < m; ++i) {
    if (held[i] != 0.0f) samples[i] *= gain[i];
  }
}

}  // namespace davud_dsp::plugins::dynamics::lanes
