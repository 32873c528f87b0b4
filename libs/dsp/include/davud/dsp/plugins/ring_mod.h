#pragma once
// The ring modulator: a sine carrier, itself swept by an LFO, the input's
// envelope or a sample-and-hold value, drives ring modulation, a vibrato
// (delay swung at the carrier rate) or a positive or negative comb resonator
// tuned to the carrier.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::modulation {

const PluginInfo& ring_mod_info();

class RingMod final : public Plugin {
 public:
  RingMod();

  const PluginInfo& info() const override { return ring_mod_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

  float held_value() const { return held_; }

 private:
  void update_targets();

  Params params_;
  std::vector<DelayLine> lines_;
  std::size_t countdown_ = 0;
  std::size_t current_effect_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  float lfo_phase_ = 0.0f;
  std::uint32_t random_ = 0x5EED1234u;
  float carrier_phase_ = 0.0f;
  float envelope_ = 0.0f;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float held_ = 0.0f;
  Smoother frequency_;
  Smoother resonance_;
  Smoother depth_;
  Smoother mix_;
};

}  // namespace davud_dsp::plugins::modulation
