#pragma once
// The attack-decay-sustain-release envelope of the synth and the sampler:
// a linear attack, exponential decay and release that shrink the distance to
// their goal by 60 dB in the set time, and a sustain that follows its
// setting at once.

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
  // One frame; returns the new level.
  float step(const AdsrSettings& settings);
};

}  // namespace davud_dsp::plugins::synth
