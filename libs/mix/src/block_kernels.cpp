#include "davud/mix/block_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// GCC 12's AVX-512 headers start their pass-through vectors as `__Y = __Y`, which
// it then warns of as maybe uninitialized wherever such an intrinsic is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace davud_mix::kernels {

__attribute__((target_clones("avx2", "default"))) void add_weighted(float* out, const float* in, float w,
                                                                     std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) out[k] += in[k] * w;
}

__attribute__((target_clones("avx2", "default"))) void add_weighted_pair(float* out, const float* a, const float* b,
                                                                          float wa, float wb, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) out[k] += a[k] * wa + b[k] * wb;
}

__attribute__((target_clones("avx2", "default"))) void add_weighted_pair_both_and_each(
    float* __restrict left, float* __restrict right, const float* __restrict a, const float* __restrict b,
    float wa_left, float wb_left, float wa_right, float wb_right, float* __restrict send_a, float sa,
    float* __restrict send_b, float sb, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    left[k] += a[k] * wa_left + b[k] * wb_left;
    right[k] += a[k] * wa_right + b[k] * wb_right;
    send_a[k] += a[k] * sa;
    send_b[k] += b[k] * sb;
  }
}

// (The four spans lie apart, as the header says: the loops need no test
// of their overlaps before they run in vector lanes.)
__attribute__((target_clones("avx2", "default"))) void add_weighted_each(float* __restrict out_a,
                                                                          const float* __restrict a, float wa,
                                                                          float* __restrict out_b,
                                                                          const float* __restrict b, float wb,
                                                                          std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    out_a[k] += a[k] * wa;
    out_b[k] += b[k] * wb;
  }
}

__attribute__((target_clones("avx2", "default"))) void store_weighted_each(float* __restrict out_a,
                                                                            const float* __restrict a, float wa,
                                                                            float* __restrict out_b,
                                                                            const float* __restrict b, float wb,
                                                                            std::size_t n) noexcept {
  // The added zero is what the sum onto a cleared output adds: it turns a
  // product of -0 into +0 and leaves every other product as it is.
  for (std::size_t k = 0; k < n; ++k) {
    out_a[k] = a[k] * wa + 0.0F;
    out_b[k] = b[k] * wb + 0.0F;
  }
}

__attribute__((target_clones("avx2", "default"))) void add_weighted_woven(float* __restrict out_a, float wa,
                                                                           float* __restrict out_b, float wb,
                                                                           const float* __restrict frames,
                                                                           std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    out_a[k] += frames[2 * k] * wa;
    out_b[k] += frames[2 * k + 1] * wb;
  }
}

__attribute__((target_clones("avx2", "default"))) void store_weighted_woven(float* __restrict out_a, float wa,
                                                                             float* __restrict out_b, float wb,
                                                                             const float* __restrict frames,
                                                                             std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    out_a[k] = frames[2 * k] * wa + 0.0F;
    out_b[k] = frames[2 * k + 1] * wb + 0.0F;
  }
}

__attribute__((target_clones("avx2", "default"))) void add_ramped(float* out, const float* in, float g0, float step,
                                                                   float span, std::int32_t first,
                                                                   std::int32_t n) noexcept {
  // 32-bit positions convert to float in vector lanes (64-bit ones do not).
  for (std::int32_t k = 0; k < n; ++k) {
    const float gain = g0 + step * static_cast<float>(first + k) / span;
    out[k] += gain * in[k];
  }
}

__attribute__((target_clones("avx2", "default"))) void scale_ramped(float* x, float start, float delta, double span,
                                                                     std::int32_t n) noexcept {
  for (std::int32_t k = 0; k < n; ++k) x[k] *= static_cast<float>(start + delta * (static_cast<double>(k) / span));
}

__attribute__((target_clones("avx2", "default"))) void scale_along(float* x, float start, float delta,
                                                                      const double* t, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) x[k] *= static_cast<float>(start + delta * t[k]);
}

__attribute__((target_clones("avx2", "default"))) void scale_ramped_pair(float* a, float* b, float start, float delta,
                                                                         double span, std::int32_t n) noexcept {
  for (std::int32_t k = 0; k < n; ++k) {
    const auto gain = static_cast<float>(start + delta * (static_cast<double>(k) / span));
    a[k] *= gain;
    b[k] *= gain;
  }
}

__attribute__((target_clones("avx2", "default"))) void scale_along_pair(float* a, float* b, float start, float delta,
                                                                        const double* t, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) {
    const auto gain = static_cast<float>(start + delta * t[k]);
    a[k] *= gain;
    b[k] *= gain;
  }
}

__attribute__((target_clones("avx2", "default"))) void scale(float* x, float g, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) x[k] *= g;
}

namespace {

using Floats = float __attribute__((vector_size(32)));
using Words = std::uint32_t __attribute__((vector_size(32)));
using Doubles = double __attribute__((vector_size(32)));
using HalfFloats = float __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 8;
constexpr std::uint32_t kMagnitudeBits = 0x7FFFFFFFU;
constexpr float kLargestFinite = 3.4028235e38F;

// The largest magnitude's bit pattern among the samples given. A
// magnitude's pattern, read as an unsigned integer, orders as the magnitude
// does, and every NaN and the infinity lie above every finite value: for a
// positive limit, |x| < limit holds for every sample exactly when the
// largest pattern is below the limit's, and when it is, it is the pattern of
// the channel's peak. A mask and an integer maximum per eight samples, two
// chains of them.
struct Magnitudes {
  static constexpr std::size_t kStep = 2 * kLanes;
  Words a{};
  Words b{};

  // Takes in x[0..kStep). (The vectors go through memory and references, as
  // this is also built for processors without AVX.)
  [[gnu::always_inline]] void add_step(const float* x) noexcept {
    Words u;
    Words v;
    std::memcpy(&u, x, sizeof u);
    std::memcpy(&v, x + kLanes, sizeof v);
    u &= kMagnitudeBits;
    v &= kMagnitudeBits;
    a = u > a ? u : a;
    b = v > b ? v : b;
  }

  // The largest pattern of all taken in and of rest[0..count).
  [[gnu::always_inline]] std::uint32_t largest(const float* rest, std::size_t count) const noexcept {
    const Words ab = a > b ? a : b;
    std::uint32_t out = 0;
    for (std::size_t l = 0; l < kLanes; ++l) out = ab[l] > out ? ab[l] : out;
    for (std::size_t k = 0; k < count; ++k) out = std::max(out, std::bit_cast<std::uint32_t>(rest[k]) & kMagnitudeBits);
    return out;
  }
};

[[gnu::always_inline]] inline std::uint32_t largest_magnitude_bits(const float* x, std::size_t n) noexcept {
  Magnitudes m;
  std::size_t k = 0;
  for (; k + Magnitudes::kStep <= n; k += Magnitudes::kStep) m.add_step(x + k);
  return m.largest(x + k, n - k);
}

// The peak and the check taken one sample at a time: the rare block that
// holds a sample at or past the limit (its peak is the largest finite
// magnitude, which the patterns' maximum no longer is), or any limit that
// is not a positive number.
PeakCheck peak_and_check_each(const float* x, std::size_t n, float limit) noexcept {
  PeakCheck out;
  for (std::size_t k = 0; k < n; ++k) {
    const float a = std::fabs(x[k]);
    if (a <= kLargestFinite && a > out.peak) out.peak = a;
    if (!(a < limit)) out.below = false;
  }
  return out;
}

// A block's energy: the squares of sixteen samples a step, in float lanes,
// summed over four steps (64 samples) before each lane's part goes into a
// chain of doubles; then whole steps with each square in double, and the
// rest one by one in double after the lanes are added up in a fixed order.
// A part of eight squares carries a relative error below 1e-6, far under
// what a meter shows, and every caller gets the same bits for the same
// samples.
struct Energy {
  static constexpr std::size_t kStep = 2 * kLanes;
  static constexpr std::size_t kPart = 4 * kStep;
  std::array<Doubles, 4> chains{};

  // Adds the squares of x[0..kPart).
  [[gnu::always_inline]] void add_part(const float* x) noexcept {
    Floats low{};
    Floats high{};
    for (std::size_t s = 0; s < kPart; s += kStep) {
      Floats a;
      Floats b;
      std::memcpy(&a, x + s, sizeof a);
      std::memcpy(&b, x + s + kLanes, sizeof b);
      low = low + a * a;
      high = high + b * b;
    }
    chains[0] = chains[0] + __builtin_convertvector(__builtin_shufflevector(low, low, 0, 1, 2, 3), Doubles);
    chains[1] = chains[1] + __builtin_convertvector(__builtin_shufflevector(low, low, 4, 5, 6, 7), Doubles);
    chains[2] = chains[2] + __builtin_convertvector(__builtin_shufflevector(high, high, 0, 1, 2, 3), Doubles);
    chains[3] = chains[3] + __builtin_convertvector(__builtin_shufflevector(high, high, 4, 5, 6, 7), Doubles);
  }

  // Adds the squares of x[0..kStep), each in double: the steps past the
  // last whole part.
  [[gnu::always_inline]] void add_step(const float* x) noexcept {
    for (std::size_t q = 0; q < 4; ++q) {
      HalfFloats h;
      std::memcpy(&h, x + 4 * q, sizeof h);
      const Doubles d = __builtin_convertvector(h, Doubles);
      chains[q] = chains[q] + d * d;
    }
  }

  [[gnu::always_inline]] double total(const float* rest, std::size_t count) const noexcept {
    const Doubles pairs = (chains[0] + chains[1]) + (chains[2] + chains[3]);
    double sum = (pairs[0] + pairs[1]) + (pairs[2] + pairs[3]);
    for (std::size_t k = 0; k < count; ++k) sum += static_cast<double>(rest[k]) * static_cast<double>(rest[k]);
    return sum;
  }
};

// A channel's levels once its whole steps are taken in `m` and `e`, the
// samples from `k` on still to take: the one-sample read where a sample
// reached the limit.
[[gnu::always_inline]] inline ChannelLevels finish_levels(const float* x, std::size_t n, std::size_t k,
                                                          const Magnitudes& m, const Energy& e, float limit) noexcept {
  const std::uint32_t largest = m.largest(x + k, n - k);
  const double energy = e.total(x + k, n - k);
  if (largest >= std::bit_cast<std::uint32_t>(limit)) {
    const PeakCheck each = peak_and_check_each(x, n, limit);
    return {each.peak, each.below, energy};
  }
  return {std::bit_cast<float>(largest), true, energy};
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) bool all_below(const float* x, std::size_t n, float limit) noexcept {
  if (!(limit > 0.0F)) return n == 0;  // no magnitude is below zero or NaN
  return largest_magnitude_bits(x, n) < std::bit_cast<std::uint32_t>(limit);
}

__attribute__((target_clones("avx2", "default"))) bool all_below_pair(const float* a, const float* b, std::size_t n,
                                                                        float limit) noexcept {
  if (!(limit > 0.0F)) return n == 0;
  // Both channels in one pass: the larger of their largest patterns.
  Magnitudes m;
  std::size_t k = 0;
  for (; k + Magnitudes::kStep <= n; k += Magnitudes::kStep) {
    m.add_step(a + k);
    m.add_step(b + k);
  }
  const std::uint32_t largest = std::max(m.largest(a + k, n - k), m.largest(b + k, n - k));
  return largest < std::bit_cast<std::uint32_t>(limit);
}

__attribute__((target_clones("avx2", "default"))) PeakCheck peak_and_check(const float* x, std::size_t n,
                                                                            float limit) noexcept {
  if (!(limit > 0.0F)) return peak_and_check_each(x, n, limit);
  const std::uint32_t largest = largest_magnitude_bits(x, n);
  if (largest >= std::bit_cast<std::uint32_t>(limit)) return peak_and_check_each(x, n, limit);
  return {std::bit_cast<float>(largest), true};
}

__attribute__((target_clones("avx2", "default"))) double energy(const float* x, std::size_t n) noexcept {
  Energy sum;
  std::size_t k = 0;
  for (; k + Energy::kPart <= n; k += Energy::kPart) sum.add_part(x + k);
  for (; k + Energy::kStep <= n; k += Energy::kStep) sum.add_step(x + k);
  return sum.total(x + k, n - k);
}

__attribute__((target_clones("avx2", "default"))) ChannelLevels levels(const float* x, std::size_t n,
                                                                       float limit) noexcept {
  if (!(limit > 0.0F)) {
    const PeakCheck each = peak_and_check_each(x, n, limit);
    return {each.peak, each.below, energy(x, n)};
  }
  // One read of the block for its peak, its check and its energy.
  static_assert(Energy::kStep == Magnitudes::kStep && Energy::kPart % Magnitudes::kStep == 0);
  Magnitudes m;
  Energy sum;
  std::size_t k = 0;
  for (; k + Energy::kPart <= n; k += Energy::kPart) {
    for (std::size_t s = 0; s < Energy::kPart; s += Magnitudes::kStep) m.add_step(x + k + s);
    sum.add_part(x + k);
  }
  for (; k + Energy::kStep <= n; k += Energy::kStep) {
    m.add_step(x + k);
    sum.add_step(x + k);
  }
  return finish_levels(x, n, k, m, sum, limit);
}

__attribute__((target_clones("avx2", "default"))) std::array<ChannelLevels, 2> levels_pair(const float* a,
                                                                                          const float* b,
                                                                                          std::size_t n,
                                                                                          float limit) noexcept {
  if (!(limit > 0.0F)) return {levels(a, n, limit), levels(b, n, limit)};
  // Each side's peak, check and energy taken in the order `levels` takes
  // them, the two sides interleaved.
  Magnitudes ma;
  Magnitudes mb;
  Energy ea;
  Energy eb;
  std::size_t k = 0;
  for (; k + Energy::kPart <= n; k += Energy::kPart) {
    for (std::size_t s = 0; s < Energy::kPart; s += Magnitudes::kStep) {
      ma.add_step(a + k + s);
      mb.add_step(b + k + s);
    }
    ea.add_part(a + k);
    eb.add_part(b + k);
  }
  for (; k + Energy::kStep <= n; k += Energy::kStep) {
    ma.add_step(a + k);
    mb.add_step(b + k);
    ea.add_step(a + k);
    eb.add_step(b + k);
  }
  return {finish_levels(a, n, k, ma, ea, limit), finish_levels(b, n, k, mb, eb, limit)};
}

namespace {

// What the pass of scale_along_pair_read has read over its whole steps (up
// to `k`): the check of what came in, the peaks and the energies of what
// goes out.
struct PairReadSums {
  Magnitudes given;
  Magnitudes ma;
  Magnitudes mb;
  Energy ea;
  Energy eb;
  std::size_t k = 0;
};

// The gain of sample k of the pass: float(start + delta * t[k]). With
// kSteady it is `start` on every sample and `delta` and `t` go unread:
// float(start + 0 * t) is start, so the bits are the same.
template <bool kSteady>
[[gnu::always_inline]] inline float pass_gain(float start, float delta, const double* t, std::size_t k) noexcept {
  if constexpr (kSteady) {
    return start;
  } else {
    return static_cast<float>(start + delta * t[k]);
  }
}

// The pass over the whole steps, a step of frames at a time; the energies
// in the order `levels` takes them (whole parts, then whole steps).
template <bool kEnergies, bool kSteady>
[[gnu::always_inline]] inline PairReadSums pair_read_steps(float* __restrict a, float* __restrict b, float start,
                                                           float delta, const double* __restrict t,
                                                           std::size_t n) noexcept {
  static_assert(Energy::kStep == Magnitudes::kStep && Energy::kPart % Magnitudes::kStep == 0);
  constexpr std::size_t kStep = Magnitudes::kStep;
  PairReadSums sums;
  const auto step = [&](std::size_t at) {
    sums.given.add_step(a + at);
    sums.given.add_step(b + at);
    if constexpr (kSteady) {
      // In vector lanes by hand: through the lambda the compiler no longer
      // sees the sides apart and would multiply one sample at a time.
      for (float* x : {a + at, a + at + kLanes, b + at, b + at + kLanes}) {
        Floats v;
        std::memcpy(&v, x, sizeof v);
        v *= start;
        std::memcpy(x, &v, sizeof v);
      }
    } else {
      for (std::size_t q = 0; q < kStep; ++q) {
        const float gain = pass_gain<false>(start, delta, t, at + q);
        a[at + q] *= gain;
        b[at + q] *= gain;
      }
    }
    sums.ma.add_step(a + at);
    sums.mb.add_step(b + at);
  };
  std::size_t& k = sums.k;
  for (; k + Energy::kPart <= n; k += Energy::kPart) {
    for (std::size_t s = 0; s < Energy::kPart; s += kStep) step(k + s);
    if constexpr (kEnergies) {
      sums.ea.add_part(a + k);
      sums.eb.add_part(b + k);
    }
  }
  for (; k + kStep <= n; k += kStep) {
    step(k);
    if constexpr (kEnergies) {
      sums.ea.add_step(a + k);
      sums.eb.add_step(b + k);
    }
  }
  return sums;
}

// The rest of the pass after its whole steps: the check of the samples
// still to scale, their gain, and every level.
template <bool kEnergies, bool kSteady>
[[gnu::always_inline]] inline ScaledPairRead finish_pair_read(const PairReadSums& sums, float* __restrict a,
                                                              float* __restrict b, float start, float delta,
                                                              const double* __restrict t, std::size_t n,
                                                              float limit) noexcept {
  const std::size_t k = sums.k;
  const std::uint32_t largest_given = std::max(sums.given.largest(a + k, n - k), sums.given.largest(b + k, n - k));
  for (std::size_t j = k; j < n; ++j) {
    const float gain = pass_gain<kSteady>(start, delta, t, j);
    a[j] *= gain;
    b[j] *= gain;
  }
  ScaledPairRead out;
  out.input_below = largest_given < std::bit_cast<std::uint32_t>(limit);
  out.output = {finish_levels(a, n, k, sums.ma, sums.ea, limit), finish_levels(b, n, k, sums.mb, sums.eb, limit)};
  if constexpr (!kEnergies) out.output[0].energy = out.output[1].energy = 0.0;
  return out;
}

// Both entries' bodies, inlined into each build of each: without a
// limit the check and the read are passes of their own.
template <bool kSteady>
[[gnu::always_inline]] inline ScaledPairRead scaled_pair_read(float* __restrict a, float* __restrict b, float start,
                                                              float delta, const double* __restrict t, std::size_t n,
                                                              float limit, bool energies) noexcept {
  if (!(limit > 0.0F)) {
    ScaledPairRead out;
    out.input_below = all_below_pair(a, b, n, limit);
    if constexpr (kSteady) {
      scale(a, start, n);
      scale(b, start, n);
    } else {
      scale_along_pair(a, b, start, delta, t, n);
    }
    out.output = levels_pair(a, b, n, limit);
    if (!energies) out.output[0].energy = out.output[1].energy = 0.0;
    return out;
  }
  if (energies) {
    return finish_pair_read<true, kSteady>(pair_read_steps<true, kSteady>(a, b, start, delta, t, n), a, b, start,
                                           delta, t, n, limit);
  }
  return finish_pair_read<false, kSteady>(pair_read_steps<false, kSteady>(a, b, start, delta, t, n), a, b, start,
                                          delta, t, n, limit);
}

__attribute__((target_clones("avx2", "default"))) ScaledPairRead narrow_along(
    float* __restrict a, float* __restrict b, float start, float delta, const double* __restrict t, std::size_t n,
    float limit, bool energies) noexcept {
  return scaled_pair_read<false>(a, b, start, delta, t, n, limit, energies);
}

__attribute__((target_clones("avx2", "default"))) ScaledPairRead narrow_steady(float* __restrict a,
                                                                                float* __restrict b, float gain,
                                                                                std::size_t n, float limit,
                                                                                bool energies) noexcept {
  return scaled_pair_read<true>(a, b, gain, 0.0F, nullptr, n, limit, energies);
}

// The same steps built for AVX-512, each side's step of sixteen samples in
// one register: the checks' maxima, the part's float squares and the
// energies' chains stay in registers (the narrow build spills them), and a
// part's squares go into double in two conversions. Every lane sums what
// the same lane of the narrow build sums, in the same order, and no multiply
// and add fuses in this file: the bits are the narrow build's.
namespace wide {
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,avx2")

using Floats16 = float __attribute__((vector_size(64)));
using Words16 = std::uint32_t __attribute__((vector_size(64)));
using Doubles8 = double __attribute__((vector_size(64)));

[[gnu::always_inline]] inline Floats16 load(const float* x) noexcept {
  Floats16 v;
  std::memcpy(&v, x, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void take_magnitudes(Words16& m, Floats16 x) noexcept {
  const Words16 u = std::bit_cast<Words16>(x) & kMagnitudeBits;
  m = u > m ? u : m;
}

[[gnu::always_inline]] inline Magnitudes narrow_magnitudes(Words16 m) noexcept {
  Magnitudes out;
  out.a = __builtin_shufflevector(m, m, 0, 1, 2, 3, 4, 5, 6, 7);
  out.b = __builtin_shufflevector(m, m, 8, 9, 10, 11, 12, 13, 14, 15);
  return out;
}

// chains[0..1] are `low`'s halves, chains[2..3] `high`'s.
[[gnu::always_inline]] inline Energy narrow_energy(Doubles8 low, Doubles8 high) noexcept {
  Energy out;
  out.chains[0] = __builtin_shufflevector(low, low, 0, 1, 2, 3);
  out.chains[1] = __builtin_shufflevector(low, low, 4, 5, 6, 7);
  out.chains[2] = __builtin_shufflevector(high, high, 0, 1, 2, 3);
  out.chains[3] = __builtin_shufflevector(high, high, 4, 5, 6, 7);
  return out;
}

// (By name: the compiler converts a half of the register in quarters.)
[[gnu::always_inline]] inline Doubles8 low_doubles(Floats16 x) noexcept {
  return std::bit_cast<Doubles8>(_mm512_cvtps_pd(_mm512_castps512_ps256(std::bit_cast<__m512>(x))));
}

[[gnu::always_inline]] inline Doubles8 high_doubles(Floats16 x) noexcept {
  return std::bit_cast<Doubles8>(_mm512_cvtps_pd(_mm512_extractf32x8_ps(std::bit_cast<__m512>(x), 1)));
}

template <bool kEnergies, bool kSteady>
[[gnu::always_inline]] inline PairReadSums steps(float* __restrict a, float* __restrict b, float start, float delta,
                                                 const double* __restrict t, std::size_t n) noexcept {
  static_assert(Magnitudes::kStep == 16 && Energy::kStep == 16);
  constexpr std::size_t kStep = 16;
  Words16 given{};
  Words16 peak_a{};
  Words16 peak_b{};
  Doubles8 low_a{};
  Doubles8 high_a{};
  Doubles8 low_b{};
  Doubles8 high_b{};
  const double from = start;
  const double by = delta;
  const auto gains = [&](std::size_t at) noexcept {
    if constexpr (kSteady) {
      return Floats16{} + start;
    } else {
      Doubles8 t0;
      Doubles8 t1;
      std::memcpy(&t0, t + at, sizeof t0);
      std::memcpy(&t1, t + at + 8, sizeof t1);
      const __m256 g0 = _mm512_cvtpd_ps(std::bit_cast<__m512d>(from + by * t0));
      const __m256 g1 = _mm512_cvtpd_ps(std::bit_cast<__m512d>(from + by * t1));
      return std::bit_cast<Floats16>(_mm512_insertf32x8(_mm512_castps256_ps512(g0), g1, 1));
    }
  };
  // One step: the sides scaled in place, checked before and read after.
  const auto step = [&](std::size_t at, Floats16& x, Floats16& y) noexcept {
    x = load(a + at);
    y = load(b + at);
    take_magnitudes(given, x);
    take_magnitudes(given, y);
    const Floats16 g = gains(at);
    x *= g;
    y *= g;
    std::memcpy(a + at, &x, sizeof x);
    std::memcpy(b + at, &y, sizeof y);
    take_magnitudes(peak_a, x);
    take_magnitudes(peak_b, y);
  };
  std::size_t k = 0;
  for (; k + Energy::kPart <= n; k += Energy::kPart) {
    Floats16 squares_a{};
    Floats16 squares_b{};
    for (std::size_t s = 0; s < Energy::kPart; s += kStep) {
      Floats16 x;
      Floats16 y;
      step(k + s, x, y);
      squares_a = squares_a + x * x;
      squares_b = squares_b + y * y;
    }
    if constexpr (kEnergies) {
      low_a = low_a + low_doubles(squares_a);
      high_a = high_a + high_doubles(squares_a);
      low_b = low_b + low_doubles(squares_b);
      high_b = high_b + high_doubles(squares_b);
    }
  }
  for (; k + kStep <= n; k += kStep) {
    Floats16 x;
    Floats16 y;
    step(k, x, y);
    if constexpr (kEnergies) {
      const Doubles8 xl = low_doubles(x);
      const Doubles8 xh = high_doubles(x);
      const Doubles8 yl = low_doubles(y);
      const Doubles8 yh = high_doubles(y);
      low_a = low_a + xl * xl;
      high_a = high_a + xh * xh;
      low_b = low_b + yl * yl;
      high_b = high_b + yh * yh;
    }
  }
  PairReadSums sums;
  sums.given = narrow_magnitudes(given);
  sums.ma = narrow_magnitudes(peak_a);
  sums.mb = narrow_magnitudes(peak_b);
  sums.ea = narrow_energy(low_a, high_a);
  sums.eb = narrow_energy(low_b, high_b);
  sums.k = k;
  return sums;
}

// The pass for a positive limit; without one the narrow build's separate
// passes.
template <bool kSteady>
[[gnu::always_inline]] inline ScaledPairRead pass(float* __restrict a, float* __restrict b, float start, float delta,
                                                  const double* __restrict t, std::size_t n, float limit,
                                                  bool energies) noexcept {
  if (energies) {
    return finish_pair_read<true, kSteady>(steps<true, kSteady>(a, b, start, delta, t, n), a, b, start, delta, t, n,
                                           limit);
  }
  return finish_pair_read<false, kSteady>(steps<false, kSteady>(a, b, start, delta, t, n), a, b, start, delta, t, n,
                                          limit);
}

ScaledPairRead along(float* __restrict a, float* __restrict b, float start, float delta, const double* __restrict t,
                     std::size_t n, float limit, bool energies) noexcept {
  if (!(limit > 0.0F)) return narrow_along(a, b, start, delta, t, n, limit, energies);
  return pass<false>(a, b, start, delta, t, n, limit, energies);
}

ScaledPairRead steady(float* __restrict a, float* __restrict b, float gain, std::size_t n, float limit,
                      bool energies) noexcept {
  if (!(limit > 0.0F)) return narrow_steady(a, b, gain, n, limit, energies);
  return pass<true>(a, b, gain, 0.0F, nullptr, n, limit, energies);
}

#pragma GCC pop_options
}  // namespace wide

// Read from what the runtime learnt of the processor at start-up (no
// first-use guard, which could wait on a lock, on the audio thread).
bool wide_available() noexcept {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

}  // namespace

ScaledPairRead scale_along_pair_read(float* __restrict a, float* __restrict b, float start, float delta,
                                     const double* __restrict t, std::size_t n, float limit, bool energies,
                                     PassBuild build) noexcept {
  return build == PassBuild::kWidest && wide_available() ? wide::along(a, b, start, delta, t, n, limit, energies)
                                                         : narrow_along(a, b, start, delta, t, n, limit, energies);
}

ScaledPairRead scale_pair_read(float* __restrict a, float* __restrict b, float gain, std::size_t n, float limit,
                               bool energies, PassBuild build) noexcept {
  return build == PassBuild::kWidest && wide_available() ? wide::steady(a, b, gain, n, limit, energies)
                                                         : narrow_steady(a, b, gain, n, limit, energies);
}

}  // namespace davud_mix::kernels
