#pragma once
// "dc_offset_removal": one DC blocker per channel at a cutoff of 1 to 40 Hz.
// Non-finite input reads as 0.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& dc_removal_info();

class DcRemoval final : public Plugin {
 public:
  DcRemoval();

  const PluginInfo& info() const override { return dc_removal_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  Params params_;
  std::vector<DcBlocker> blockers_;
  float sample_rate_ = kDefaultSampleRate;
};

}  // namespace davud_dsp::plugins::utility
