#pragma once
// The two gain stages of the utility family: "gain" (a plain level change
// down to silence) and "trim" (a level change with a polarity switch that
// glides through zero instead of clicking). Both run the shared apply_gain.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& gain_info();
const PluginInfo& trim_info();

// Multiplies the first min(channels, limit) channels by the smoother's value,
// stepping it per frame while it glides (with no channel it only advances).
// Once settled it is a constant multiply, and nothing at all at exactly 1.
void apply_gain(Channels channels, std::size_t limit, std::size_t frames, Smoother& smoother);

class Gain final : public Plugin {
 public:
  Gain();

  const PluginInfo& info() const override { return gain_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override { smoother_.jump(); }
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override { apply_gain(channels, channels_, frames, smoother_); }

 private:
  void update();

  Params params_;
  std::size_t channels_ = 0;
  Smoother smoother_{1.0f, 1.0f, 0.0f};
};

class Trim final : public Plugin {
 public:
  Trim();

  const PluginInfo& info() const override { return trim_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override { smoother_.jump(); }
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override { apply_gain(channels, channels_, frames, smoother_); }

 private:
  void update();

  Params params_;
  std::size_t channels_ = 0;
  Smoother smoother_{1.0f, 1.0f, 0.0f};
};

}  // namespace davud_dsp::plugins::utility
