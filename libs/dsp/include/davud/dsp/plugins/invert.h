#pragma once
// "invert": flips the sign of every sample (0 becomes -0, NaN keeps its
// payload), so applying it twice returns the input bit for bit.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& invert_info();

class Invert final : public Plugin {
 public:
  const PluginInfo& info() const override { return invert_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override {}
  bool set_param(std::string_view /*id*/, float /*value*/) override { return false; }
  std::optional<float> param(std::string_view /*id*/) const override { return std::nullopt; }
  void process(Channels channels, std::size_t frames) override;

 private:
  std::size_t channels_ = 0;
};

}  // namespace davud_dsp::plugins::utility
