#pragma once
// Guards and small building blocks shared by the built-in processors:
// sample-rate and channel guards, one-pole coefficients, a parameter
// smoother, a DC blocker, a power-of-two delay line and the event sort.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace davud_dsp {

inline constexpr float kDefaultSampleRate = 48000.0f;
inline constexpr float kMaxSampleRate = 1536000.0f;
inline constexpr std::size_t kMaxChannels = 64;
// Recursive states at or below this magnitude are stored as 0.
inline constexpr float kFlushLevel = 1e-25f;

// Not finite or below 1000 Hz gives 48000; above 1,536,000 gives 1,536,000.
float sanitize_rate(float sample_rate);
constexpr std::size_t sane_channels(std::size_t channels) { return channels < kMaxChannels ? channels : kMaxChannels; }

// exp(-1/n) for a time of n samples; 0 when n is not finite or below 0.001.
float one_pole_samples(double samples);
// The same for a time in seconds at a (sanitised) rate.
float one_pole_seconds(double seconds, float sample_rate);

// A recursive state value as stored: 0 unless finite and above the flush level.
inline float flush(float state) {
  const float magnitude = state < 0.0f ? -state : state;
  return (magnitude > kFlushLevel && magnitude <= 3.4028235e38f) ? state : 0.0f;
}

// Exponential glide toward a target. Stored in 32 bits, a glide can stall a
// few hundred ulps short of its target (the step rounds back to the same
// float) outside the snap distance; a step that cannot move any more lands
// on the target, so every glide ends.
struct Smoother {
  float current = 0.0f;
  float target = 0.0f;
  float coefficient = 0.0f;

  // Advances n samples at once and returns the new current value.
  float advance(std::size_t n) { return advance(n, power_for(n)); }
  // The same with `power` = power_for(n), for smoothers that share their
  // coefficient and take the power once.
  float advance(std::size_t n, double power);
  // coefficient to the n-th power, as advance(n) takes it.
  double power_for(std::size_t n) const;
  // The per-sample step that processors inline.
  float step() {
    if (current != target) {
      const float before = current;
      current = target + (current - target) * coefficient;
      snap();
      if (current == before && coefficient < 1.0f) current = target;
    }
    return current;
  }
  void jump() { current = target; }
  bool gliding() const { return current != target; }

 private:
  void snap();
};

// One-pole, one-zero high-pass that removes a constant offset.
class DcBlocker {
 public:
  DcBlocker() = default;
  DcBlocker(float cutoff_hz, float sample_rate);

  void set_cutoff(float cutoff_hz, float sample_rate);  // state kept
  void reset() { x1_ = y1_ = 0.0f; }
  float process(float x) {
    if (!std::isfinite(x)) x = 0.0f;
    float y = r_ * y1_ + (x - x1_);
    x1_ = x;
    if (!(std::isfinite(y) && std::fabs(y) > kFlushLevel)) y = 0.0f;
    y1_ = y;
    return y;
  }
  float coefficient() const { return r_; }

 private:
  float r_ = 0.0f;
  float x1_ = 0.0f;
  float y1_ = 0.0f;
};

// Circular buffer whose length is a power of two.
class DelayLine {
 public:
  static constexpr std::size_t kMaxLength = std::size_t{1} << 26;

  // A zero-filled line of the smallest power of two >= min(n + 4, 2^26).
  void allocate(std::size_t n);
  void clear();
  std::size_t length() const { return samples_.size(); }
  std::size_t mask() const { return mask_; }

  void write(float x) {
    if (samples_.empty()) return;
    samples_[index_] = x;
    index_ = (index_ + 1) & mask_;
  }
  // After a write: the sample written d writes earlier (0 is the newest).
  float tap(std::size_t d) const {
    if (samples_.empty()) return 0.0f;
    return samples_[(index_ - 1 - d) & mask_];
  }
  // write(x[i]) for each i in turn, and x[i] = tap(d) after each: the
  // block delayed by d samples, the line left as the single steps leave it.
  void delay_block(float* x, std::size_t n, std::size_t d);
  // Where the next n writes go when they lie in one piece of the line (null
  // when there are none, they would wrap around its end or it is empty):
  // storing n samples there, then `advance(n)`, is writing each in turn.
  float* writes_ahead(std::size_t n) noexcept {
    return n != 0 && n <= samples_.size() - index_ ? samples_.data() + index_ : nullptr;
  }
  void advance(std::size_t n) noexcept { index_ = (index_ + n) & mask_; }

 private:
  std::vector<float> samples_;
  std::size_t mask_ = 0;
  std::size_t index_ = 0;
};

// Stable insertion sort of queued events by their signed 64-bit `offset`,
// ascending; equal offsets keep their order of arrival. Allocates nothing.
template <class Event>
void sort_events(std::span<Event> events) {
  for (std::size_t i = 1; i < events.size(); ++i) {
    std::size_t j = i;
    while (j > 0 && events[j - 1].offset > events[j].offset) {
      std::swap(events[j - 1], events[j]);
      --j;
    }
  }
}

}  // namespace davud_dsp
