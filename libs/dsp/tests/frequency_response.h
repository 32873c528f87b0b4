#pragma once
// The magnitude of an impulse response at one frequency, by a direct DFT in
// long double: an independent view of what a filter actually did.

#include <cmath>
#include <complex>
#include <numbers>
#include <span>

namespace davud_dsp_test {

inline double response_db(std::span<const float> impulse_response, double freq, double sample_rate) {
  const long double w = 2 * std::numbers::pi_v<long double> * freq / sample_rate;
  std::complex<long double> sum = 0;
  for (std::size_t n = 0; n < impulse_response.size(); ++n) sum += static_cast<long double>(impulse_response[n]) * std::polar(1.0L, -w * static_cast<long double>(n));
  return static_cast<double>(20 * std::log10(std::abs(sum)));
}

}  // namespace davud_dsp_test
