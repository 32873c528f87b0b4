#pragma once
// The small pieces the channel strip is built from: a second-order section and
// its designer from an analog prototype, one-pole filters, the soft clipper and
// the Gaussian noise draw. Double precision, allocation-free.

#include <cstdint>

namespace tkv {

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0), s in rad/s.
struct AnalogPrototype {
  double b2 = 0.0, b1 = 0.0, b0 = 0.0, a2 = 0.0, a1 = 0.0, a0 = 0.0;
};

// Transposed direct form II.
struct Biquad {
  BiquadCoefficients c;
  double s1 = 0.0, s2 = 0.0;

  double process(double x) {
    const double y = c.b0 * x + s1;
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
  }
  void reset() { s1 = s2 = 0.0; }
};

// Magnitude-matched design (equal to the analog magnitude at DC, Nyquist and
// `match_w`, poles mapped impulse-invariantly); a prewarped bilinear transform
// where the poles sit too close to Nyquist or the prototype is not a proper
// second-order denominator.
BiquadCoefficients design_matched_biquad(const AnalogPrototype& prototype, double fs, double match_w);

// Unity gain at Nyquist, zero at DC.
struct OnePoleHighPass {
  double p = 0.0, a = 1.0, x1 = 0.0, y1 = 0.0;
  void design(double fc, double fs);
  double process(double x) {
    const double y = a * (x - x1) + p * y1;
    x1 = x;
    y1 = y;
    return y;
  }
  void reset() { x1 = y1 = 0.0; }
};

struct OnePoleLowPass {
  double c = 1.0, y = 0.0;
  double process(double x) { return y += c * (x - y); }
  void reset() { y = 0.0; }
};

// Coefficient of a one-pole follower for a corner frequency or a time constant.
double corner_coefficient(double fc, double fs);
double time_constant_coefficient(double tau, double fs);

// Unchanged up to 0.8 of the ceiling, then a tanh knee that approaches it.
double soft_clip(double x, double ceiling);

// Mean 0, variance 1, within +-3.4641: four xorshift32 draws summed.
double gauss_noise(std::uint32_t& state);

}  // namespace tkv
