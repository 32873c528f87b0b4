#pragma once
// "dither": requantises float audio to the step of a 16-, 20- or 24-bit
// word with triangular (TPDF) dither of +-1 step and optional first-order
// noise shaping (the error fed back one sample later, which tilts the error
// spectrum by (1 - z^-1) towards high frequencies). The result stays float
// on that integer grid. Exact digital silence stays silent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::utility {

const PluginInfo& dither_info();

// The word length of a "bits" choice value: 16, 20 or 24 (16 past the end).
int dither_word_length(float bits);

class Dither final : public Plugin {
 public:
  static constexpr std::uint32_t kSeed = 53630u;

  Dither();

  const PluginInfo& info() const override { return dither_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override { return params_.set(id, value); }
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;

 private:
  float uniform();

  Params params_;
  std::vector<float> error_;
  std::uint32_t random_ = kSeed;
};

}  // namespace davud_dsp::plugins::utility
