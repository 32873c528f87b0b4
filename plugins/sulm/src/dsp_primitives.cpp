/*
 * Computes filter coefficients from analog descriptions and supplies the stateless parts of the
 * signal path. The designers return or set coefficients for a given sample rate and leave the
 * running filter state alone. Only the noise generator changes anything between calls, through the
 * state its caller passes in.
 */
#include "dsp_primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tkv {

namespace {

constexpr double pi = std::numbers::pi;

// Puts s = j*omega into the prototype: the even powers form the real part and the odd power the
// imaginary part.
double squared_magnitude(const AnalogPrototype& h, double omega) {
  const double o2 = omega * omega;
  const double num = (h.b0 - h.b2 * o2) * (h.b0 - h.b2 * o2) + (h.b1 * omega) * (h.b1 * omega);
  const double den = (h.a0 - h.a2 * o2) * (h.a0 - h.a2 * o2) + (h.a1 * omega) * (h.a1 * omega);
  return num / den;
}

BiquadCoefficients bilinear(const AnalogPrototype& h, double fs, double wp) {
  const double t = 1.0 / fs;
  // Chosen so that the analog and digital responses agree at wp. Dividing by d below makes the
  // leading denominator coefficient 1.
  const double k = wp / std::tan(wp * t / 2.0);
  const double k2 = k * k;
  const double d = h.a0 + h.a1 * k + h.a2 * k2;
  BiquadCoefficients c;
  c.b0 = (h.b0 + h.b1 * k + h.b2 * k2) / d;
  c.b1 = 2.0 * (h.b0 - h.b2 * k2) / d;
  c.b2 = (h.b0 - h.b1 * k + h.b2 * k2) / d;
  c.a1 = 2.0 * (h.a0 - h.a2 * k2) / d;
  c.a2 = (h.a0 - h.a1 * k + h.a2 * k2) / d;
  return c;
}

// At zero, k would be 0/0, and at pi*fs (Nyquist) the tangent has its pole; both ends are kept
// away.
double limit_prewarp(double wp, double fs) { return std::min(std::max(wp, 0.001), 0.98 * pi * fs); }

}  // namespace

BiquadCoefficients design_matched_biquad(const AnalogPrototype& h, double fs, double match_w) {
  const double t = 1.0 / fs;
  if (h.a2 <= 0.0 || h.a0 <= 0.0) return bilinear(h, fs, limit_prewarp(match_w, fs));
  const double w0 = std::sqrt(h.a0 / h.a2);
  const double zeta = h.a1 / (2.0 * std::sqrt(h.a0 * h.a2));
  // Natural frequency in radians per sample, with pi at Nyquist. At 48 kHz the 0.9 limit below is
  // 21.6 kHz; the second test looks at the damped frequency of a complex pole pair.
  const double hn = w0 * t;
  if (hn > 0.9 * pi || (zeta < 1.0 && std::sqrt(1.0 - zeta * zeta) * hn > 0.85 * pi))
    return bilinear(h, fs, limit_prewarp(std::min(0.9 * pi * fs, match_w), fs));

  BiquadCoefficients c;
  const double decay = std::exp(-zeta * hn);
  // Below critical damping the poles are a complex pair, hence the cosine; above it they are real
  // and the cosine becomes a cosh.
  c.a1 = zeta <= 1.0 ? -2.0 * decay * std::cos(hn * std::sqrt(1.0 - zeta * zeta))
                     : -2.0 * decay * std::cosh(hn * std::sqrt(zeta * zeta - 1.0));
  c.a2 = decay * decay;
  // q0 and q1 are the squared denominator at DC and Nyquist. p0 and p1 are the squared numerators
  // needed there to reach the analog magnitude.
  const double q0 = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
  const double q1 = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
  const double q2 = -4.0 * c.a2;
  const double p0 = std::max(squared_magnitude(h, 0.0) * q0, 0.0);
  const double p1 = std::max(squared_magnitude(h, pi * fs) * q1, 0.0);
  // Kept off both ends, where phi2 is zero and the division for p2 would fail.
  const double m = std::clamp(match_w * t, 1e-7, 0.98 * pi);
  const double phi1 = std::sin(m / 2.0) * std::sin(m / 2.0);
  const double phi0 = 1.0 - phi1;
  const double phi2 = 4.0 * phi0 * phi1;
  const double hm = squared_magnitude(h, m * fs);
  const double p2 = ((q0 * phi0 + q1 * phi1 + q2 * phi2) * hm - p0 * phi0 - p1 * phi1) / phi2;
  const double r0 = std::sqrt(p0);
  const double r1 = std::sqrt(p1);
  const double w = (r0 + r1) / 2.0;
  // Turns the squared terms back into coefficients. While the root's argument is not negative, b0
  // + b2 equals w, so the sum at DC is r0 and the alternating sum at Nyquist is r1.
  c.b0 = (w + std::sqrt(std::max(w * w + p2, 0.0))) / 2.0;
  c.b1 = (r0 - r1) / 2.0;
  c.b2 = c.b0 == 0.0 ? 0.0 : -p2 / (4.0 * c.b0);
  return c;
}

void OnePoleHighPass::design(double fc, double fs) {
  p = std::exp(-2.0 * std::numbers::pi * fc / fs);
  a = (1.0 + p) / 2.0;
}

double corner_coefficient(double fc, double fs) {
  // A coefficient of 1 makes a one-pole low-pass follow its input at once.
  return fs <= 0.0 ? 1.0 : 1.0 - std::exp(-2.0 * std::numbers::pi * fc / fs);
}

double time_constant_coefficient(double tau, double fs) {
  // tau is in seconds: 10 ms at 48 kHz gives 1 - exp(-1/480), about 0.0021.
  return fs <= 0.0 || tau <= 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (fs * tau));
}

double soft_clip(double x, double ceiling) {
  const double threshold = 0.8 * ceiling;
  const double knee = 0.2 * ceiling;
  const double magnitude = std::abs(x);
  if (magnitude <= threshold) return x;
  // The curve leaves the threshold with slope 1, so there is no corner. With a ceiling of 1, an
  // input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
  const double shaped = threshold + knee * std::tanh((magnitude - threshold) / knee);
  return x < 0.0 ? -shaped : shaped;
}

// The state must not start at zero: xorshift maps zero to itself, and each draw would then return
// -3.4641.
double gauss_noise(std::uint32_t& state) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sum += static_cast<double>(state) * 2.3283064365386963e-10;
  }
  // Four uniform draws have mean 2 and variance 1/3, so subtracting 2 and multiplying by the
  // square root of 3 gives mean 0 and variance 1.
  return (sum - 2.0) * 1.7320508075688772;
}

}  // namespace tkv
