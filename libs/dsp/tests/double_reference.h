#pragma once
// The equaliser's and the compressor's rules written out in double
// precision, sample by sample, as the judges of their fast float kernels:
// every output sample must lie within -120 dB of full scale (1e-6, scaled
// up for outputs louder than full scale) of what these give.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "davud/dsp/biquad.h"

namespace double_reference {

using Channels = std::vector<std::vector<float>>;
using Exact = std::vector<std::vector<double>>;

inline constexpr double kTolerance = 1e-6;  // -120 dB of full scale

// Transposed direct form II in double through every stage, each channel on
// its own, the output scaled by `gain`. The coefficients are the stored
// ones (the design keeps them as floats); nothing is flushed.
template <std::size_t N, class In = Channels>
Exact filtered(const In& in, const std::array<davud_dsp::Coeffs, N>& stages, double gain) {
  Exact out;
  for (const auto& channel : in) {
    std::array<double, N> s1{};
    std::array<double, N> s2{};
    std::vector<double> y(channel.size());
    for (std::size_t k = 0; k < channel.size(); ++k) {
      double x = static_cast<double>(channel[k]);
      for (std::size_t i = 0; i < N; ++i) {
        const davud_dsp::Coeffs& c = stages[i];
        const double v = c.b0 * x + s1[i];
        s1[i] = s2[i] + c.b1 * x - c.a1 * v;
        s2[i] = c.b2 * x - c.a2 * v;
        x = v;
      }
      y[k] = x * gain;
    }
    out.push_back(std::move(y));
  }
  return out;
}

struct CompressorSettings {
  double threshold = -20.0;
  double ratio = 4.0;
  double attack_ms = 10.0;
  double release_ms = 100.0;
  double knee = 6.0;
  double makeup_db = 0.0;
  double mix = 1.0;
};

// The one-pole coefficient of a time, stored as a float as the processor stores it.
inline double one_pole(double ms, double rate) {
  const double n = ms * rate / 1000.0;
  return n < 0.001 ? 0.0 : static_cast<float>(std::exp(-1.0 / n));
}

// The feed-forward compressor without look-ahead or detector filter, its
// makeup and mix at rest (its coefficients, makeup and mix stored as floats): the peak over the channels in dB, the soft knee,
// the reduction followed with the attack or release coefficient, and its
// gain on every channel. `envelope` carries the last reduction out.
template <class In = Channels>
Exact compressed(const In& in, const CompressorSettings& s, double rate, double* envelope = nullptr) {
  Exact out(in.size(), std::vector<double>(in.empty() ? 0 : in.front().size()));
  const double attack = one_pole(s.attack_ms, rate);
  const double release = one_pole(s.release_ms, rate);
  const double slope = 1.0 - 1.0 / std::max(s.ratio, 1.0);
  const double makeup = static_cast<float>(std::pow(10.0, s.makeup_db / 20.0));
  const double mix = static_cast<float>(s.mix);
  double e = 0.0;
  for (std::size_t k = 0; k < out.front().size(); ++k) {
    double d = 0.0;
    for (const auto& channel : in) {
      if (std::isfinite(channel[k])) d = std::max(d, std::fabs(static_cast<double>(channel[k])));  // a float's or a double's
    }
    const double level = d > 0.0 ? std::max(20.0 * std::log10(d), -144.0) : -144.0;
    const double x = level - s.threshold;
    double reduction = x > 0.0 ? x * slope : 0.0;
    if (s.knee > 0.001 && 2.0 * std::fabs(x) <= s.knee) reduction = slope * (x + s.knee / 2.0) * (x + s.knee / 2.0) / (2.0 * s.knee);
    e = reduction + (e - reduction) * (reduction > e ? attack : release);
    const double gain = e >= 144.0 ? 0.0 : std::pow(10.0, -e / 20.0);
    for (std::size_t c = 0; c < in.size(); ++c) {
      const double y = static_cast<double>(in[c][k]);
      out[c][k] = y * gain * makeup * mix + y * (1.0 - mix);
    }
  }
  if (envelope) *envelope = e;
  return out;
}

// The largest distance of `got` from `want`, each sample's scaled down by
// the reference's own size where that is louder than full scale.
inline double worst_error(const Channels& got, const Exact& want) {
  double worst = 0.0;
  for (std::size_t c = 0; c < got.size(); ++c) {
    for (std::size_t k = 0; k < got[c].size(); ++k) {
      const double scale = std::max(1.0, std::fabs(want[c][k]));
      worst = std::max(worst, std::fabs(static_cast<double>(got[c][k]) - want[c][k]) / scale);
    }
  }
  return worst;
}

}  // namespace double_reference
