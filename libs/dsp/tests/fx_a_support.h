/*
 * Builds test tones, converts between linear level and decibels, and runs a processor over one or
 * two channels. The run helpers pass views of the caller's vectors, so the output replaces the
 * input.
 */
#pragma once
// Small signal helpers shared by the tests of the dynamics, strip, utility
// and dither processors.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "davud/dsp/plugin.h"

namespace davud_dsp_test::fx_a {

inline std::vector<float> sine(float amplitude, double freq, std::size_t n, double rate = 48000.0) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  return out;
}

inline float peak_of(std::span<const float> x) {
  float p = 0;
  for (float s : x) p = std::max(p, std::fabs(s));
  return p;
}

// Expects a positive level: zero gives minus infinity and a negative value gives NaN, so pass a
// peak, not a raw sample.
inline float to_db(float x) { return 20.0f * std::log10(x); }
inline float from_db(float db) { return std::pow(10.0f, db / 20.0f); }

inline void run_mono(davud_dsp::Plugin& p, std::vector<float>& x) {
  const std::span<float> channels[] = {x};
  p.process(channels, x.size());
}

inline void run_stereo(davud_dsp::Plugin& p, std::vector<float>& l, std::vector<float>& r) {
  const std::span<float> channels[] = {l, r};
  p.process(channels, std::min(l.size(), r.size()));
}

}  // namespace davud_dsp_test::fx_a
