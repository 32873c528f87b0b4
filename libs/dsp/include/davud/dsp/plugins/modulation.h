#pragma once
// Modulated delays: every channel runs through its own delay line read at a
// time swept by a sine LFO, with 4-point cubic interpolation, feedback and a
// dry/wet mix. ModDelay is the long echo with a low-pass inside its feedback
// loop; ModFx is the short chorus or flanger, its kind fixed at construction.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::modulation {

const PluginInfo& mod_delay_info();
const PluginInfo& chorus_info();
const PluginInfo& flanger_info();

// Catmull-Rom read of a line at a fractional delay d (limited to
// [2, max(length - 4, 2)]) from the line's current write position: exactly d
// samples when read before the current sample is written, d - 1 after.
float cubic_read(const DelayLine& line, float d);

class ModDelay final : public Plugin {
 public:
  ModDelay();

  const PluginInfo& info() const override { return mod_delay_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

 private:
  void update_targets();

  Params params_;
  std::vector<DelayLine> lines_;
  std::vector<float> lowpass_;
  float sample_rate_ = kDefaultSampleRate;
  float phase_ = 0.0f;
  Smoother time_ms_;
  Smoother feedback_;
  Smoother mix_;
  Smoother depth_ms_;
  float lowpass_coefficient_ = 0.0f;
};

class ModFx final : public Plugin {
 public:
  enum class Kind { Chorus, Flanger };

  static ModFx chorus() { return ModFx(Kind::Chorus); }
  static ModFx flanger() { return ModFx(Kind::Flanger); }
  explicit ModFx(Kind kind);

  const PluginInfo& info() const override;
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

  Kind kind() const { return kind_; }

 private:
  void update_targets();

  Params params_;
  std::vector<DelayLine> lines_;
  std::vector<float> last_wet_;
  float sample_rate_ = kDefaultSampleRate;
  float phase_ = 0.0f;
  Smoother delay_ms_;
  Smoother depth_;
  Smoother feedback_;
  Smoother mix_;
  Kind kind_;
};

}  // namespace davud_dsp::plugins::modulation
