/*
 * Holds three distortion effects: a biased tanh saturator, a bit and sample-rate reducer with
 * noise, and a half- or full-wave rectifier. In all three, set_param() refreshes the targets of
 * smoothers that process() steps once per frame, outside the channel loop, so the channels get
 * equal gains. prepare() allocates the per-channel state, refreshes the targets and then calls
 * reset(), which jumps the smoothers to them. process() replaces non-finite input with zero before
 * it can reach filter state or held samples.
 */
#include "davud/dsp/plugins/saturator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::plugins::harmonic {

namespace {

// Each of these enums indexes the parameter list of its own effect and must follow that list's
// order.
enum SaturatorParam : std::size_t { kDrive, kBias, kTone, kSatMix, kSatOutput };
enum LoFiParam : std::size_t { kBits, kRate, kNoise, kLoFiMix };
enum RectifierParam : std::size_t { kMode, kRectMix, kRectOutput };

constexpr float kBlockerHz = 10.0f;

float db_gain(float db) {
  // At -144 dB and below, the gain is exactly 0 instead of a tiny remainder.
  if (std::isnan(db) || db <= -144.0f) return 0.0f;
  // The cap of 200 dB limits the gain to 10^10, well within float range. For comparison, 6 dB
  // gives about 1.995.
  return static_cast<float>(std::pow(10.0, std::min(db, 200.0f) / 20.0));
}

void retarget(Smoother& smoother, float target) {
  // A non-finite value is dropped and the previous target stays, since a NaN in a smoother would
  // persist through its feedback.
  if (std::isfinite(target)) smoother.target = target;
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

const PluginInfo& saturator_info() {
  static const PluginInfo info{"saturator",
                               "Warm Saturator",
                               "Warm",
                               {
                                   {"drive", "Drive", 0, 36, 6, Unit::Db, Taper::Linear, {}},
                                   {"bias", "Asymmetry", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
                                   {"tone", "Tone", 1000, 20000, 20000, Unit::Hz, Taper::Log, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                                   {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
                               },
                               Category::Harmonic,
                               false};
  return info;
}

const PluginInfo& lofi_info() {
  static const PluginInfo info{"lofi",
                               "Grit Crusher",
                               "Grit",
                               {
                                   {"bits", "Bit Depth", 1, 24, 8, Unit::None, Taper::Linear, {}},
                                   {"sample_rate", "Sample Rate", 500, 48000, 11025, Unit::Hz, Taper::Log, {}},
                                   {"noise", "Noise", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Harmonic,
                               false};
  return info;
}

const PluginInfo& rectifier_info() {
  static const PluginInfo info{"rectifier",
                               "Edge Rectifier",
                               "Edge",
                               {
                                   {"mode", "Mode", 0, 1, 1, Unit::Choice, Taper::Linear, {"Half Wave", "Full Wave"}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                                   {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
                               },
                               Category::Harmonic,
                               false};
  return info;
}

// ---- Saturator ----

Saturator::Saturator() : params_(saturator_info().params) { update(); }

void Saturator::update() {
  retarget(drive_, db_gain(params_.value_at(kDrive)));
  // The percentage maps to an offset of 0 to 0.5 at the input of the tanh curve.
  retarget(bias_, params_.value_at(kBias) / 100.0f * 0.5f);
  retarget(mix_, params_.value_at(kSatMix) / 100.0f);
  retarget(output_, db_gain(params_.value_at(kSatOutput)));
  const float tone = params_.value_at(kTone);
  // A coefficient of 0 marks the filter as bypassed, so the top of the range leaves the sound
  // untouched. Lower settings use a one-pole low-pass: 1000 Hz at 48 kHz gives about 0.877. The
  // result depends on sample_rate_, so prepare() sets the rate before calling update().
  tone_coefficient_ = tone >= 19999.0f ? 0.0f : static_cast<float>(std::exp(-2.0 * std::numbers::pi * tone / sample_rate_));
}

void Saturator::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const std::size_t n = sane_channels(channels);
  blockers_.assign(n, DcBlocker(kBlockerHz, sample_rate_));
  tone_.assign(n, 0.0f);
  drive_.coefficient = bias_.coefficient = mix_.coefficient = output_.coefficient = one_pole_seconds(0.02, sample_rate_);
  update();
  reset();
}

void Saturator::reset() {
  for (DcBlocker& blocker : blockers_) blocker.reset();
  std::fill(tone_.begin(), tone_.end(), 0.0f);
  drive_.jump();
  bias_.jump();
  mix_.jump();
  output_.jump();
}

bool Saturator::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void Saturator::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), blockers_.size());
  frames = frames_in(channels, n, frames);
  const float c = tone_coefficient_;
  for (std::size_t i = 0; i < frames; ++i) {
    const float g = drive_.step();
    const float b = bias_.step();
    const float m = mix_.step();
    const float o = output_.step();
    // Subtracting the curve's value at zero input makes silence map to silence despite the bias.
    const float e = std::tanh(b);
    // Scales the curve so that an input of 1 comes out as 1. With g = 2 and b = 0.5, e is about
    // 0.462 and k about 1.907. The floor of 0.001 rules out a division by zero and limits k to
    // 1000.
    const float k = 1.0f / std::max(std::tanh(g + b) - e, 0.001f);
    for (std::size_t j = 0; j < n; ++j) {
      const float x = finite_or_zero(channels[j][i]);
      float y = (std::tanh(g * x + b) - e) * k;
      // A bias bends the two half-waves differently, which creates a constant offset. Without it
      // the curve is symmetric and adds none, so the blocker is skipped.
      if (b > 0.0f) y = blockers_[j].process(y);
      if (c > 0.0f) {
        // Larger coefficients keep more of the previous output and so darken the sound.
        tone_[j] = flush(y + c * (tone_[j] - y));
        y = tone_[j];
      }
      // The output gain covers the dry share too, so it works as an overall level at every mix
      // setting.
      channels[j][i] = (y * m + x * (1.0f - m)) * o;
    }
  }
}

// ---- LoFi ----

LoFi::LoFi() : params_(lofi_info().params) { update_targets(); }

void LoFi::update_targets() {
  retarget(mix_, params_.value_at(kLoFiMix) / 100.0f);
  const float noise = params_.value_at(kNoise) / 100.0f;
  // Squaring gives finer control at low settings: 50% yields an amplitude of 0.025 and 100% yields
  // 0.1.
  retarget(noise_, noise * noise * 0.1f);
}

void LoFi::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  held_.assign(sane_channels(channels), 0.0f);
  mix_.coefficient = noise_.coefficient = one_pole_seconds(0.02, sample_rate_);
  update_targets();
  reset();
}

void LoFi::reset() {
  std::fill(held_.begin(), held_.end(), 0.0f);
  // Starting at 1 makes the first frame after a reset take a sample at once; otherwise the zeros
  // in held_ would sound until the phase filled up.
  decimation_phase_ = 1.0f;
  mix_.jump();
  noise_.jump();
}

bool LoFi::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

void LoFi::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), held_.size());
  frames = frames_in(channels, n, frames);
  // The quantising step for a range of -1 to 1: 8 bits give 1/128, so without noise 0.3 becomes
  // 38/128 = 0.296875. At 1 bit the step is 1.
  const float q = std::exp2(1.0f - params_.value_at(kBits));
  // The share of a new sample gained per frame, such as 0.25 for 11025 Hz at 44.1 kHz. The cap at
  // 1 means a higher setting simply samples every frame and the phase cannot build up.
  const float r = std::min(params_.value_at(kRate) / sample_rate_, 1.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    const float m = mix_.step();
    const float a = noise_.step();
    decimation_phase_ += r;
    const bool sample = decimation_phase_ >= 1.0f;
    for (std::size_t j = 0; j < n; ++j) {
      const float x = finite_or_zero(channels[j][i]);
      if (sample) {
        float u = 0.0f;
        // Noise is drawn separately for each channel and added before rounding, so it also shifts
        // which step a value falls on.
        if (a > 0.0f) {
          random_ ^= random_ << 13;
          random_ ^= random_ >> 17;
          random_ ^= random_ << 5;
          u = (static_cast<float>(random_ >> 8) * 0x1p-23f - 1.0f) * a;
        }
        held_[j] = std::round((x + u) / q) * q;
      }
      channels[j][i] = held_[j] * m + x * (1.0f - m);
    }
    // Subtracting 1 instead of clearing keeps the fractional remainder, so uneven ratios still
    // average out to the chosen rate. At r = 0.3 the gaps vary between 3 and 4 frames.
    if (sample) decimation_phase_ -= 1.0f;
  }
}

// ---- Rectifier ----

Rectifier::Rectifier() : params_(rectifier_info().params) { update_targets(); }

void Rectifier::update_targets() {
  retarget(mix_, params_.value_at(kRectMix) / 100.0f);
  retarget(output_, db_gain(params_.value_at(kRectOutput)));
}

void Rectifier::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  blockers_.assign(sane_channels(channels), DcBlocker(kBlockerHz, sample_rate_));
  mix_.coefficient = output_.coefficient = one_pole_seconds(0.02, sample_rate_);
  update_targets();
  reset();
}

void Rectifier::reset() {
  for (DcBlocker& blocker : blockers_) blocker.reset();
  mix_.jump();
  output_.jump();
}

bool Rectifier::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

void Rectifier::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), blockers_.size());
  frames = frames_in(channels, n, frames);
  const float mode = params_.value_at(kMode);
  // A non-finite mode falls back to half wave and never reaches lround.
  const bool full_wave = std::isfinite(mode) && std::lround(mode) == 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const float m = mix_.step();
    const float o = output_.step();
    for (std::size_t j = 0; j < n; ++j) {
      const float x = finite_or_zero(channels[j][i]);
      const float r = full_wave ? std::fabs(x) : std::max(x, 0.0f);
      // Rectified audio has no negative half, hence a constant offset that the blocker removes in
      // both modes. For x = -0.5, full wave passes on 0.5 and half wave 0.
      const float y = blockers_[j].process(r);
      channels[j][i] = (y * m + x * (1.0f - m)) * o;
    }
  }
}

}  // namespace davud_dsp::plugins::harmonic
