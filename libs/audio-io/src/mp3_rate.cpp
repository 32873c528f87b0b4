/*
 * Resamples float channels with a table of Kaiser-windowed sinc filters, and can low-pass on the
 * way. Rate::make builds the table once; push appends input to inputs_ and gives the outputs whose
 * whole filter window has arrived; finish pads the end with zeros and gives the rest. Both go
 * through give_until, where produced_ is the index of the next output, total_ counts the real
 * input frames and base_ is the stream index of the first stored sample.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "davud/audio-io/mp3_rate.h"

namespace davud_audio_io {
namespace {

constexpr double KAISER_BETA = 9.62046;  // 96 dB stopband
constexpr double ATTENUATION_TERM = 88.0;  // 96 - 8
constexpr double WIDTH_FACTOR = 14.357078426905355;  // 2.285 * 2 pi
constexpr std::size_t MIN_HALF = 8;
constexpr std::size_t MAX_HALF = 2048;
constexpr std::uint64_t DROP_STEP = 4096;

// The zeroth-order modified Bessel function by its power series.
double bessel_i0(double x) {
  // Each term is the one before times (x / 2k)^2. For x = 2 the terms are 1, 1, 0.25, 0.0278 and
  // so on, until a term no longer matters to the sum.
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1;; ++k) {
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
    if (term <= 1e-12 * sum) return sum;
  }
}

__extension__ using U128 = unsigned __int128;

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::mp3 {

std::optional<Rate> Rate::make(std::size_t channels, std::uint32_t from, std::uint32_t to, bool low_pass,
                               double cutoff_hz) {
  if (from == to && !low_pass) return std::nullopt;
  Rate rate;
  rate.from_ = from;
  rate.to_ = to;
  rate.inputs_.assign(channels, {});

  const double nyquist = std::min(from, to) * 0.5;
  const double edge = 0.907 * nyquist;
  const double pass = low_pass ? std::min(cutoff_hz, edge) : std::min(edge, 20'000.0);
  const double width = low_pass ? 1'500.0 : 2'000.0;
  const double stop = std::min(pass + width, nyquist);
  // From 48000 to 44100 without low-pass, pass is 19999.35 and stop 21999.35, so taps is 88 /
  // (2000 / 48000 * 14.357) rounded up, 148, and half_ becomes 74.
  const double taps = std::ceil(ATTENUATION_TERM / ((stop - pass) / from * WIDTH_FACTOR));
  // The negated test is also true for NaN, so neither NaN nor a huge count reaches the integer
  // cast.
  const std::size_t n = !(taps < static_cast<double>(std::numeric_limits<std::size_t>::max() / 2))
                            ? std::numeric_limits<std::size_t>::max() / 2
                            : static_cast<std::size_t>(std::max(taps, 0.0));
  rate.half_ = std::clamp<std::size_t>((n + 1) / 2, MIN_HALF, MAX_HALF);

  const std::size_t length = 2 * rate.half_;
  const double fc = (pass + stop) / 2.0 / from;
  const double i0_beta = bessel_i0(KAISER_BETA);
  const double half = static_cast<double>(rate.half_);
  rate.table_.resize(PHASES * length);
  for (std::size_t p = 0; p < PHASES; ++p) {
    float* phase = rate.table_.data() + p * length;
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
      // Distance in input samples from tap i to an output lying p / 256 past an input sample; tap
      // half - 1 is that sample.
      const double f = static_cast<double>(i) - (half - 1.0) - static_cast<double>(p) / 256.0;
      const double arg = 2.0 * std::numbers::pi * fc * f;
      const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
      const double x = f / half;
      const double window = std::abs(x) >= 1.0 ? 0.0 : bessel_i0(KAISER_BETA * std::sqrt(1.0 - x * x)) / i0_beta;
      const double tap = sinc * 2.0 * fc * window;
      phase[i] = static_cast<float>(tap);
      sum += tap;
    }
    // Dividing by the sum gives each phase a gain of one for a constant signal; otherwise the
    // level would vary with the phase.
    for (std::size_t i = 0; i < length; ++i) phase[i] = static_cast<float>(static_cast<double>(phase[i]) / sum);
  }
  return rate;
}

void Rate::push(ChannelSpans input, std::uint64_t frames, std::span<std::vector<float>> output) {
  for (std::size_t c = 0; c < inputs_.size(); ++c) {
    const std::span<const float> source = c < input.size() ? input[c] : std::span<const float>{};
    auto& list = inputs_[c];
    for (std::uint64_t j = 0; j < frames; ++j) list.push_back(j < source.size() ? source[j] : 0.0f);
  }
  total_ += frames;
  give_until(output, total_, std::numeric_limits<std::uint64_t>::max());
}

void Rate::give_until(std::span<std::vector<float>> output, std::uint64_t available, std::uint64_t limit) {
  const std::size_t length = 2 * half_;
  const std::size_t channels = std::min(output.size(), inputs_.size());
  std::vector<float> coefficients(length);
  for (std::uint64_t i = produced_; i < limit; ++i) {
    // The position is worked out anew from i in whole numbers, so no rounding error builds up over
    // a long stream.
    const U128 position = static_cast<U128>(i) * from_;
    const auto l = static_cast<std::uint64_t>(position / to_);
    const auto rem = static_cast<std::uint64_t>(position % to_);
    // The window's last tap reads input l + half_, so the output waits until that sample is there.
    if (l + half_ >= available) break;
    // Output 1 from 48000 to 44100 has l = 1 and rem = 3900, so pos is 22.64: phases 22 and 23 are
    // blended with weight 0.64. Since t can be 255, the table needs at least 257 phases.
    const double pos = static_cast<double>(rem) / to_ * 256.0;
    const std::size_t t = std::min<std::size_t>(static_cast<std::size_t>(pos), 255);
    const auto w = static_cast<float>(pos - static_cast<double>(t));
    const float* q = table_.data() + t * length;
    const float* r = q + length;
    for (std::size_t k = 0; k < length; ++k) coefficients[k] = q[k] + (r[k] - q[k]) * w;
    // Stored index of the window's first sample: l - half + 1 - base.
    const auto first = static_cast<std::int64_t>(l) - static_cast<std::int64_t>(half_) + 1 -
                       static_cast<std::int64_t>(base_);
    for (std::size_t c = 0; c < channels; ++c) {
      const auto& in = inputs_[c];
      const auto stored = static_cast<std::int64_t>(in.size());
      const std::int64_t k_begin = std::max<std::int64_t>(0, -first);
      const std::int64_t k_end = std::min<std::int64_t>(static_cast<std::int64_t>(length), stored - first);
      float acc = 0.0f;
      for (std::int64_t k = k_begin; k < k_end; ++k) acc += coefficients[static_cast<std::size_t>(k)] *
                                                           in[static_cast<std::size_t>(first + k)];
      output[c].push_back(acc);
    }
    produced_ = i + 1;
  }
  const auto consumed = static_cast<std::uint64_t>(static_cast<U128>(produced_) * from_ / to_);
  const std::uint64_t keep = consumed > half_ ? consumed - half_ : 0;
  // The next window starts at consumed - half_ + 1, so samples before keep are done with. They are
  // dropped in long runs because each erase moves all that is left.
  if (keep > base_ + DROP_STEP) {
    for (auto& in : inputs_) {
      const std::uint64_t drop = std::min<std::uint64_t>(keep - base_, in.size());
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    base_ = keep;
  }
}

void Rate::finish(std::span<std::vector<float>> output) {
  for (auto& in : inputs_) in.insert(in.end(), half_, 0.0f);
  // Rounds the ideal length to nearest: 1000 frames from 48000 to 44100 give 918.75, so 919.
  const std::uint64_t limit =
      static_cast<std::uint64_t>((static_cast<U128>(total_) * to_ + from_ / 2) / from_);
  give_until(output, total_ + half_, limit);
}

}  // namespace davud_audio_io::mp3
