#pragma once
// The phaser: a chain of 2 to 12 first-order all-passes whose common corner
// is swept exponentially around a centre by a sine LFO, with feedback from
// the chain's output to its input and a dry/wet mix.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::modulation {

const PluginInfo& phaser_info();

class Phaser final : public Plugin {
 public:
  static constexpr std::size_t kMaxStages = 12;

  Phaser();

  const PluginInfo& info() const override { return phaser_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

  // The stages the stored parameter selects: 2, 4, 6, 8 or 12.
  std::size_t stage_count() const;

 private:
  // Frames per pass of the block loops (their scratch lives on the stack).
  static constexpr std::size_t kChunk = 256;

  void update_targets();
  void process_chunk(Channels channels, std::size_t offset, std::size_t count);
  template <std::size_t kLanes>
  void run_channels(Channels channels, std::size_t first, std::size_t offset, std::size_t count, std::size_t stages, const float* feedback,
                    const float* mix, const float* phase, const float* depth, const float* centre);
  template <std::size_t kLanes, std::size_t kStages>
  static void run_stages(float* const* samples, const std::array<std::array<float, kChunk>, kLanes>& coefficient, std::size_t count,
                         const float* feedback, const float* mix, std::array<std::array<float, kMaxStages>, kLanes>& state,
                         std::array<float, kLanes>& last_out);

  Params params_;
  std::vector<std::array<float, kMaxStages>> allpass_;
  std::vector<float> feedback_sample_;
  std::size_t channels_ = 0;
  float sample_rate_ = kDefaultSampleRate;
  float phase_ = 0.0f;
  Smoother depth_;
  Smoother feedback_;
  Smoother centre_;
  Smoother mix_;
};

// The choice index of a stored value: rounded, 0 unless a positive normal number.
std::size_t choice_index(float value);

}  // namespace davud_dsp::plugins::modulation
