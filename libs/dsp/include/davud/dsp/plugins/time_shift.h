#pragma once
// "time_shift": delays every channel by whole samples (a samples term plus
// a milliseconds term), up to 10000 samples and one second. A change of
// delay crossfades from the old to the new tap over 256 frames. The delay is
// the effect itself, so it is reported as tail, never as latency.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& time_shift_info();

class TimeShift final : public Plugin {
 public:
  static constexpr std::size_t kCrossfadeFrames = 256;

  TimeShift();

  const PluginInfo& info() const override { return time_shift_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override { return target_; }

 private:
  std::size_t delay() const;

  Params params_;
  std::vector<DelayLine> lines_;
  std::size_t current_ = 0;
  std::size_t target_ = 0;
  std::size_t crossfade_ = 0;
  float sample_rate_ = kDefaultSampleRate;
};

}  // namespace davud_dsp::plugins::utility
