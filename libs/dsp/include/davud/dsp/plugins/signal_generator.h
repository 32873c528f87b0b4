#pragma once
// "signal_generator": replaces its input with a test signal (sine, square,
// saw, triangle, white or pink noise) at a set frequency and level; level
// and frequency glide over about 20 ms.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/osc.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& signal_generator_info();

class SignalGenerator final : public Plugin {
 public:
  SignalGenerator();

  const PluginInfo& info() const override { return signal_generator_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  void update();

  Params params_;
  std::size_t channels_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  Osc osc_;
  Smoother level_{0.1f, 0.1f, 0.0f};
  Smoother freq_{1000.0f, 1000.0f, 0.0f};
};

}  // namespace davud_dsp::plugins::utility
