#pragma once
// The real-time pitch shifter: two read taps half a 50 ms window apart sweep
// through a per-channel delay line at a rate set by the pitch ratio and are
// cross-faded with sine-squared weights, so each tap is silent when it jumps.
// The dry path reads the same line at the centre of the sweep, and that delay
// is the reported latency.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::pitch {

const PluginInfo& pitch_shifter_info();

class PitchShifter final : public Plugin {
 public:
  PitchShifter();

  const PluginInfo& info() const override { return pitch_shifter_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t latency() const override;

 private:
  void update_targets();

  Params params_;
  std::vector<DelayLine> lines_;
  float sample_rate_ = kDefaultSampleRate;
  float window_ = 2400.0f;
  float phase_ = 0.0f;
  Smoother pitch_;
  Smoother mix_{1.0f, 1.0f, 0.0f};
};

}  // namespace davud_dsp::plugins::pitch
