#include "davud/dsp/offline/channel_peak.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace davud_dsp::offline {

__attribute__((target_clones("avx2", "default"))) float channel_peak(std::span<const float> samples) noexcept {
  // The largest of the finite magnitudes (0 when there is none) does not
  // depend on the order they are looked at in. A magnitude's bit pattern,
  // read as an unsigned integer, orders as the magnitude does, and the
  // patterns of the infinity and every NaN lie at or above the infinity's:
  // sixteen lanes of patterns, each fed only those below it (anything else
  // counts 0), in vector types (the compiler keeps the same loop written
  // with floats in scalar code).
  using Words = std::uint32_t __attribute__((vector_size(32)));
  constexpr std::size_t kLanes = 8;
  constexpr std::uint32_t kMagnitude = 0x7FFFFFFFU;
  constexpr std::uint32_t kInfinity = 0x7F800000U;
  Words a{};
  Words b{};
  const float* x = samples.data();
  const std::size_t n = samples.size();
  std::size_t k = 0;
  for (; k + 2 * kLanes <= n; k += 2 * kLanes) {
    Words u;
    Words v;
    std::memcpy(&u, x + k, sizeof u);
    std::memcpy(&v, x + k + kLanes, sizeof v);
    u &= kMagnitude;
    v &= kMagnitude;
    u = u < kInfinity ? u : 0;
    v = v < kInfinity ? v : 0;
    a = u > a ? u : a;
    b = v > b ? v : b;
  }
  const Words ab = a > b ? a : b;
  std::uint32_t peak = 0;
  for (std::size_t l = 0; l < kLanes; ++l) peak = ab[l] > peak ? ab[l] : peak;
  for (; k < n; ++k) {
    const std::uint32_t m = std::bit_cast<std::uint32_t>(x[k]) & kMagnitude;
    if (m < kInfinity && m > peak) peak = m;
  }
  return std::bit_cast<float>(peak);
}

}  // namespace davud_dsp::offline

namespace davud_dsp::offline {

float peak(std::span<const std::vector<float>> channels) noexcept {
  float largest = 0.0F;
  for (const std::vector<float>& channel : channels) largest = std::max(largest, channel_peak(channel));
  return largest;
}

}  // namespace davud_dsp::offline
