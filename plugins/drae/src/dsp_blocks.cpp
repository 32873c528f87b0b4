/*
 * Designs biquad filters, resamples by two through a half-band FIR and runs a radix-2 FFT. The
 * filter designs compute raw coefficients and pass them through set_normalised, which divides a0
 * out. The FIR's coefficients are worked out once and shared, while each HalfbandFir keeps its own
 * two 64-entry histories. An Fft needs prepare before its transforms, which rely on the size and
 * tables set there.
 */
#include "dsp_blocks.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace drae {

namespace {

struct Trig {
  double c, s;
};

Trig trig(double fs, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / fs;
  return {std::cos(w), std::sin(w)};
}

void set_normalised(Biquad& f, double b0, double b1, double b2, double a0, double a1, double a2) {
  f.b0 = b0 / a0;
  f.b1 = b1 / a0;
  f.b2 = b2 / a0;
  f.a1 = a1 / a0;
  f.a2 = a2 / a0;
}

// Zeroth-order modified Bessel function by its power series.
double bessel_i0(double x) {
  // Each term is the last one times (x / 2k) squared; x = 2 gives 1 + 1 + 0.25 + 0.028 and so on,
  // about 2.28.
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

}  // namespace

void Biquad::flush_tiny_state() {
  // A decaying state would otherwise sink into subnormal numbers, which many processors handle
  // slowly.
  if (std::abs(z1) < 1e-20) z1 = 0.0;
  if (std::abs(z2) < 1e-20) z2 = 0.0;
}

void design_high_pass(Biquad& f, double fs, double hz) {
  const auto [c, s] = trig(fs, hz);
  // alpha is sin(w) / (2Q), so 1.414 means a Q of about 0.707. It must stay above 0, so hz belongs
  // strictly between 0 and fs / 2; just past that the filter turns unstable.
  const double alpha = s / 1.414;
  set_normalised(f, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void design_low_pass(Biquad& f, double fs, double hz) {
  const auto [c, s] = trig(fs, hz);
  const double alpha = s / 1.414;
  set_normalised(f, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void design_band_pass(Biquad& f, double fs, double hz) {
  const auto [c, s] = trig(fs, hz);
  const double alpha = s;
  set_normalised(f, alpha, 0.0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void design_peak_alpha(Biquad& f, double fs, double hz, double gain_db, double alpha_divisor) {
  if (std::abs(gain_db) < 1e-4) {
    f.set_identity();
    return;
  }
  const auto [c, s] = trig(fs, hz);
  const double alpha = s / alpha_divisor;
  // The square root of the linear gain, since the peak's height is a * a: for 6 dB, 1.413 squared
  // is about 1.995.
  const double a = std::pow(10.0, gain_db / 40.0);
  set_normalised(f, 1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

void design_peak(Biquad& f, double fs, double hz, double gain_db, double q) {
  design_peak_alpha(f, fs, hz, gain_db, 2.0 * q);
}

void design_low_shelf(Biquad& f, double fs, double hz, double gain_db) {
  if (std::abs(gain_db) < 1e-4) {
    f.set_identity();
    return;
  }
  const auto [c, s] = trig(fs, hz);
  const double alpha = s / 1.4;
  const double a = std::pow(10.0, gain_db / 40.0);
  const double k = 2.0 * std::sqrt(a) * alpha;
  // At 0 Hz the gain is a * a, and far above hz it falls back to 1.
  set_normalised(f, a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c),
                                    a * ((a + 1) - (a - 1) * c - k), (a + 1) + (a - 1) * c + k,
                                    -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k);
}

double biquad_magnitude_db(const Biquad& f, double fs, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / fs;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
  // The floor keeps log10 away from 0 and limits a null to -240 dB.
  return 20.0 * std::log10(std::max(std::abs(h), 1e-12));
}

const std::array<double, halfband_taps>& halfband_coefficients() {
  static const std::array<double, halfband_taps> taps = [] {
    std::array<double, halfband_taps> h{};
    double sum = 0.0;
    for (int n = 0; n < halfband_taps; ++n) {
      const int m = n - halfband_delay;
      // The centre tap is set by hand because the formula would divide 0 by 0 there.
      double v = m == 0 ? 0.5 : std::sin(m * std::numbers::pi / 2.0) / (m * std::numbers::pi);
      const double r = static_cast<double>(n) / halfband_delay - 1.0;
      v *= bessel_i0(8.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) /
           bessel_i0(8.0);
      h[static_cast<std::size_t>(n)] = v;
      sum += v;
    }
    // Scales the sum to 1 so that a constant signal passes unchanged.
    for (double& v : h) v /= sum;
    return h;
  }();
  return taps;
}

void HalfbandFir::clear() {
  up_.fill(0.0);
  down_.fill(0.0);
  up_pos_ = down_pos_ = 0;
}

double HalfbandFir::evaluate(const std::array<double, 64>& history, int newest) const {
  const auto& h = halfband_coefficients();
  double acc = 0.0;
  // The mask wraps negative indices too: newest 2 and n 5 read slot -3 & 63 = 61.
  for (int n = 0; n < halfband_taps; ++n) acc += h[static_cast<std::size_t>(n)] * history[static_cast<std::size_t>((newest - n) & 63)];
  return acc;
}

void HalfbandFir::upsample(float in, float& out0, float& out1) {
  up_pos_ = (up_pos_ + 1) & 63;
  // Doubled because every other sample fed in is 0, which would halve the level.
  up_[static_cast<std::size_t>(up_pos_)] = 2.0 * in;
  out0 = static_cast<float>(evaluate(up_, up_pos_));
  up_pos_ = (up_pos_ + 1) & 63;
  up_[static_cast<std::size_t>(up_pos_)] = 0.0;
  out1 = static_cast<float>(evaluate(up_, up_pos_));
}

float HalfbandFir::downsample(float in0, float in1) {
  // The output is taken at the phase of the first sample of the pair, the
  // one that carries the input's instants: that makes the up/down pair
  // delay by exactly 23 base-rate samples (the other phase gives 22.5).
  down_pos_ = (down_pos_ + 1) & 63;
  down_[static_cast<std::size_t>(down_pos_)] = in0;
  const double out = evaluate(down_, down_pos_);
  down_pos_ = (down_pos_ + 1) & 63;
  down_[static_cast<std::size_t>(down_pos_)] = in1;
  return static_cast<float>(out);
}

void Fft::prepare(int size) {
  size_ = size;
  int bits = 0;
  while ((1 << bits) < size) ++bits;
  reversed_.assign(static_cast<std::size_t>(size), 0);
  for (int i = 0; i < size; ++i) {
    int r = 0;
    // Mirrors the low bits of i: at size 8, index 1 (001) goes to 4 (100). The size must be a
    // power of two.
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    reversed_[static_cast<std::size_t>(i)] = r;
  }
  twiddles_.resize(static_cast<std::size_t>(size / 2));
  for (int k = 0; k < size / 2; ++k) {
    const double a = -2.0 * std::numbers::pi * k / size;
    twiddles_[static_cast<std::size_t>(k)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
}

void Fft::transform(std::complex<float>* data, bool inverse) const {
  for (int i = 0; i < size_; ++i) {
    const int r = reversed_[static_cast<std::size_t>(i)];
    // Swapping only when r > i moves each pair once; a second swap would undo the first.
    if (r > i) std::swap(data[i], data[r]);
  }
  // Plain float arithmetic: packing std::complex<float> through registers
  // costs store-forwarding stalls that make the transform several times slower.
  float* d = reinterpret_cast<float*>(data);
  const float* tw = reinterpret_cast<const float*>(twiddles_.data());
  const float sign = inverse ? -1.0f : 1.0f;
  for (int span = 2; span <= size_; span *= 2) {
    const int half = span / 2;
    // Shorter spans step through the same table in larger strides: at size 8 and span 4, k = 1
    // reads entry 2, which is -i.
    const int step = size_ / span;
    for (int start = 0; start < size_; start += span) {
      for (int k = 0; k < half; ++k) {
        const float wr = tw[2 * k * step];
        const float wi = sign * tw[2 * k * step + 1];
        float* a = d + 2 * (start + k);
        float* b = d + 2 * (start + k + half);
        const float br = b[0] * wr - b[1] * wi;
        const float bi = b[0] * wi + b[1] * wr;
        // b is written first, while a still holds its old value.
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

void Fft::forward(std::complex<float>* data) const { transform(data, false); }

void Fft::inverse(std::complex<float>* data) const {
  transform(data, true);
  // transform itself does not scale, so this makes forward followed by inverse return the input,
  // up to rounding.
  const float scale = 1.0f / static_cast<float>(size_);
  for (int i = 0; i < size_; ++i) data[i] *= scale;
}

}  // namespace drae
