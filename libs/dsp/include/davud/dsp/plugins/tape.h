#pragma once
// The tape machine: per channel, drive, record pre-emphasis, an asymmetric
// soft saturator, playback de-emphasis, a DC blocker, a head bump with a dip
// above it, a speed-dependent high roll-off and an optional slow wow made by
// a modulated delay; the drive is partly taken back at the output, then a
// dry/wet mix and an output gain follow. No hiss.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::tape {

const PluginInfo& tape_machine_info();

struct Channel {
  static constexpr std::size_t kWowLength = 512;

  std::array<float, kWowLength> wow{};
  std::size_t wow_position = 0;
  Biquad pre_emphasis;
  Biquad de_emphasis;
  Biquad head_bump;
  Biquad bump_dip;
  Biquad roll_off;
  // The DC blocker after the saturation, as DcBlocker keeps it.
  float dc_x1 = 0.0f;
  float dc_y1 = 0.0f;
};

class TapeMachine final : public Plugin {
 public:
  TapeMachine();

  const PluginInfo& info() const override { return tape_machine_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t latency() const override { return wow_depth_ > 0.0f ? 2 : 0; }

  // The current roll-off corner in Hz.
  float roll_off_hz() const { return roll_off_hz_; }

 private:
  void update();
  void process_chunk(Channels channels, std::size_t offset, std::size_t count);
  void run_channels(Channels channels, std::size_t first, std::size_t used, std::size_t offset, std::size_t count, const float* drive,
                    const float* mix, const float* output, const std::size_t* whole, const float* fraction);

  Params params_;
  std::vector<Channel> channels_;
  float sample_rate_ = kDefaultSampleRate;
  Smoother drive_{1.0f, 1.0f, 0.0f};
  Smoother mix_{1.0f, 1.0f, 0.0f};
  Smoother output_{1.0f, 1.0f, 0.0f};
  float bias_ = 0.08f;
  float wow_depth_ = 0.0f;
  float wow_phase_ = 0.0f;
  float roll_off_hz_ = 17000.0f;
  float dc_coefficient_ = 0.0f;
};

}  // namespace davud_dsp::plugins::tape
