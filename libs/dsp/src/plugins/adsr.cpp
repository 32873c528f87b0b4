#include "davud/dsp/plugins/adsr.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::synth {

namespace {

// ln 0.001: the distance to the goal shrinks by 60 dB in the set time.
constexpr double kAdsrSixtyDb = -6.9077554;

float adsr_coefficient(double samples) {
  if (!std::isfinite(samples)) return 0.001f;
  return static_cast<float>(std::exp(kAdsrSixtyDb / std::max(1.0, std::max(0.0, samples))));
}

}  // namespace

AdsrSettings AdsrSettings::from(float attack_ms, float decay_ms, float sustain_percent, float release_ms, float sample_rate) {
  const double sr = sample_rate;
  AdsrSettings s;
  const double attack = attack_ms * 0.001 * sr;
  s.attack_step = std::isfinite(attack) ? static_cast<float>(1.0 / std::max(1.0, std::max(0.0, attack))) : 1.0f;
  s.decay_coefficient = adsr_coefficient(decay_ms * 0.001 * sr);
  s.sustain = std::isnan(sustain_percent) ? 0.0f : std::clamp(sustain_percent / 100.0f, 0.0f, 1.0f);
  s.release_coefficient = adsr_coefficient(release_ms * 0.001 * sr);
  return s;
}

float Adsr::step(const AdsrSettings& settings) {
  switch (stage) {
    case AdsrStage::Attack:
      level += settings.attack_step;
      if (level >= 1.0f) {
        level = 1.0f;
        stage = AdsrStage::Decay;
      }
      break;
    case AdsrStage::Decay:
      level = settings.sustain + (level - settings.sustain) * settings.decay_coefficient;
      if (std::fabs(level - settings.sustain) < 1e-4f) stage = AdsrStage::Sustain;
      break;
    case AdsrStage::Sustain:
      level = settings.sustain;
      break;
    case AdsrStage::Release:
      level *= settings.release_coefficient;
      if (level < 1e-5f) {
        level = 0.0f;
        stage = AdsrStage::Idle;
      }
      break;
    case AdsrStage::Idle:
      level = 0.0f;
      break;
  }
  return level;
}

}  // namespace davud_dsp::plugins::synth
