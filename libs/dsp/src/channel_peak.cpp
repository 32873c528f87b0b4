#include "davud/dsp/offline/channel_peak.h"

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
