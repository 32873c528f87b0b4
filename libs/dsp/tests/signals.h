#pragma once
// Test signals and the pitch measures the stretch and warp tests judge them by.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_signals {

// `n` samples of a sine at `hz`, amplitude 0.5, starting at phase 0.
inline std::vector<float> tone(std::size_t n, double hz, double rate) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.5F * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return v;
}

// Frequency from the rising zero crossings of [from, to), interpolated between samples.
inline double measured_hz(const std::vector<float>& v, std::size_t from, std::size_t to, double rate) {
  double first = -1.0, last = -1.0;
  int cycles = -1;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0.0F && v[i] >= 0.0F) {
      const double at = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = at;
      last = at;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

inline double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace test_signals
