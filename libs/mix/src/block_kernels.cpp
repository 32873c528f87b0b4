#include "davud/mix/block_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace davud_mix::kernels {

__attribute__((target_clones("avx2", "default"))) void add_weighted(float* out, const float* in, float w,
                                                                     std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) out[k] += in[k] * w;
}

__attribute__((target_clones("avx2", "default"))) void add_weighted_pair(float* out, const float* a, const float* b,
                                                                          float wa, float wb, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) out[k] += a[k] * wa + b[k] * wb;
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

__attribute__((target_clones("avx2", "default"))) void scale(float* x, float g, std::size_t n) noexcept {
  for (std::size_t k = 0; k < n; ++k) x[k] *= g;
}

__attribute__((target_clones("avx2", "default"))) bool all_below(const float* x, std::size_t n, float limit) noexcept {
  // Every sample is looked at, without a branch per sample: sixteen
  // magnitudes at a time are compared in vector lanes and the failures
  // gathered in two masks, written in vector types (the plain loop kept a
  // flag per sample and cost three times the instructions of a block).
  using Floats = float __attribute__((vector_size(32)));
  using Masks = std::int32_t __attribute__((vector_size(32)));
  constexpr std::size_t kLanes = 8;
  const Masks magnitude = Masks{} + 0x7FFFFFFF;
  const Floats bound = Floats{} + limit;
  Masks bad_a{};
  Masks bad_b{};
  std::size_t k = 0;
  for (; k + 2 * kLanes <= n; k += 2 * kLanes) {
    Floats a;
    Floats b;
    std::memcpy(&a, x + k, sizeof a);
    std::memcpy(&b, x + k + kLanes, sizeof b);
    bad_a |= ~(reinterpret_cast<Floats>(reinterpret_cast<Masks>(a) & magnitude) < bound);
    bad_b |= ~(reinterpret_cast<Floats>(reinterpret_cast<Masks>(b) & magnitude) < bound);
  }
  const Masks bad = bad_a | bad_b;
  std::int32_t any = 0;
  for (std::size_t l = 0; l < kLanes; ++l) any |= bad[l];
  for (; k < n; ++k) any |= std::fabs(x[k]) < limit ? 0 : 1;
  return any == 0;
}

__attribute__((target_clones("avx2", "default"))) PeakCheck peak_and_check(const float* x, std::size_t n,
                                                                            float limit) noexcept {
  // Eight running maxima fed only finite magnitudes, as the channel peak
  // takes them (a maximum does not depend on the order it is taken in), and
  // eight failure flags; written in vector types, as the compiler keeps a
  // loop that mixes the two in scalar code.
  using Floats = float __attribute__((vector_size(32)));
  using Masks = std::int32_t __attribute__((vector_size(32)));
  constexpr std::size_t kLanes = 8;
  constexpr Masks kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF,
                                0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  const Floats largest = Floats{} + 3.4028235e38F;
  const Floats bound = Floats{} + limit;
  Floats lanes{};
  Masks bad{};
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    Floats v;
    std::memcpy(&v, x + k, sizeof v);
    const Floats a = reinterpret_cast<Floats>(reinterpret_cast<Masks>(v) & kMagnitude);
    const Floats finite = reinterpret_cast<Floats>(reinterpret_cast<Masks>(a) & (a <= largest));
    lanes = finite > lanes ? finite : lanes;
    bad |= ~(a < bound);
  }
  PeakCheck out;
  std::int32_t any = 0;
  for (std::size_t l = 0; l < kLanes; ++l) {
    out.peak = lanes[l] > out.peak ? lanes[l] : out.peak;
    any |= bad[l];
  }
  for (; k < n; ++k) {
    const float a = std::fabs(x[k]);
    if (a <= 3.4028235e38F && a > out.peak) out.peak = a;
    any |= a < limit ? 0 : 1;
  }
  out.below = any == 0;
  return out;
}

}  // namespace davud_mix::kernels
