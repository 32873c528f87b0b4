#pragma once
// The built-in expander gate: a downward expander that turns into a gate at
// high ratios. Below the threshold the signal is turned down by (ratio - 1)
// dB per dB, at most by the range. A peak-hold detector, a hold time that
// delays closing, and an optional key input; one gain for all channels. The
// channel strip drives a whole ExpanderGate through run.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::dynamics {

const PluginInfo& expander_gate_info();

// The static reduction in dB (0 or positive) at a detector level in dB.
float expander_curve(float level_db, float threshold_db, float ratio, float range_db);

class ExpanderGate final : public Plugin {
 public:
  // At the defaults, no channels prepared, coefficients for 48000 Hz.
  ExpanderGate();

  const PluginInfo& info() const override { return expander_gate_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override { run(channels, std::nullopt, frames); }
  bool takes_key() const override { return true; }
  void process_keyed(Channels channels, KeyChannels key, std::size_t frames) override { run(channels, key, frames); }
  float gain_reduction_db() const override { return block_reduction_; }

  // One block; the detector reads the key when one is given.
  void run(Channels channels, std::optional<KeyChannels> key, std::size_t frames);

  std::size_t hold_length() const { return hold_length_; }
  float envelope_db() const { return envelope_; }

 private:
  void update();

  Params params_;
  std::size_t channels_ = 0;
  std::size_t hold_length_ = 2400;
  std::size_t hold_counter_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  float peak_ = 0.0f;
  float peak_decay_ = 0.99584198f;
  float envelope_ = 0.0f;
  float attack_ = 0.9591895f;
  float release_ = 0.9997917f;
  float block_reduction_ = 0.0f;
};

}  // namespace davud_dsp::plugins::dynamics
