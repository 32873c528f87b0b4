#pragma once
// The built-in maximizer: a look-ahead brick-wall limiter on sample peaks.
// The input is driven up by as much as the threshold lies below 0 dB; a gain
// envelope made of a sliding-window minimum (held for the look-ahead), an
// instant-attack release and a moving average over the same length keeps
// every output sample within the ceiling. The look-ahead is 1.5 ms; the
// latency is one frame less than its length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::dynamics {

const PluginInfo& maximizer_info();

class Maximizer final : public Plugin {
 public:
  Maximizer();

  const PluginInfo& info() const override { return maximizer_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t latency() const override { return length_ - 1; }
  float gain_reduction_db() const override { return block_reduction_; }

  std::size_t lookahead_frames() const { return length_; }

 private:
  struct WindowEntry {
    std::uint64_t frame = 0;
    float gain = 1.0f;
  };

  void update();
  // The smallest gain of the last `length_` frames after entering `gain`.
  float window_minimum(float gain);

  Params params_;
  std::vector<DelayLine> lines_;
  std::vector<WindowEntry> window_;
  std::vector<float> average_;
  std::size_t length_ = 1;
  std::size_t window_head_ = 0;
  std::size_t window_length_ = 0;
  std::uint64_t frame_counter_ = 0;
  std::size_t average_index_ = 0;
  double average_sum_ = 1.0;
  float sample_rate_ = kDefaultSampleRate;
  float release_gain_ = 1.0f;
  float release_ = 0.0f;
  Smoother drive_{1.0f, 1.0f, 0.0f};
  Smoother ceiling_{0.96605088f, 0.96605088f, 0.0f};
  float block_reduction_ = 0.0f;
};

}  // namespace davud_dsp::plugins::dynamics
