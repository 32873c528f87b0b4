#pragma once
// Signals and measurements shared by the tests of the reverbs, the pitch
// shifter and the modulated delays.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "davud/dsp/plugin.h"

namespace davud_dsp_test::fx_b {

inline std::vector<float> sine_wave(double freq, double rate, std::size_t n, float amplitude = 0.5f) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  return out;
}

inline std::vector<float> impulse(std::size_t n, std::size_t at = 0) {
  std::vector<float> out(n, 0.0f);
  if (at < n) out[at] = 1.0f;
  return out;
}

// Runs a processor over planar buffers in blocks of `block` frames.
inline void run_blocks(davud_dsp::Plugin& p, std::vector<std::vector<float>>& buffers, std::size_t block = 512) {
  const std::size_t frames = buffers.empty() ? 0 : buffers.front().size();
  std::vector<std::span<float>> views(buffers.size());
  for (std::size_t start = 0; start < frames; start += block) {
    const std::size_t n = std::min(block, frames - start);
    for (std::size_t c = 0; c < buffers.size(); ++c) views[c] = std::span<float>(buffers[c].data() + start, n);
    p.process(views, n);
  }
}

inline float peak_of(std::span<const float> x) {
  float p = 0.0f;
  for (float s : x) p = std::max(p, std::fabs(s));
  return p;
}

// The index of the largest magnitude.
inline std::size_t argmax_abs(std::span<const float> x) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  }
  return best;
}

// Magnitude of the Hann-windowed spectrum at one frequency (the sinusoids by
// a rotation recurrence, in double).
inline double windowed_magnitude(std::span<const float> x, double freq, double rate) {
  const double w = 2 * std::numbers::pi * freq / rate;
  const double hann_step = 2 * std::numbers::pi / (static_cast<double>(x.size()) - 1);
  const double cw = std::cos(w), sw = std::sin(w), ch = std::cos(hann_step), sh = std::sin(hann_step);
  double c = 1.0, s = 0.0, hc = 1.0, hs = 0.0, re = 0.0, im = 0.0;
  for (float v : x) {
    const double weighted = (0.5 - 0.5 * hc) * v;
    re += weighted * c;
    im -= weighted * s;
    const double c2 = c * cw - s * sw;
    s = s * cw + c * sw, c = c2;
    const double hc2 = hc * ch - hs * sh;
    hs = hs * ch + hc * sh, hc = hc2;
  }
  return std::hypot(re, im);
}

// The spectral peak between lo and hi Hz: a coarse scan, then a fine one
// around the best bin.
inline double spectral_peak_hz(std::span<const float> x, double rate, double lo, double hi) {
  auto scan = [&](double from, double to, double step) {
    double best = from, best_mag = -1.0;
    for (double f = from; f <= to; f += step) {
      const double m = windowed_magnitude(x, f, rate);
      if (m > best_mag) best_mag = m, best = f;
    }
    return best;
  };
  const double coarse = scan(lo, hi, 1.0);
  return scan(coarse - 1.0, coarse + 1.0, 0.02);
}

inline double cents_between(double f, double reference) { return 1200.0 * std::log2(f / reference); }

}  // namespace davud_dsp_test::fx_b
