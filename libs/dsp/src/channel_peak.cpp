#include "davud/dsp/offline/channel_peak.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::offline {

float channel_peak(std::span<const float> samples) noexcept {
  float peak = 0.0F;
  for (const float s : samples) {
    if (!std::isfinite(s)) continue;
    const float a = std::fabs(s);
    if (a > peak) peak = a;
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
