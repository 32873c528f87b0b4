#include "davud/dsp/meter/loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_dsp::meter {

namespace loudness_detail {

constexpr double kOffset = -0.691;       // BS.1770's calibration of K-weighted power
constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kTopLoudness = 30.0;    // louder blocks share the last bin
constexpr double kBinsPerLu = 100.0;
constexpr std::size_t kBins = static_cast<std::size_t>((kTopLoudness - kAbsoluteGate) * kBinsPerLu);
constexpr double kSilentPower = 1e-20;
constexpr std::size_t kShortBlocks = 30;
constexpr std::size_t kMomentaryBlocks = 4;
constexpr std::size_t kOversamplingTaps = 49;
constexpr double kSurroundWeight = 1.41;

double loudness_of(double power) noexcept { return kOffset + 10.0 * std::log10(power); }

float reading(double power) noexcept {
  if (!(power > kSilentPower)) return LoudnessMeter::kFloor;
  return static_cast<float>(loudness_of(power));
}

double channel_weight(std::size_t index, std::size_t count) noexcept {
  if (count == 4) return index >= 2 ? kSurroundWeight : 1.0;  // L R Ls Rs
  if (count == 5) return index >= 3 ? kSurroundWeight : 1.0;  // L R C Ls Rs
  if (index == 3 && count >= 6) return 0.0;                   // LFE
  if (index == 4 || index == 5) return kSurroundWeight;
  return 1.0;
}

double step(double x, double& z1, double& z2, double b0, double b1, double b2, double a1, double a2) noexcept {
  const double y = b0 * x + z1;
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  return y;
}

}  // namespace loudness_detail

void LoudnessMeter::Histogram::add(double block_power) noexcept {
  using namespace loudness_detail;
  if (!(block_power > 0.0)) return;
  const double loudness = loudness_of(block_power);
  if (!(loudness >= kAbsoluteGate)) return;
  const double at = std::floor((loudness - kAbsoluteGate) * kBinsPerLu);
  const auto index = static_cast<std::size_t>(std::min(at, double(kBins - 1)));
  ++counts[index];
  powers[index] += block_power;
  ++total;
  power += block_power;
}

void LoudnessMeter::Histogram::clear() noexcept {
  std::fill(counts.begin(), counts.end(), 0);
  std::fill(powers.begin(), powers.end(), 0.0);
  total = 0;
  power = 0.0;
}

LoudnessMeter::LoudnessMeter(float sample_rate, std::size_t channels)
    : sample_rate_(std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48000.0F) {
  using namespace loudness_detail;
  const double rate = sample_rate_;
  block_frames_ = std::max<std::size_t>(static_cast<std::size_t>(std::llround(rate / 10.0)), 1);

  // K-weighting: a high shelf for the head's acoustics, then the RLB high pass,
  // both derived for this rate from their analogue prototypes.
  {
    const double f0 = 1681.974450955533;
    const double gain_db = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  {
    const double f0 = 38.13547087602444;
    const double q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    high_pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }

  // True peak: a Hann-windowed sinc split into one phase per oversampled point.
  factor_ = rate < 96000.0 ? 4 : (rate < 192000.0 ? 2 : 1);
  taps_per_phase_ = (kOversamplingTaps + factor_ - 1) / factor_;
  phases_.assign(factor_ * taps_per_phase_, 0.0F);
  if (factor_ > 1) {
    const double middle = double(kOversamplingTaps - 1) / 2.0;
    for (std::size_t j = 0; j < kOversamplingTaps; ++j) {
      const double m = double(j) - middle;
      const double x = m * std::numbers::pi / double(factor_);
      double c = std::abs(m) < 1e-9 ? 1.0 : std::sin(x) / x;
      c *= 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(j) / double(kOversamplingTaps - 1)));
      phases_[(j % factor_) * taps_per_phase_ + j / factor_] = static_cast<float>(c);
    }
  }

  channels_.resize(channels);
  for (std::size_t c = 0; c < channels; ++c) channels_[c].weight = channel_weight(c, channels);
  for (Histogram* histogram : {&gating_, &short_}) {
    histogram->counts.assign(kBins, 0);
    histogram->powers.assign(kBins, 0.0);
  }
}

void LoudnessMeter::reset() noexcept {
  for (auto& state : channels_) {
    std::fill(std::begin(state.z), std::end(state.z), 0.0);
    state.history.fill(0.0F);
    state.head = 0;
  }
  filled_ = 0;
  block_sum_ = 0.0;
  recent_.fill(0.0);
  blocks_ = 0;
  true_peak_ = 0.0F;
  gating_.clear();
  short_.clear();
}

float LoudnessMeter::oversampled_peak(ChannelState& state, float sample) const noexcept {
  constexpr std::size_t kMask = 63;
  state.head = (state.head + 1) & kMask;
  state.history[state.head] = sample;
  float peak = std::abs(sample);
  if (factor_ == 1) return peak;
  for (std::size_t k = 0; k < factor_; ++k) {
    const float* taps = phases_.data() + k * taps_per_phase_;
    float value = 0.0F;
    for (std::size_t i = 0; i < taps_per_phase_; ++i) value += taps[i] * state.history[(state.head - i) & kMask];
    peak = std::max(peak, std::abs(value));
  }
  return peak;
}

float LoudnessMeter::weigh_channel(ChannelState& state, const float* samples, std::size_t frames) noexcept {
  using loudness_detail::step;
  const Biquad& s = shelf_;
  const Biquad& h = high_pass_;
  double sum = 0.0;
  float peak = 0.0F;
  for (std::size_t i = 0; i < frames; ++i) {
    const float x = samples != nullptr ? samples[i] : 0.0F;
    peak = std::max(peak, oversampled_peak(state, x));
    if (state.weight == 0.0) continue;
    const double shelved = step(x, state.z[0], state.z[1], s.b0, s.b1, s.b2, s.a1, s.a2);
    const double y = step(shelved, state.z[2], state.z[3], h.b0, h.b1, h.b2, h.a1, h.a2);
    sum += y * y;
  }
  block_sum_ += state.weight * sum;
  return peak;
}

double LoudnessMeter::recent_power(std::size_t count) const noexcept {
  double sum = 0.0;
  for (std::size_t i = 1; i <= count; ++i) sum += recent_[(blocks_ - i) % recent_.size()];
  return sum / double(count);
}

void LoudnessMeter::finish_block() noexcept {
  using namespace loudness_detail;
  recent_[blocks_ % recent_.size()] = block_sum_ / double(block_frames_);
  ++blocks_;
  filled_ = 0;
  block_sum_ = 0.0;
  if (blocks_ >= kMomentaryBlocks) gating_.add(recent_power(kMomentaryBlocks));
  // Short-term values for the range: 3 s windows, one every second.
  if (blocks_ >= kShortBlocks && blocks_ % 10 == 0) short_.add(recent_power(kShortBlocks));
}

template <typename Span>
void LoudnessMeter::process_any(std::span<const Span> buffers, std::size_t frames) noexcept {
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t n = std::min(frames - done, block_frames_ - filled_);
    for (std::size_t c = 0; c < channels_.size(); ++c) {
      const bool present = c < buffers.size() && buffers[c].size() >= done + n;
      const float peak = weigh_channel(channels_[c], present ? buffers[c].data() + done : nullptr, n);
      true_peak_ = std::max(true_peak_, peak);
    }
    filled_ += n;
    done += n;
    if (filled_ == block_frames_) finish_block();
  }
}

void LoudnessMeter::process(std::span<const std::span<const float>> buffers, std::size_t frames) noexcept {
  process_any(buffers, frames);
}

void LoudnessMeter::process(std::span<const std::span<float>> buffers, std::size_t frames) noexcept {
  process_any(buffers, frames);
}

float LoudnessMeter::momentary_lufs() const noexcept {
  if (blocks_ < loudness_detail::kMomentaryBlocks) return kFloor;
  return loudness_detail::reading(recent_power(loudness_detail::kMomentaryBlocks));
}

float LoudnessMeter::short_term_lufs() const noexcept {
  if (blocks_ < loudness_detail::kMomentaryBlocks) return kFloor;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(blocks_, loudness_detail::kShortBlocks));
  return loudness_detail::reading(recent_power(count));
}

float LoudnessMeter::integrated_lufs() const noexcept {
  const Histogram& h = gating_;
  if (h.total == 0) return kFloor;
  // The relative gate lies 10 LU below the loudness of every block above -70.
  const double gate = h.power / double(h.total) * 0.1;
  double power = 0.0;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    if (h.counts[i] == 0 || h.powers[i] / double(h.counts[i]) < gate) continue;
    power += h.powers[i];
    count += h.counts[i];
  }
  if (count == 0) return kFloor;
  return loudness_detail::reading(power / double(count));
}

float LoudnessMeter::loudness_range() const noexcept {
  const Histogram& h = short_;
  if (h.total == 0) return 0.0F;
  // Short-term values 20 LU below their mean power are left out.
  const double gate = h.power / double(h.total) * 0.01;
  std::uint64_t kept = 0;
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    if (h.counts[i] != 0 && h.powers[i] / double(h.counts[i]) >= gate) kept += h.counts[i];
  }
  if (kept == 0) return 0.0F;
  const auto low_rank = static_cast<std::uint64_t>(double(kept - 1) * 0.10 + 0.5);
  const auto high_rank = static_cast<std::uint64_t>(double(kept - 1) * 0.95 + 0.5);
  double low = 0.0;
  double high = 0.0;
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < h.counts.size(); ++i) {
    if (h.counts[i] == 0 || h.powers[i] / double(h.counts[i]) < gate) continue;
    const double level = loudness_detail::loudness_of(h.powers[i] / double(h.counts[i]));
    if (seen <= low_rank && low_rank < seen + h.counts[i]) low = level;
    if (seen <= high_rank && high_rank < seen + h.counts[i]) high = level;
    seen += h.counts[i];
  }
  return static_cast<float>(high - low);
}

}  // namespace davud_dsp::meter
