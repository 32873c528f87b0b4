/*
 * Shifts pitch by reading each channel's delay line through two taps half a window apart, whose
 * delays drift as a shared phase moves, and crossfading them so that each is silent when its delay
 * jumps. prepare sizes the lines and smoothers and has to run before process, which handles no
 * more channels than there are lines. Parameter changes only move smoother targets; process steps
 * towards them once per frame.
 */
#include "davud/dsp/plugins/pitch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::plugins::pitch {

namespace {

// Indexes into the parameter list of pitch_shifter_info, so both must keep the same order.
enum PitchParam : std::size_t { kSemitones, kCents, kMix };

// Linear read r samples back, the current frame already written (r = 0 would
// be the current sample); r is limited to 1..length - 3.
float linear_tap(const DelayLine& line, float r) {
  // Short lines are caught first because length() - 3 would wrap around as an unsigned value.
  const float limit = line.length() < 4 ? 1.0f : static_cast<float>(line.length() - 3);
  r = std::isfinite(r) ? std::clamp(r, 1.0f, std::max(limit, 1.0f)) : 1.0f;
  const auto i = static_cast<std::size_t>(r);
  const float f = r - static_cast<float>(i);
  // r = 2.25 gives 0.75 of tap(1) and 0.25 of tap(2); r = 1 gives tap(0) alone.
  return line.tap(i - 1) * (1.0f - f) + line.tap(i) * f;
}

}  // namespace

const PluginInfo& pitch_shifter_info() {
  static const PluginInfo info{"pitch_shifter",
                               "Glide Pitch",
                               "Glide",
                               {
                                   {"semitones", "Semitones", -24, 24, 0, Unit::Semitones, Taper::Linear, {}},
                                   {"cents", "Fine", -100, 100, 0, Unit::Cents, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::PitchShift,
                               false};
  return info;
}

PitchShifter::PitchShifter() : params_(pitch_shifter_info().params) {}

void PitchShifter::update_targets() {
  const float pitch = params_.value_at(kSemitones) + params_.value_at(kCents) / 100.0f;
  if (std::isfinite(pitch)) pitch_.target = pitch;
  const float mix = params_.value_at(kMix) / 100.0f;
  if (std::isfinite(mix)) mix_.target = mix;
}

void PitchShifter::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const float window = 0.05f * sample_rate_;
  window_ = std::isfinite(window) ? std::max(window, 16.0f) : 16.0f;
  lines_.assign(sane_channels(channels), DelayLine{});
  // The deepest read is just under window + 2, so the 8 extra samples leave room for it and its
  // interpolation neighbour.
  for (DelayLine& line : lines_) line.allocate(static_cast<std::size_t>(window_) + 8);
  pitch_.coefficient = one_pole_seconds(0.03, sample_rate_);
  mix_.coefficient = one_pole_seconds(0.02, sample_rate_);
  // Targets come before reset, whose jumps take the smoothers to them.
  update_targets();
  reset();
}

void PitchShifter::reset() {
  for (DelayLine& line : lines_) line.clear();
  phase_ = 0.0f;
  pitch_.jump();
  mix_.jump();
}

bool PitchShifter::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

// Matches the dry tap in process: r = window / 2 + 2 reads window / 2 + 1 samples back.
std::size_t PitchShifter::latency() const { return static_cast<std::size_t>(std::lround(window_ / 2.0f + 1.0f)); }

void PitchShifter::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  const float w = window_;
  const float dry_tap = std::max(w / 2.0f + 2.0f, 1.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    const float ratio = std::exp2(pitch_.step() / 12.0f);
    const float mix = mix_.step();
    // An octave up has ratio 2, so the phase falls by 1 / w and the delay shrinks one sample per
    // frame, reading at double speed.
    float phase = phase_ + (1.0f - ratio) / w;
    phase -= std::floor(phase);
    if (!std::isfinite(phase) || phase >= 1.0f) phase = 0.0f;  // -tiny - floor rounds to exactly 1
    phase_ = phase;
    const float s = std::sin(std::numbers::pi_v<float> * phase);
    // Zero at phase 0, where d1 wraps, and one at phase 0.5, where d2 wraps; the two weights sum
    // to one.
    const float w1 = s * s;
    const float d1 = std::max(phase * w + 2.0f, 1.0f);
    const float d2 = std::max((phase < 0.5f ? phase + 0.5f : phase - 0.5f) * w + 2.0f, 1.0f);
    for (std::size_t j = 0; j < n; ++j) {
      float x = channels[j][i];
      if (!std::isfinite(x)) x = 0.0f;
      DelayLine& line = lines_[j];
      line.write(x);
      const float wet = linear_tap(line, d2) * (1.0f - w1) + linear_tap(line, d1) * w1;
      channels[j][i] = wet * mix + linear_tap(line, dry_tap) * (1.0f - mix);
    }
  }
}

}  // namespace davud_dsp::plugins::pitch
