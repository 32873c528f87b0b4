#pragma once
// Branch-free elementary functions for the processors' block loops. They
// work in double precision, so their float results are the correctly
// rounded values nearly always (an ulp off at worst), and a loop that calls
// only them vectorises, where a loop of library calls runs one at a time.

#include <bit>
#include <cstdint>

namespace davud_dsp::plugins::block_math {

// e^x for |x| <= 700: x = k ln 2 + r with |r| <= ln 2 / 2, e^r by its
// Taylor series to r^13 (error below 1e-17), 2^k put into the exponent.
inline double exp_of(double x) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer kept in the low bits
  const double shifted = x * kLog2e + kShifter;
  const double k = shifted - kShifter;
  const double r = (x - k * kLn2High) - k * kLn2Low;
  double p = 1.0 / 6227020800.0;
  p = p * r + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const std::int64_t k_bits = std::bit_cast<std::int64_t>(shifted) - std::bit_cast<std::int64_t>(kShifter);
  const double scale = std::bit_cast<double>((k_bits + 1023) << 52);
  return p * scale;
}

// tanh of a finite float (beyond +-20 it is +-1 to the last bit).
inline float tanh_of(float x) {
  double v = static_cast<double>(x);
  v = v < -20.0 ? -20.0 : v;
  v = v > 20.0 ? 20.0 : v;
  const double t = exp_of(2.0 * v);
  return static_cast<float>((t - 1.0) / (t + 1.0));
}

// tan(x) for 0 <= x < pi / 2 - 0.01, as a ratio of the sine and cosine
// series (to x^21 and x^22: error below 1e-16 up there).
inline float tan_of(float angle) {
  const double x = static_cast<double>(angle);
  const double x2 = x * x;
  double s = 1.0 / 51090942171709440000.0;
  s = s * x2 - 1.0 / 121645100408832000.0;
  s = s * x2 + 1.0 / 355687428096000.0;
  s = s * x2 - 1.0 / 1307674368000.0;
  s = s * x2 + 1.0 / 6227020800.0;
  s = s * x2 - 1.0 / 39916800.0;
  s = s * x2 + 1.0 / 362880.0;
  s = s * x2 - 1.0 / 5040.0;
  s = s * x2 + 1.0 / 120.0;
  s = s * x2 - 1.0 / 6.0;
  s = s * x2 + 1.0;
  double c = -1.0 / 1124000727777607680000.0;
  c = c * x2 + 1.0 / 2432902008176640000.0;
  c = c * x2 - 1.0 / 6402373705728000.0;
  c = c * x2 + 1.0 / 20922789888000.0;
  c = c * x2 - 1.0 / 87178291200.0;
  c = c * x2 + 1.0 / 479001600.0;
  c = c * x2 - 1.0 / 3628800.0;
  c = c * x2 + 1.0 / 40320.0;
  c = c * x2 - 1.0 / 720.0;
  c = c * x2 + 1.0 / 24.0;
  c = c * x2 - 0.5;
  c = c * x2 + 1.0;
  return static_cast<float>(x * s / c);
}

}  // namespace davud_dsp::plugins::block_math
