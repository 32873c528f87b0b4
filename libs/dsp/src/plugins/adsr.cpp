/*
 * Converts envelope times into per-sample numbers: a linear step for attack, exponential
 * multipliers for decay and release.
 */
#include "davud/dsp/plugins/adsr.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::synth {

namespace {

// ln 0.001: the distance to the goal shrinks by 60 dB in the set time.
constexpr double kAdsrSixtyDb = -6.9077554;

// 480 samples give exp(-6.9078 / 480), about 0.9857. Times under one sample count as one.
float adsr_coefficient(double samples) {
  if (!std::isfinite(samples)) return 0.001f;
  return static_cast<float>(std::exp(kAdsrSixtyDb / std::max(1.0, std::max(0.0, samples))));
}

}  // namespace

AdsrSettings AdsrSettings::from(float attack_ms, float decay_ms, float sustain_percent, float release_ms, float sample_rate) {
  const double sr = sample_rate;
  AdsrSettings s;
  const double attack = attack_ms * 0.001 * sr;
  // 10 ms at 48000 Hz is 480 samples, so the step is 1 / 480; a non-finite time attacks in one
  // sample.
  s.attack_step = std::isfinite(attack) ? static_cast<float>(1.0 / std::max(1.0, std::max(0.0, attack))) : 1.0f;
  s.decay_coefficient = adsr_coefficient(decay_ms * 0.001 * sr);
  s.sustain = std::isnan(sustain_percent) ? 0.0f : std::clamp(sustain_percent / 100.0f, 0.0f, 1.0f);
  s.release_coefficient = adsr_coefficient(release_ms * 0.001 * sr);
  return s;
}

}  // namespace davud_dsp::plugins::synth
