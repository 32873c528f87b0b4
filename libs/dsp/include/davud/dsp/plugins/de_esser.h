#pragma once
// The built-in de-esser: a high-passed detector drives a high shelf whose
// cut equals how far the sibilance level exceeds the threshold, limited by
// the range. The shelf follows the detector every 16 frames at most, and only
// when the cut moved by more than 0.05 dB or fell back to exactly 0. The
// listen switch outputs the detector signal instead.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"

namespace davud_dsp::plugins::dynamics {

const PluginInfo& de_esser_info();

// The shelf for a cut of `reduction_db`: the identity below 0.01 dB.
Coeffs de_esser_shelf(float reduction_db, float freq, float sample_rate);

class DeEsser final : public Plugin {
 public:
  DeEsser();

  const PluginInfo& info() const override { return de_esser_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  float gain_reduction_db() const override { return block_reduction_; }

  // The cut the shelf was last designed for, in dB.
  float shelf_reduction_db() const { return shelf_reduction_; }

 private:
  void update();
  void design_shelf();

  Params params_;
  std::vector<Biquad> detectors_;
  std::vector<Biquad> shelves_;
  float sample_rate_ = kDefaultSampleRate;
  float envelope_ = 0.0f;
  float attack_ = 0.0f;
  float release_ = 0.0f;
  float shelf_reduction_ = 0.0f;
  float block_reduction_ = 0.0f;
};

}  // namespace davud_dsp::plugins::dynamics
