/*
 * Scales audio by a decibel setting, with Trim also able to turn the polarity over. A parameter
 * change runs through set_param and update, which turns the stored settings into one linear factor
 * and hands it to the smoother as its target. apply_gain then moves the smoother towards that
 * target while it multiplies the samples. prepare must run update before jump, so that the
 * smoother starts settled on the current setting.
 */
#include "davud/dsp/plugins/gain.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::utility {

namespace {

// Equals the lower end of both gain ranges below, so the bottom of either control is true silence
// and not 0.000016.
constexpr float kGainFloorDb = -96.0f;

// 10^(dB/20), silence at the -96 dB floor of these stages.
float stage_gain(float db) { return db <= kGainFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }

// Milliseconds become a length in samples: 20 ms at 48000 Hz is 960.
float gain_one_pole_ms(float ms, float sample_rate) { return one_pole_samples(static_cast<double>(ms) * sample_rate / 1000.0); }

}  // namespace

const PluginInfo& gain_info() {
  static const PluginInfo info{"gain", "Lift Gain", "Lift", {{"gain", "Gain", -96, 24, 0, Unit::Db, Taper::Linear, {}}}, Category::Other, false};
  return info;
}

// Trim::update reads these by position, 0 for gain and 1 for invert, so the order here must not
// change alone.
const PluginInfo& trim_info() {
  static const PluginInfo info{"trim",
                               "Poise Level",
                               "Poise",
                               {
                                   {"gain", "Trim", -96, 12, 0, Unit::Db, Taper::Linear, {}},
                                   {"invert", "Phase Invert", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
                               },
                               Category::Other,
                               false};
  return info;
}

// Works in two phases. While the smoother glides, the frame loop is the outer one, so that one
// step serves every channel and they stay matched. Once it rests, i marks the first untouched
// frame and the remainder is scaled channel by channel with a constant.
void apply_gain(Channels channels, std::size_t limit, std::size_t frames, Smoother& smoother) {
  const std::size_t n = std::min(channels.size(), limit);
  frames = frames_in(channels, n, frames);
  std::size_t i = 0;
  for (; i < frames && smoother.gliding(); ++i) {
    const float g = smoother.step();
    for (std::size_t j = 0; j < n; ++j) channels[j][i] *= g;
  }
  const float g = smoother.current;
  // At exactly 1 the samples are left as they are. An inverted trim at 0 dB rests at -1 and so
  // still gets multiplied.
  if (g == 1.0f) return;
  for (std::size_t j = 0; j < n; ++j) {
    float* samples = channels[j].data();
    for (std::size_t k = i; k < frames; ++k) samples[k] *= g;
  }
}

Gain::Gain() : params_(gain_info().params) {}

void Gain::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  channels_ = sane_channels(channels);
  smoother_.coefficient = gain_one_pole_ms(20.0f, sanitize_rate(sample_rate));
  update();
  smoother_.jump();
}

bool Gain::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void Gain::update() {
  const float target = stage_gain(params_.value_at(0));
  // A NaN setting passes the floor test in stage_gain and comes out as NaN; the previous target is
  // then kept.
  if (std::isfinite(target)) smoother_.target = target;
}

Trim::Trim() : params_(trim_info().params) {}

void Trim::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  channels_ = sane_channels(channels);
  smoother_.coefficient = gain_one_pole_ms(10.0f, sanitize_rate(sample_rate));
  update();
  smoother_.jump();
}

bool Trim::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

void Trim::update() {
  // The sign is part of the smoothed factor, so toggling invert at 0 dB glides from 1 to -1
  // through zero instead of jumping. With -6 dB and invert on, the target is about -0.501.
  const float sign = params_.value_at(1) >= 0.5f ? -1.0f : 1.0f;
  const float target = sign * stage_gain(params_.value_at(0));
  if (std::isfinite(target)) smoother_.target = target;
}

}  // namespace davud_dsp::plugins::utility
