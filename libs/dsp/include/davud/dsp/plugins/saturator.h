#pragma once
// Three distortions built on a per-sample transfer function: the saturator
// (normalised tanh with drive, asymmetry, a DC blocker for the offset the
// asymmetry makes, a one-pole tone low-pass, mix and output), the lo-fi
// crusher (sample-and-hold rate reduction, rounding to 2^(1 - bits), optional
// noise before the rounding, mix) and the rectifier (half or full wave, a DC
// blocker, mix and output).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::harmonic {

const PluginInfo& saturator_info();
const PluginInfo& lofi_info();
const PluginInfo& rectifier_info();

class Saturator final : public Plugin {
 public:
  Saturator();

  const PluginInfo& info() const override { return saturator_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  void update();

  Params params_;
  std::vector<DcBlocker> blockers_;
  std::vector<float> tone_;
  float sample_rate_ = kDefaultSampleRate;
  Smoother drive_{1.0f, 1.0f, 0.0f};
  Smoother bias_;
  Smoother mix_{1.0f, 1.0f, 0.0f};
  Smoother output_{1.0f, 1.0f, 0.0f};
  float tone_coefficient_ = 0.0f;
};

class LoFi final : public Plugin {
 public:
  LoFi();

  const PluginInfo& info() const override { return lofi_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  void update_targets();

  Params params_;
  std::vector<float> held_;
  float sample_rate_ = kDefaultSampleRate;
  float decimation_phase_ = 1.0f;
  std::uint32_t random_ = 77;
  Smoother mix_{1.0f, 1.0f, 0.0f};
  Smoother noise_;
};

class Rectifier final : public Plugin {
 public:
  Rectifier();

  const PluginInfo& info() const override { return rectifier_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  void update_targets();

  Params params_;
  std::vector<DcBlocker> blockers_;
  float sample_rate_ = kDefaultSampleRate;
  Smoother mix_{1.0f, 1.0f, 0.0f};
  Smoother output_{1.0f, 1.0f, 0.0f};
};

}  // namespace davud_dsp::plugins::harmonic
