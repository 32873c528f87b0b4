#pragma once
// The attack-decay-sustain-release envelope of the synth and the sampler:
// a linear attack, exponential decay and release that shrink the distance to
// their goal by 60 dB in the set time, and a sustain that follows its
// setting at once.

#include <cmath>
#include <cstdint>

namespace davud_dsp::plugins::synth {

enum class AdsrStage : std::uint8_t { Idle, Attack, Decay, Sustain, Release };

struct AdsrSettings {
  float attack_step = 1.0f;
  float decay_coefficient = 0.001f;
  float sustain = 0.0f;
  float release_coefficient = 0.001f;

  // Times in milliseconds, sustain in percent, at a sample rate.
  static AdsrSettings from(float attack_ms, float decay_ms, float sustain_percent, float release_ms, float sample_rate);
};

struct Adsr {
  float level = 0.0f;
  AdsrStage stage = AdsrStage::Idle;

  // A note starts from the current level (a restarted voice rises from where it is).
  void start() { stage = AdsrStage::Attack; }
  void release() {
    if (stage != AdsrStage::Idle) stage = AdsrStage::Release;
  }
  bool idle() const { return stage == AdsrStage::Idle; }
  // One frame; returns the new level. Inline (below): the instruments take
  // it for every voice and frame.
  float step(const AdsrSettings& settings);
};

inline float Adsr::step(const AdsrSettings& settings) {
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
