#pragma once
// Helpers shared by the modulation processors' sources (LFO phase, repeats
// of a feedback loop, count conversion, target updates).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "davud/dsp/util.h"

namespace davud_dsp::plugins::modulation::detail {

inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

inline float lfo_increment(float rate, float sample_rate) {
  const float inc = rate / sample_rate;
  return std::isfinite(inc) ? std::clamp(inc, 0.0f, 0.5f) : 0.0f;
}

inline float advance_phase(float phase, float inc) {
  phase += inc;
  return phase >= 1.0f ? phase - 1.0f : phase;
}

inline float offset_phase(float phase, float offset) {
  const float p = phase + offset;
  return p >= 1.0f ? p - 1.0f : p;
}

// The repeats until a loop gain of feedback_percent has fallen by 60 dB, plus
// the first; the gain is limited to 0.99 and the count to 501.
inline double repeats(float feedback_percent) {
  const double g = std::min(std::fabs(static_cast<double>(feedback_percent)) / 100.0, 0.99);
  if (!(g >= 0.001)) return 1.0;
  return std::min(-60.0 / (20.0 * std::log10(g)), 500.0) + 1.0;
}

// Truncation to a count: not finite or negative gives 0, too large the largest.
inline std::size_t to_count(double samples) {
  if (!std::isfinite(samples) || samples <= 0.0) return 0;
  if (samples >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(samples);
}

inline void set_if_finite(Smoother& smoother, float target) {
  if (std::isfinite(target)) smoother.target = target;
}

}  // namespace davud_dsp::plugins::modulation::detail
