#include "davud/dsp/offline/channel_peak.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace davud_dsp::offline {

__attribute__((target_clones("avx2", "default"))) float channel_peak(std::span<const float> samples) noexcept {
  // The largest of the finite magnitudes (0 when there is none) does not
  // depend on the order they are looked at in: eight running maxima, each
  // fed only finite magnitudes (anything else counts 0), vectorise.
  constexpr std::size_t kLanes = 8;
  std::array<float, kLanes> lanes{};
  const float* x = samples.data();
  const std::size_t n = samples.size();
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) {
      const float a = std::fabs(x[k + l]);
      const float finite = a <= 3.4028235e38F ? a : 0.0F;
      lanes[l] = finite > lanes[l] ? finite : lanes[l];
    }
  }
  float peak = 0.0F;
  for (const float lane : lanes) peak = lane > peak ? lane : peak;
  for (; k < n; ++k) {
    const float a = std::fabs(x[k]);
    if (a <= 3.4028235e38F && a > peak) peak = a;
  }
  return peak;
}

}  // namespace davud_dsp::offline

namespace davud_dsp::offline {

float peak(std::span<const std::vector<float>> channels) noexcept {
  float largest = 0.0F;
  for (const std::vector<float>& channel : channels) largest = std::max(largest, channel_peak(channel));
  return largest;
}

}  // namespace davud_dsp::offline
