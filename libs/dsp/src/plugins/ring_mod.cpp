/*
 * Multiplies the input by a sine carrier, or uses that carrier to sweep a short delay, or tunes a
 * feedback comb to the same modulated frequency. Parameter values become smoothing targets in
 * update_targets(), and process() steps the smoothers once per frame to derive a single modulation
 * value, frequency and carrier shared by the channels. What differs per channel is the delay line,
 * used by both the delay and the comb effects. prepare() sizes these lines, and process() handles
 * no more channels than there are lines.
 */
#include "davud/dsp/plugins/ring_mod.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/plugins/modulation.h"
#include "davud/dsp/plugins/phaser.h"
#include "modulation_detail.h"

namespace davud_dsp::plugins::modulation {

namespace ring_param {
// These values index the parameter list in ring_mod_info(), so both must keep the same order.
enum : std::size_t { kEffect, kFrequency, kResonance, kModSource, kModRate, kModDepth, kMix };
}  // namespace ring_param

namespace {
// A xorshift generator stays at zero forever once its state is zero, so the seed must be nonzero.
constexpr std::uint32_t kSeed = 0x5EED1234u;
}  // namespace

const PluginInfo& ring_mod_info() {
  static const PluginInfo info{"ring_mod",
                               "Halo Ring Mod",
                               "Halo",
                               {
                                   {"effect", "Effect", 0, 3, 0, Unit::Choice, Taper::Linear, {"Ring", "Frequency Mod", "Resonator +", "Resonator -"}},
                                   {"frequency", "Frequency", 20, 5000, 440, Unit::Hz, Taper::Log, {}},
                                   {"resonance", "Resonance", 0, 95, 50, Unit::Percent, Taper::Linear, {}},
                                   {"mod_source", "Mod Source", 0, 2, 0, Unit::Choice, Taper::Linear, {"LFO", "Envelope", "Sample & Hold"}},
                                   {"mod_rate", "Mod Rate", 0.05f, 20, 1, Unit::Hz, Taper::Log, {}},
                                   {"mod_depth", "Mod Depth", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Modulation,
                               false};
  return info;
}

RingMod::RingMod() : params_(ring_mod_info().params) { update_targets(); }

void RingMod::update_targets() {
  detail::set_if_finite(frequency_, params_.value_at(ring_param::kFrequency));
  detail::set_if_finite(resonance_, params_.value_at(ring_param::kResonance) / 100.0f);
  detail::set_if_finite(depth_, params_.value_at(ring_param::kModDepth) / 100.0f);
  detail::set_if_finite(mix_, params_.value_at(ring_param::kMix) / 100.0f);
}

void RingMod::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  lines_.assign(sane_channels(channels), DelayLine{});
  // The longest comb delay comes from the lowest frequency, 20 Hz shifted down two octaves to 5
  // Hz, hence a fifth of a second: 9600 samples at 48 kHz. The 8 spare samples leave room for the
  // neighbours that the cubic read needs.
  const double longest = std::max(sample_rate_ / 5.0, 0.002 * sample_rate_);
  for (DelayLine& line : lines_) line.allocate(static_cast<std::size_t>(std::floor(longest)) + 8);
  attack_ = one_pole_seconds(0.005, sample_rate_);
  release_ = one_pole_seconds(0.1, sample_rate_);
  const float coefficient = one_pole_seconds(0.02, sample_rate_);
  frequency_.coefficient = resonance_.coefficient = depth_.coefficient = mix_.coefficient = coefficient;
  // The targets must be current before reset(), which jumps the smoothers to them so that playback
  // starts without a glide.
  update_targets();
  reset();
}

void RingMod::reset() {
  for (DelayLine& line : lines_) line.clear();
  lfo_phase_ = carrier_phase_ = envelope_ = held_ = 0.0f;
  countdown_ = 0;
  random_ = kSeed;
  current_effect_ = choice_index(params_.value_at(ring_param::kEffect));
  frequency_.jump();
  resonance_.jump();
  depth_.jump();
  mix_.jump();
}

bool RingMod::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

std::size_t RingMod::tail_samples() const {
  switch (choice_index(params_.value_at(ring_param::kEffect))) {
    case 1: return detail::to_count(std::floor(0.002 * sample_rate_));
    case 2:
    case 3: {
      const double r = detail::repeats(params_.value_at(ring_param::kResonance));
      // Full depth lowers the pitch by two octaves at most, so 440 Hz becomes 110 Hz. The lowest
      // pitch has the longest period and therefore the longest ringing.
      const double lowest = params_.value_at(ring_param::kFrequency) * std::exp2(-2.0 * params_.value_at(ring_param::kModDepth) / 100.0);
      return detail::to_count(r * sample_rate_ / std::max(lowest, 1.0));
    }
    default: return 0;
  }
}

void RingMod::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  const std::size_t effect = choice_index(params_.value_at(ring_param::kEffect));
  if (effect != current_effect_) {
    // The delay effect stores plain input and the comb stores its feedback signal in the same
    // lines, so old content would leak into the new effect.
    for (DelayLine& line : lines_) line.clear();
    current_effect_ = effect;
  }
  const std::size_t source = choice_index(params_.value_at(ring_param::kModSource));
  const float rate = params_.value_at(ring_param::kModRate);
  const double hold = std::floor(sample_rate_ / std::max(rate, 0.05f));
  const std::size_t hold_length = std::isfinite(hold) && hold >= 1.0 ? static_cast<std::size_t>(hold) : 1;
  float q = 0.001f * sample_rate_;
  if (!(std::isfinite(q) && q > 0.0f)) q = 0.0f;
  const float inc = detail::lfo_increment(rate, sample_rate_);
  const float top = 0.45f * sample_rate_;

  for (std::size_t i = 0; i < frames; ++i) {
    float peak = 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      const float magnitude = std::fabs(channels[j][i]);
      if (std::isfinite(magnitude)) peak = std::max(peak, magnitude);
    }
    // One-pole follower on the loudest channel: a rising peak uses the 5 ms attack coefficient and
    // a falling one the 100 ms release coefficient. It runs for every source, so switching to the
    // envelope finds it up to date.
    envelope_ = flush(peak + (envelope_ - peak) * (peak > envelope_ ? attack_ : release_));
    lfo_phase_ = detail::advance_phase(lfo_phase_, inc);
    const float lfo = std::sin(detail::kTwoPi * lfo_phase_);
    float m = lfo;
    if (source == 2) {
      if (countdown_ == 0) {
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        // The top 24 bits scale to a value from -1 up to just below 1, which is then held for
        // hold_length frames.
        held_ = static_cast<float>(random_ >> 8) * 0x1p-23f - 1.0f;
        countdown_ = hold_length;
      }
      --countdown_;
      m = held_;
    } else if (source == 1) {
      m = std::min(envelope_, 1.0f);
    }
    const float frequency = frequency_.step();
    const float resonance = resonance_.step();
    const float depth = depth_.step();
    const float mix = mix_.step();
    // Modulation works in octaves: with depth 1, m = 1 gives four times the frequency and m = -1 a
    // quarter of it.
    float fc = frequency * std::exp2(2.0f * depth * m);
    fc = std::isfinite(fc) ? std::min(std::max(fc, 1.0f), top) : 1.0f;
    carrier_phase_ = detail::advance_phase(carrier_phase_, fc / sample_rate_);
    const float c = std::sin(detail::kTwoPi * carrier_phase_);

    for (std::size_t j = 0; j < n; ++j) {
      float x = channels[j][i];
      if (!std::isfinite(x)) x = 0.0f;
      float y = 0.0f;
      if (effect == 1) {
        DelayLine& line = lines_[j];
        line.write(x);
        // q is one millisecond in samples, so at 48 kHz the delay swings between 2 and 98 samples
        // as the carrier moves from -1 to 1.
        float d = 2.0f + (c + 1.0f) * q;
        d = std::isfinite(d) ? std::max(d, 2.0f) : 2.0f;
        y = cubic_read(line, d);
      } else if (effect == 2 || effect == 3) {
        const float g = effect == 2 ? resonance : -resonance;
        float d = sample_rate_ / fc;
        d = std::isfinite(d) ? std::max(d, 2.0f) : 2.0f;
        DelayLine& line = lines_[j];
        const float v = flush(g * cubic_read(line, d) + x);
        line.write(v);
        // Feedback raises the comb's peaks by 1 / (1 - resonance), and this factor brings them
        // back to unity: at resonance 0.5 a gain of 2 is halved.
        y = (1.0f - resonance) * v;
      } else {
        y = c * x;
      }
      channels[j][i] = y * mix + x * (1.0f - mix);
    }
  }
}

}  // namespace davud_dsp::plugins::modulation
