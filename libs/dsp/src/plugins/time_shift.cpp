/*
 * Delays each channel by a whole number of samples, the sum of a millisecond setting and a sample
 * setting. prepare sizes one line per channel, set_param recomputes the target, and process moves
 * to it by crossfading between two taps. Outside a crossfade current_ equals target_. Before
 * prepare there are no lines, so the delay is 0 and process leaves the audio untouched.
 */
#include "davud/dsp/plugins/time_shift.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::utility {

namespace {

// Indexes into the parameter list below, so both must keep the same order.
enum TimeShiftParam : std::size_t { kDelayMs, kDelaySamples };

}  // namespace

const PluginInfo& time_shift_info() {
  static const PluginInfo info{"time_shift",
                               "Align Delay",
                               "Align",
                               {
                                   {"delay_ms", "Delay", 0, 1000, 0, Unit::Ms, Taper::Linear, {}},
                                   {"delay_samples", "Samples", 0, 10000, 0, Unit::None, Taper::Linear, {}},
                               },
                               Category::Other,
                               false};
  return info;
}

TimeShift::TimeShift() : params_(time_shift_info().params) {}

// At 48 kHz, 10 ms plus 20 samples gives 500.
std::size_t TimeShift::delay() const {
  double ms = static_cast<double>(params_.value_at(kDelayMs)) * sample_rate_ / 1000.0;
  if (!std::isfinite(ms)) ms = 0.0;
  double samples = static_cast<double>(params_.value_at(kDelaySamples));
  if (!std::isfinite(samples)) samples = 0.0;
  const double d = std::round(std::max(samples, 0.0) + std::max(ms, 0.0));
  const std::size_t length = lines_.empty() ? 0 : lines_.front().length();
  const std::size_t limit = length > 5 ? length - 5 : 0;
  // Capped before the cast, since converting a double that size_t cannot hold is undefined.
  return std::min(static_cast<std::size_t>(std::min(d, 1e15)), limit);
}

void TimeShift::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  // Room for both settings at their maximum: one second plus 10000 samples, with 8 spare, so 58008
  // at 48 kHz.
  const auto capacity = static_cast<std::size_t>(std::floor(sample_rate_ + 10000.0f)) + 8;
  lines_.assign(sane_channels(channels), DelayLine{});
  for (DelayLine& line : lines_) line.allocate(capacity);
  reset();
}

void TimeShift::reset() {
  for (DelayLine& line : lines_) line.clear();
  // Jumps without a fade; needs the rate and lines already set.
  current_ = target_ = delay();
  crossfade_ = 0;
}

bool TimeShift::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  const std::size_t d = delay();
  if (d != target_) {
    target_ = d;
    if (crossfade_ == 0) crossfade_ = kCrossfadeFrames;  // a running crossfade carries on to the new target
  }
  return true;
}

void TimeShift::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  constexpr float kSteps = static_cast<float>(kCrossfadeFrames);
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const float x = channels[j][i];
      DelayLine& line = lines_[j];
      line.write(std::isfinite(x) ? x : 0.0f);
      if (crossfade_ == 0) {
        channels[j][i] = line.tap(target_);
      } else {
        const float old_share = static_cast<float>(crossfade_) / kSteps;
        channels[j][i] = line.tap(target_) * (1.0f - old_share) + line.tap(current_) * old_share;
      }
    }
    // Counted once per frame, after the channel loop, so the channels fade together.
    if (crossfade_ > 0 && --crossfade_ == 0) current_ = target_;
  }
}

}  // namespace davud_dsp::plugins::utility
