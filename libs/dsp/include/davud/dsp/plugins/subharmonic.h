#pragma once
// The subharmonic synthesizer: adds bass an octave below what the input plays
// in a chosen low range. Two band-passes at the range's edges isolate the
// input there; each drives a flip-flop octave divider (a zero-crossing
// detector with hysteresis against the band's peak envelope) whose product
// with the band halves its frequency, and a resonant low-pass smooths it. The
// two sub bands and a low-passed direct copy are mixed, shaped by a character,
// band-limited and mixed with the dry input. No pitch estimation.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::harmonic {

const PluginInfo& subharmonic_info();

struct Divider {
  float polarity = 1.0f;
  float envelope = 0.0f;
  bool armed = false;

  // Flips the polarity once per cycle of v, at its rising crossing of +10 %
  // of the peak envelope.
  float step(float v, float decay);
};

struct SubChannel {
  Biquad lower_band;
  Biquad lower_sub;
  Divider lower;
  Biquad upper_band;
  Biquad upper_sub;
  Divider upper;
  Biquad direct;
  Biquad high_pass;
  Biquad low_pass;
  DcBlocker shaper_blocker;
};

class SubHarmonic final : public Plugin {
 public:
  SubHarmonic();

  const PluginInfo& info() const override { return subharmonic_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;

 private:
  void update();

  Params params_;
  std::vector<SubChannel> channels_;
  float sample_rate_ = kDefaultSampleRate;
  Smoother input_;
  Smoother lower_;
  Smoother upper_;
  Smoother direct_;
  Smoother drive_;
  Smoother dry_;
  Smoother wet_;
  Smoother output_;
  float decay_ = 0.0f;
};

}  // namespace davud_dsp::plugins::harmonic
