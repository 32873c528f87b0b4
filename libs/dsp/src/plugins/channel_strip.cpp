/*
 * Runs a signal through input gain, gate, compressor, equaliser and output gain, in that order.
 * The strip keeps one flat parameter list: set_param stores a value there, forward hands it to the
 * child processor that uses it, and update_gains refreshes the targets of the two gain smoothers.
 * process reads the stage switches and works on the caller's buffers in place. prepare must come
 * before process, since it readies the children, sets the channel count and gives the smoothers
 * their glide.
 */
#include "davud/dsp/plugins/channel_strip.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace davud_dsp::plugins::strip {

namespace {

// These positions index params_ and must follow the order of the table in channel_strip_info.
// kStripParamCount stays last so that it equals the number of entries.
enum StripParam : std::size_t {
  kInputGain,
  kGateOn,
  kGateThreshold,
  kGateRange,
  kGateRelease,
  kCompOn,
  kCompThreshold,
  kCompRatio,
  kCompAttack,
  kCompRelease,
  kCompMakeup,
  kEqOn,
  kHpfOn,
  kHpfFreq,
  kLowGain,
  kLowFreq,
  kMidGain,
  kMidFreq,
  kMidQ,
  kHighGain,
  kHighFreq,
  kOutputGain,
  kStripParamCount,
};

enum class Target { Gate, Compressor, Equaliser };

// Ties a strip parameter to the child that uses it and to the name that child knows it by, which
// may differ: low_gain here is low_shelf_gain in the equaliser.
struct Route {
  StripParam position;
  Target target;
  std::string_view id;
};

// The five positions without a route are the two gains and the three stage switches, which the
// strip reads itself. A new parameter meant for a child needs an entry here, or its value stays in
// params_ without reaching the child.
constexpr std::array<Route, 17> kRoutes{{
    {kGateThreshold, Target::Gate, "threshold"},
    {kGateRange, Target::Gate, "range"},
    {kGateRelease, Target::Gate, "release"},
    {kCompThreshold, Target::Compressor, "threshold"},
    {kCompRatio, Target::Compressor, "ratio"},
    {kCompAttack, Target::Compressor, "attack"},
    {kCompRelease, Target::Compressor, "release"},
    {kCompMakeup, Target::Compressor, "makeup"},
    {kHpfOn, Target::Equaliser, "hpf_on"},
    {kHpfFreq, Target::Equaliser, "hpf_freq"},
    {kLowGain, Target::Equaliser, "low_shelf_gain"},
    {kLowFreq, Target::Equaliser, "low_shelf_freq"},
    {kMidGain, Target::Equaliser, "mid_gain"},
    {kMidFreq, Target::Equaliser, "mid_freq"},
    {kMidQ, Target::Equaliser, "mid_q"},
    {kHighGain, Target::Equaliser, "high_shelf_gain"},
    {kHighFreq, Target::Equaliser, "high_shelf_freq"},
}};

constexpr float kStripFloorDb = -144.0f;
constexpr float kStripGlideMs = 20.0f;

// Per-frame gain with a per-sample glide; with no channel it only advances.
void apply_strip_gain(Channels channels, std::size_t n, std::size_t frames, Smoother& gain) {
  if (!gain.gliding()) {
    // A settled glide steps to the value it holds: one gain, channel by channel.
    const float g = gain.current;
    for (std::size_t j = 0; j < n; ++j) {
      float* samples = channels[j].data();
      for (std::size_t i = 0; i < frames; ++i) samples[i] *= g;
    }
    return;
  }
  // While gliding, the gain steps once per frame, outside the channel loop, so that all channels
  // of a frame get the same factor and the glide time does not depend on the channel count.
  for (std::size_t i = 0; i < frames; ++i) {
    const float g = gain.step();
    for (std::size_t j = 0; j < n; ++j) channels[j][i] *= g;
  }
}

}  // namespace

const PluginInfo& channel_strip_info() {
  static const PluginInfo info{"channel_strip",
                               "Desk Strip",
                               "Desk",
                               {
                                   {"input_gain", "Input", -24, 24, 0, Unit::Db, Taper::Linear, {}},
                                   {"gate_on", "Gate", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                                   {"gate_threshold", "Gate Thresh", -80, 0, -50, Unit::Db, Taper::Linear, {}},
                                   {"gate_range", "Gate Range", 0, 80, 40, Unit::Db, Taper::Linear, {}},
                                   {"gate_release", "Gate Release", 1, 4000, 150, Unit::Ms, Taper::Log, {}},
                                   {"comp_on", "Comp", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                                   {"comp_threshold", "Comp Thresh", -60, 0, -18, Unit::Db, Taper::Linear, {}},
                                   {"comp_ratio", "Comp Ratio", 1, 100, 3, Unit::Ratio, Taper::Log, {}},
                                   {"comp_attack", "Comp Attack", 0.01f, 300, 10, Unit::Ms, Taper::Log, {}},
                                   {"comp_release", "Comp Release", 5, 3000, 120, Unit::Ms, Taper::Log, {}},
                                   {"comp_makeup", "Comp Makeup", 0, 40, 0, Unit::Db, Taper::Linear, {}},
                                   {"eq_on", "EQ", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
                                   {"hpf_on", "HPF", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                                   {"hpf_freq", "HPF Freq", 10, 2000, 80, Unit::Hz, Taper::Log, {}},
                                   {"low_gain", "Low Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
                                   {"low_freq", "Low Freq", 20, 1000, 100, Unit::Hz, Taper::Log, {}},
                                   {"mid_gain", "Mid Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
                                   {"mid_freq", "Mid Freq", 100, 8000, 1000, Unit::Hz, Taper::Log, {}},
                                   {"mid_q", "Mid Q", 0.1f, 10, 1, Unit::None, Taper::Log, {}},
                                   {"high_gain", "High Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
                                   {"high_freq", "High Freq", 1000, 20000, 8000, Unit::Hz, Taper::Log, {}},
                                   {"output_gain", "Output", -24, 24, 0, Unit::Db, Taper::Linear, {}},
                               },
                               Category::Dynamics,
                               false};
  return info;
}

// The knee is fixed at 6 because the strip has no parameter for it. Forwarding every route then
// makes the children start from this strip's defaults instead of their own.
ChannelStrip::ChannelStrip() : params_(channel_strip_info().params) {
  compressor_.set_param("knee", 6.0f);
  for (const Route& route : kRoutes) forward(route.position);
  update_gains();
}

// Sends the stored value, not the caller's argument, so the child and params_ agree. A position
// without a route falls through the loop and changes nothing.
void ChannelStrip::forward(std::size_t position) {
  for (const Route& route : kRoutes) {
    if (route.position != position) continue;
    const float value = params_.value_at(position);
    switch (route.target) {
      case Target::Gate:
        gate_.set_param(route.id, value);
        break;
      case Target::Compressor:
        compressor_.set_param(route.id, value);  // Params::set, then update
        break;
      case Target::Equaliser:
        eq_.set_param(route.id, value);  // Params::set, then the equaliser's update
        break;
    }
    return;
  }
}

void ChannelStrip::update_gains() {
  // -6 dB gives about 0.501, and the floor gives true silence. NaN passes through both comparisons
  // and comes out as NaN, which the finite checks below reject, leaving the earlier target in
  // place.
  const auto linear = [](float db) { return db <= kStripFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, std::min(db, 200.0f) / 20.0)); };
  const float in = linear(params_.value_at(kInputGain));
  if (std::isfinite(in)) input_gain_.target = in;
  const float out = linear(params_.value_at(kOutputGain));
  if (std::isfinite(out)) output_gain_.target = out;
}

void ChannelStrip::prepare(float sample_rate, std::size_t max_block, std::size_t channels) {
  channels_ = sane_channels(channels);
  const float rate = sanitize_rate(sample_rate);
  gate_.prepare(rate, max_block, channels);
  compressor_.prepare(rate, max_block, channels);
  eq_.prepare(rate, max_block, channels);
  // The glide length in samples: 20 ms at 48 kHz is 960.
  const float coefficient = one_pole_samples(static_cast<double>(kStripGlideMs) * rate / 1000.0);
  input_gain_.coefficient = coefficient;
  output_gain_.coefficient = coefficient;
  // Comes last so that the gains jump to their targets and the first block does not fade in from
  // an older value.
  reset();
}

// Clears the children's running state and ends any glide; the parameter values stay.
void ChannelStrip::reset() {
  gate_.reset();
  compressor_.reset();
  eq_.reset();
  input_gain_.jump();
  output_gain_.jump();
}

bool ChannelStrip::set_param(std::string_view id, float value) {
  // A refused value returns before any child or gain target is touched.
  const auto position = params_.set_indexed(id, value);
  if (!position) return false;
  forward(*position);
  // Runs for every parameter, as recomputing an unchanged gain sets the same target again.
  update_gains();
  return true;
}

// Reductions in decibels add where the gains multiply: 6 dB from the gate and 4 dB from the
// compressor make 10. A stage that is off is left out, because process does not run it and its
// reading would not follow the signal.
float ChannelStrip::gain_reduction_db() const {
  float total = 0.0f;
  if (params_.value_at(kGateOn) >= 0.5f) total += gate_.gain_reduction_db();
  if (params_.value_at(kCompOn) >= 0.5f) total += compressor_.gain_reduction_db();
  return total;
}

void ChannelStrip::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  // Channels beyond the prepared count are cut off here and pass through untouched.
  const Channels mine = channels.first(n);
  apply_strip_gain(mine, n, frames, input_gain_);
  // Each switch is read once per block, so a change takes effect at a block boundary. A stage that
  // is off is not run at all, and its internal state stands still until it is switched on again.
  if (params_.value_at(kGateOn) >= 0.5f) gate_.run(mine, std::nullopt, frames);
  if (params_.value_at(kCompOn) >= 0.5f) compressor_.run(mine, std::nullopt, frames);
  if (params_.value_at(kEqOn) >= 0.5f) eq_.process(mine, frames);
  if (frames > 0) apply_strip_gain(mine, n, frames, output_gain_);
}

// Fails the build when an entry is added or removed without a look at the table and the routes. It
// does not check their order, which has to be kept by hand.
static_assert(kStripParamCount == 22);

}  // namespace davud_dsp::plugins::strip
