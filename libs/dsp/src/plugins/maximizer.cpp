/*
 * Limits peaks to a ceiling by looking ahead. Each frame is driven up by the threshold and written
 * to delay lines, while its loudest channel sets the gain it needs. That gain passes through a
 * sliding minimum, a release stage and a moving average, and the result multiplies the delayed
 * frame. The minimum and the average both span length_ frames, and the delay is length_ - 1, so
 * the gain has fully come down when the peak leaves the line. One gain serves all processed
 * channels, which keeps their balance.
 */
#include "davud/dsp/plugins/maximizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace davud_dsp::plugins::dynamics {

namespace {

// Positions in the parameter table below; the two orders must agree.
enum MaximizerParam : std::size_t { kMaxThreshold, kMaxCeiling, kMaxRelease };

constexpr float kMaxFloorDb = -144.0f;
constexpr double kLookaheadSeconds = 0.0015;
constexpr float kMaxGlideMs = 20.0f;

float max_one_pole_ms(float ms, float sample_rate) { return one_pole_samples(static_cast<double>(ms) * sample_rate / 1000.0); }

}  // namespace

const PluginInfo& maximizer_info() {
  static const PluginInfo info{"maximizer",
                               "Vudava Limiter",
                               "Vudava",
                               {
                                   {"threshold", "Threshold", -30, 0, 0, Unit::Db, Taper::Linear, {}},
                                   {"ceiling", "Ceiling", -30, 0, -0.3f, Unit::Db, Taper::Linear, {}},
                                   {"release", "Release", 1, 1000, 50, Unit::Ms, Taper::Log, {}},
                               },
                               Category::Dynamics,
                               false};
  return info;
}

Maximizer::Maximizer() : params_(maximizer_info().params), window_(1), average_(1, 1.0f) {
  // The table's default of -0.3 dB, about 0.966, put in place before the first update.
  ceiling_.current = ceiling_.target = static_cast<float>(std::pow(10.0, -0.3 / 20.0));
  update();
}

void Maximizer::prepare(float sample_rate, std::size_t /*max_block*/, std::size_t channels) {
  sample_rate_ = sanitize_rate(sample_rate);
  const double length = std::round(static_cast<double>(sample_rate_) * kLookaheadSeconds);
  // 72 frames at 48000 Hz. At least one frame is kept, because the window and the average index
  // modulo this length and process divides by it.
  length_ = std::isfinite(length) ? std::max<std::size_t>(static_cast<std::size_t>(std::max(length, 0.0)), 1) : 1;
  lines_.assign(sane_channels(channels), DelayLine{});
  for (DelayLine& line : lines_) line.allocate(length_);
  window_.assign(length_, WindowEntry{});
  average_.assign(length_, 1.0f);
  const float coefficient = max_one_pole_ms(kMaxGlideMs, sample_rate_);
  drive_.coefficient = coefficient;
  ceiling_.coefficient = coefficient;
  update();
  // Must follow update and the new length_: reset jumps the smoothers to their targets and sets
  // the running sum from length_.
  reset();
}

void Maximizer::reset() {
  for (DelayLine& line : lines_) line.clear();
  window_head_ = 0;
  window_length_ = 0;
  frame_counter_ = 0;
  std::fill(average_.begin(), average_.end(), 1.0f);
  // Has to match the average_ buffer, just filled with ones, or the running sum would start with
  // an offset.
  average_sum_ = static_cast<double>(length_);
  average_index_ = 0;
  release_gain_ = 1.0f;
  drive_.jump();
  ceiling_.jump();
  block_reduction_ = 0.0f;
}

bool Maximizer::set_param(std::string_view id, float value) {
  if (!params_.set(id, value)) return false;
  update();
  return true;
}

// Lowering the threshold raises the level going into a fixed ceiling: -12 dB gives a drive of
// about 3.98. The drive glides to its new value, while the release takes effect at once.
void Maximizer::update() {
  const float threshold = params_.value_at(kMaxThreshold);
  // The drive in dB is the negated threshold; -144 dB or below is silence.
  const float drive = std::isnan(threshold) || threshold >= -kMaxFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, -threshold / 20.0));
  if (std::isfinite(drive)) drive_.target = drive;
  const float ceiling_db = params_.value_at(kMaxCeiling);
  const float ceiling = ceiling_db <= kMaxFloorDb ? 0.0f : static_cast<float>(std::pow(10.0, ceiling_db / 20.0));
  if (std::isfinite(ceiling)) ceiling_.current = ceiling_.target = ceiling;  // no glide: the bound holds at once
  release_ = max_one_pole_ms(params_.value_at(kMaxRelease), sample_rate_);
}

// Returns the smallest gain of the last length_ frames without scanning them. The ring holds
// candidates with gains rising from front to back, so the front is the minimum. With a length of
// 3, the gains 0.5, 0.8, 0.9, 1.0 return 0.5, 0.5, 0.5, 0.8: the 0.5 expires on the fourth call.
// It must be called once per frame, since it advances frame_counter_.
float Maximizer::window_minimum(float gain) {
  const std::size_t slots = window_.size();
  const auto slot = [&](std::size_t k) -> WindowEntry& { return window_[(window_head_ + k) % slots]; };
  while (window_length_ > 0 && slot(0).frame + length_ <= frame_counter_) {
    window_head_ = (window_head_ + 1) % slots;
    --window_length_;
  }
  // A NaN gain would break the ordering of the ring, so it is not stored; the frame still counts.
  if (!std::isnan(gain)) {
    while (window_length_ > 0 && slot(window_length_ - 1).gain >= gain) --window_length_;
    if (window_length_ == slots) {
      window_head_ = (window_head_ + 1) % slots;
      --window_length_;
    }
    slot(window_length_) = WindowEntry{frame_counter_, gain};
    ++window_length_;
  }
  const float w = window_length_ > 0 ? std::min(slot(0).gain, 1.0f) : 1.0f;
  if (frame_counter_ != std::numeric_limits<std::uint64_t>::max()) ++frame_counter_;
  return w;
}

void Maximizer::process(Channels channels, std::size_t frames) {
  const std::size_t n = std::min(channels.size(), lines_.size());
  frames = frames_in(channels, n, frames);
  const double inverse_length = 1.0 / static_cast<double>(length_);

  float smallest = 1.0f;
  for (std::size_t i = 0; i < frames; ++i) {
    const float drive = drive_.step();
    const float ceiling = ceiling_.step();
    float p = 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      const float x = channels[j][i];
      // A NaN or infinite input is replaced before it reaches the delay line and the peak.
      const float v = std::isfinite(x) ? x * drive : 0.0f;
      lines_[j].write(v);
      p = std::max(p, std::fabs(v));
    }
    // With a ceiling of 0.5, a peak of 2 needs a gain of 0.25. The comparison also rules out
    // division by zero, as p is then above a ceiling of at least 0.
    const float target = p > ceiling ? ceiling / p : 1.0f;
    const float w = window_minimum(target);

    // Falls at once to a lower minimum and recovers gradually by the release coefficient. The
    // abrupt fall is turned into a ramp by the average that follows.
    release_gain_ = w < release_gain_ ? w : w + (release_gain_ - w) * release_;

    average_sum_ += static_cast<double>(release_gain_) - average_[average_index_];
    average_[average_index_] = release_gain_;
    average_index_ = (average_index_ + 1) % length_;
    // Once per lap the sum is rebuilt from the buffer, so rounding errors of the add and subtract
    // steps cannot pile up.
    if (average_index_ == 0) {
      average_sum_ = 0.0;
      for (float g : average_) average_sum_ += g;
    }
    const float a = std::clamp(static_cast<float>(average_sum_ * inverse_length), 0.0f, 1.0f);

    for (std::size_t j = 0; j < n; ++j) {
      // tap(0) is the sample just written, so this one is length_ - 1 frames old and already
      // carries the drive.
      const float y = lines_[j].tap(length_ - 1);
      // The clamp holds the bound where rounding, or a ceiling lowered while the sample was in the
      // line, would let it through.
      channels[j][i] = std::clamp(y * a, -ceiling, ceiling);
    }
    smallest = std::min(smallest, a);
  }
  // Reports the deepest reduction of the block as a positive number: a gain of 0.5 gives about
  // 6.02 dB, and 144 is the most. Subtracting from 0.0f yields plain zero, not negative zero, when
  // nothing was reduced.
  block_reduction_ = frames == 0 ? 0.0f : 0.0f - std::max(smallest > 0.0f ? 20.0f * std::log10(smallest) : kMaxFloorDb, kMaxFloorDb);
}

}  // namespace davud_dsp::plugins::dynamics
