/*
 * Produces echo, chorus and flanging by reading delay lines at a position swept by a sine.
 * Settings reach the smoothers through set_param and update_targets; process steps them once per
 * frame, so the channels share the same settings and sweep phase. Each channel has its own delay
 * line and feedback memory, and odd channels may sweep ahead of even ones for width. prepare sizes
 * the lines for the longest delay the parameters allow, and must come before processing.
 */
#include "davud/dsp/plugins/modulation.h"

#include "modulation_detail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::plugins::modulation {

namespace detail {

// Both enums index the parameter tables below, so their order must follow them. kSpread exists in
// the chorus table but not in the flanger's.
enum ModDelayParam : std::size_t { kTime, kFeedback, kDelayMix, kModRate, kModDepth, kLpf };
enum ModFxParam : std::size_t { kRate, kDepth, kDelay, kFxFeedback, kFxMix, kSpread };

}  // namespace detail

const PluginInfo& mod_delay_info() {
  static const PluginInfo info{"mod_delay",
                               "Drift Delay",
                               "Drift",
                               {
                                   {"time", "Time", 1, 2000, 250, Unit::Ms, Taper::Log, {}},
                                   {"feedback", "Feedback", -99, 99, 30, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 30, Unit::Percent, Taper::Linear, {}},
                                   {"mod_rate", "Mod Rate", 0.01f, 10, 0.5f, Unit::Hz, Taper::Log, {}},
                                   {"mod_depth", "Mod Depth", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
                                   {"lpf", "LPF", 500, 20000, 12000, Unit::Hz, Taper::Log, {}},
                               },
                               Category::Delay,
                               false};
  return info;
}

const PluginInfo& chorus_info() {
  static const PluginInfo info{"chorus",
                               "Shimmer Chorus",
                               "Shimmer",
                               {
                                   {"rate", "Rate", 0.05f, 5, 0.8f, Unit::Hz, Taper::Log, {}},
                                   {"depth", "Depth", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
                                   {"delay", "Delay", 5, 30, 12, Unit::Ms, Taper::Linear, {}},
                                   {"feedback", "Feedback", 0, 90, 0, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
                                   {"spread", "Spread", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Modulation,
                               false};
  return info;
}

const PluginInfo& flanger_info() {
  static const PluginInfo info{"flanger",
                               "Jet Flanger",
                               "Jet",
                               {
                                   {"rate", "Rate", 0.02f, 5, 0.25f, Unit::Hz, Taper::Log, {}},
                                   {"depth", "Depth", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
                                   {"delay", "Delay", 0.1f, 10, 2, Unit::Ms, Taper::Linear, {}},
                                   {"feedback", "Feedback", -95, 95, 50, Unit::Percent, Taper::Linear, {}},
                                   {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
                               },
                               Category::Modulation,
                               false};
  return info;
}

// Reads between samples with a cubic through four neighbours. d counts back from the write
// position, so d = 2 gives tap(1), the second newest sample. The clamp keeps i - 2 from going
// below zero and i + 1 inside the line: a length of 100 allows d up to 96, which reads taps 94 to
// 97. NaN passes through std::clamp, so callers must replace it first.
float cubic_read(const DelayLine& line, float d) {
  const float dmax = static_cast<float>(std::max<std::size_t>(line.length() < 4 ? 0 : line.length() - 4, 2));
  d = std::clamp(d, 2.0f, dmax);
  const auto i = static_cast<std::size_t>(d);
  const float t = d - static_cast<float>(i);
  // tap(k) reads buffer[w - 1 - k] from the current write position w.
  const float y0 = line.tap(i - 2);
  const float y1 = line.tap(i - 1);
  const float y2 = line.tap(i);
  const float y3 = line.tap(i + 1);
  // The slopes at y1 and y2 come from their neighbours, so successive segments join smoothly. t =
  // 0 returns y1 and t = 1 returns y2.
  const float c1 = (y2 - y0) * 0.5f;
  const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  const float c3 = (y3 - y0) * 0.5f + 1.5f * (y1 - y2);
  return ((c3 * t + c2) * t + c1) * t + y1;
}

// ---- ModDelay ----

ModDelay::ModDelay() : params_(mod_delay_info().params) { update_targets(); }

// Percentages become fractions, and full modulation depth becomes 5 ms. Values that are not finite
// leave the old target standing.
void ModDelay::update_targets() {
  detail::set_if_finite(time_ms_, params_.value_at(detail::kTime));
  detail::set_if_finite(feedback_, params_.value_at(detail::kFeedback) / 100.0f);
  detail::set_if_finite(mix_, params_.value_at(detail::kDelayMix) / 100.0f);
  detail::set_if_finite(depth_ms_, params_.value_at(detail::kModDepth) / 100.0f * 5.0f);
  // Depends on the sample rate, so prepare must set sample_rate_ first. 12000 Hz at 48000 Hz gives
  // about 0.208; a lower cutoff brings it nearer to 1 and darkens the repeats.
  const float c = static_cast<float>(std::exp(-2.0 * std::numbers::pi * params_.value_at(detail::kLpf) / sample_rate_));
  if (std::isfinite(c)) lowpass_coefficient_ = c;
}

void ModDelay::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const std::size_t n = sane_channels(channels);
  lines_.assign(n, DelayLine{});
  // The longest read is 2000 ms plus 5 ms of modulation, which fits in 2.01 seconds; the 8 extra
  // samples leave room for the neighbours that cubic_read needs.
  for (DelayLine& line : lines_) line.allocate(static_cast<std::size_t>(std::floor(sample_rate_ * 2.01)) + 8);
  lowpass_.assign(n, 0.0f);
  // Time glides over a longer span than the other settings, because moving the read position bends
  // the pitch of what is in the line.
  time_ms_.coefficient = one_pole_seconds(0.12, sample_rate_);
  feedback_.coefficient = one_pole_seconds(0.02, sample_rate_);
  mix_.coefficient = feedback_.coefficient;
  depth_ms_.coefficient = feedback_.coefficient;
  update_targets();
  // Comes after update_targets so that the smoothers jump to the new targets and do not glide in
  // from old ones.
  reset();
}

void ModDelay::reset() {
  for (DelayLine& line : lines_) line.clear();
  std::fill(lowpass_.begin(), lowpass_.end(), 0.0f);
  phase_ = 0.0f;
  time_ms_.jump();
  feedback_.jump();
  mix_.jump();
  depth_ms_.jump();
}

bool ModDelay::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

void ModDelay::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  const float inc = detail::lfo_increment(params_.value_at(detail::kModRate), sample_rate_);
  const double ms_to_samples = 0.001 * sample_rate_;
  for (std::size_t i = 0; i < frames; ++i) {
    const float time = time_ms_.step();
    const float feedback = feedback_.step();
    const float mix = mix_.step();
    const float depth = depth_ms_.step();
    phase_ = detail::advance_phase(phase_, inc);
    for (std::size_t j = 0; j < n; ++j) {
      float x = channels[j][i];
      // A NaN or infinity let in here would keep circulating through the feedback path.
      if (!std::isfinite(x)) x = 0.0f;
      const float p = (j & 1) ? detail::offset_phase(phase_, 0.25f) : phase_;
      const float s = std::sin(detail::kTwoPi * p);
      // The sine is mapped to 0 to 1, so modulation lengthens the delay and never shortens it: 250
      // ms with a depth of 5 ms sweeps between 250 and 255 ms.
      auto d = static_cast<float>(((s + 1.0f) * depth * 0.5f + time) * ms_to_samples);
      if (!(std::isfinite(d) && d > 0.0f)) d = 0.0f;
      DelayLine& line = lines_[j];
      // The line is read before this frame is written, since the write below needs the filtered
      // result as feedback.
      const float y = cubic_read(line, d);
      // The low-pass sits inside the loop, so each repeat is filtered once more than the one
      // before.
      const float lp = flush(y + lowpass_coefficient_ * (lowpass_[j] - y));
      lowpass_[j] = lp;
      line.write(flush(feedback * lp + x));
      channels[j][i] = lp * mix + x * (1.0f - mix);
    }
  }
}

// Number of repeats times the delay time: 30 percent feedback gives about 6.74 repeats, so 250 ms
// rings for about 1.68 seconds. Negative feedback counts by its size.
std::size_t ModDelay::tail_samples() const {
  return detail::to_count(detail::repeats(params_.value_at(detail::kFeedback)) * params_.value_at(detail::kTime) * 0.001 *
                          sample_rate_);
}

// ---- ModFx ----

ModFx::ModFx(Kind kind) : params_(kind == Kind::Chorus ? chorus_info().params : flanger_info().params), kind_(kind) {
  update_targets();
}

const PluginInfo& ModFx::info() const { return kind_ == Kind::Chorus ? chorus_info() : flanger_info(); }

void ModFx::update_targets() {
  detail::set_if_finite(delay_ms_, params_.value_at(detail::kDelay));
  detail::set_if_finite(depth_, params_.value_at(detail::kDepth) / 100.0f);
  detail::set_if_finite(feedback_, params_.value_at(detail::kFxFeedback) / 100.0f);
  detail::set_if_finite(mix_, params_.value_at(detail::kFxMix) / 100.0f);
}

void ModFx::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const std::size_t n = sane_channels(channels);
  lines_.assign(n, DelayLine{});
  // The chorus reaches at most 30 ms plus 6 ms of sweep and the flanger 10 ms, so 45 ms covers
  // both.
  for (DelayLine& line : lines_) line.allocate(static_cast<std::size_t>(std::floor(sample_rate_ * 0.045)) + 8);
  last_wet_.assign(n, 0.0f);
  const float coefficient = one_pole_seconds(0.03, sample_rate_);
  delay_ms_.coefficient = depth_.coefficient = feedback_.coefficient = mix_.coefficient = coefficient;
  update_targets();
  reset();
}

void ModFx::reset() {
  for (DelayLine& line : lines_) line.clear();
  std::fill(last_wet_.begin(), last_wet_.end(), 0.0f);
  phase_ = 0.0f;
  delay_ms_.jump();
  depth_.jump();
  feedback_.jump();
  mix_.jump();
}

bool ModFx::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update_targets();
  return true;
}

void ModFx::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  const float inc = detail::lfo_increment(params_.value_at(detail::kRate), sample_rate_);
  const bool chorus = kind_ == Kind::Chorus;
  // Full spread puts odd channels a quarter cycle ahead and zero spread moves them together. The
  // flanger always uses the quarter cycle, as its table has no entry at kSpread.
  const float odd_offset = chorus ? params_.value_at(detail::kSpread) / 100.0f * 0.25f : 0.25f;
  const double ms_to_samples = 0.001 * sample_rate_;
  for (std::size_t i = 0; i < frames; ++i) {
    const float delay = delay_ms_.step();
    const float depth = depth_.step();
    const float feedback = feedback_.step();
    const float mix = mix_.step();
    phase_ = detail::advance_phase(phase_, inc);
    for (std::size_t j = 0; j < n; ++j) {
      float x = channels[j][i];
      if (!std::isfinite(x)) x = 0.0f;
      const float p = (j & 1) ? detail::offset_phase(phase_, odd_offset) : phase_;
      const float s = std::sin(detail::kTwoPi * p);
      // The chorus sweeps upwards from the set delay by up to 6 ms: 12 ms at 50 percent depth
      // moves between 12 and 15 ms. The flanger sweeps downwards from it: 2 ms at 70 percent moves
      // between 0.6 and 2 ms, with a floor of 0.05 ms.
      const float m = chorus ? delay + 3.0f * depth * (s + 1.0f)
                             : std::max(delay * (1.0f - depth * (1.0f - s) * 0.5f), 0.05f);
      DelayLine& line = lines_[j];
      // Here the write comes before the read, so the feedback is the wet sample kept from the
      // previous frame.
      line.write(flush(last_wet_[j] * feedback + x));
      auto d = static_cast<float>(m * ms_to_samples);
      // cubic_read cannot take NaN; 2 is the shortest position it reads.
      d = std::isfinite(d) ? std::max(d, 0.0f) : 2.0f;
      const float y = flush(cubic_read(line, d));
      last_wet_[j] = y;
      channels[j][i] = x * (1.0f - mix) + mix * y;
    }
  }
}

// Uses the longest swept delay times the repeats, but reports at least 200 ms. A chorus at 12 ms
// and 50 percent depth spans 15 ms: without feedback the 200 ms minimum applies, and at 90 percent
// the tail is about one second.
std::size_t ModFx::tail_samples() const {
  const double r = detail::repeats(params_.value_at(detail::kFxFeedback));
  double a = params_.value_at(detail::kDelay);
  if (kind_ == Kind::Chorus) a += params_.value_at(detail::kDepth) / 100.0 * 6.0;
  return detail::to_count(std::max(a * r, 200.0) * 0.001 * sample_rate_);
}

}  // namespace davud_dsp::plugins::modulation
