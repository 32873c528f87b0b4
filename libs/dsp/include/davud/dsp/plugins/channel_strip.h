#pragma once
// The built-in channel strip: input gain, expander gate, compressor,
// seven-band equaliser and output gain, in that fixed order. The three middle
// stages can be switched off; a stage that is off is not advanced. The strip
// owns whole instances of the three processors and forwards its own
// parameters to theirs through a fixed table.

#include <cstddef>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/eq.h"
#include "davud/dsp/plugins/expander_gate.h"

namespace davud_dsp::plugins::strip {

const PluginInfo& channel_strip_info();

class ChannelStrip final : public Plugin {
 public:
  ChannelStrip();

  const PluginInfo& info() const override { return channel_strip_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  float gain_reduction_db() const override;

  // Sends the strip parameter at `position` to its inner processor; nothing
  // for the parameters the strip handles itself.
  void forward(std::size_t position);

  const dynamics::ExpanderGate& gate() const { return gate_; }
  const dynamics::Compressor& compressor() const { return compressor_; }
  const eq::Eq7& equaliser() const { return eq_; }

 private:
  void update_gains();

  Params params_;
  dynamics::ExpanderGate gate_;
  dynamics::Compressor compressor_;
  eq::Eq7 eq_;
  std::size_t channels_ = 0;
  Smoother input_gain_{1.0f, 1.0f, 0.0f};
  Smoother output_gain_{1.0f, 1.0f, 0.0f};
};

}  // namespace davud_dsp::plugins::strip
