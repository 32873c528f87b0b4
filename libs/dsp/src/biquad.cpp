/*
 * Turns a filter shape, frequency, Q and gain into coefficients divided by a0, and reads back the
 * level such a set gives at a frequency. Design goes from rate and frequency to an angle with its
 * sine and cosine, then through the shape's formula; a caller holding an angle can enter at the
 * second stage. Design and readout take the rate through one helper, so they share its fallback
 * and cap.
 */
#include "davud/dsp/biquad.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp {

namespace {

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

double design_rate(float sample_rate) {
  if (!std::isfinite(sample_rate) || sample_rate < 1000.0f) return kDefaultSampleRate;
  return std::min(static_cast<double>(sample_rate), static_cast<double>(kMaxSampleRate));
}

}  // namespace

DesignAngle DesignAngle::of(float freq, float sample_rate) {
  const double fs = design_rate(sample_rate);
  // Stopping at 0.49 fs keeps w at or below 0.98 pi, where the sine stays positive and tan(w / 2)
  // finite: 30000 Hz at a 48000 Hz rate becomes 23520 Hz.
  const double f = std::isfinite(freq) ? std::clamp(static_cast<double>(freq), 1.0, 0.49 * fs) : 1000.0;
  const double w = kTwoPi * f / fs;
  return {w, std::sin(w), std::cos(w)};
}

Coeffs Coeffs::design(Shape shape, float freq, float q_in, float gain_db, float sample_rate) {
  return design(shape, DesignAngle::of(freq, sample_rate), q_in, gain_db);
}

Coeffs Coeffs::design(Shape shape, const DesignAngle& angle, float q_in, float gain_db) {
  const double q = std::isfinite(q_in) ? std::clamp(static_cast<double>(q_in), 0.025, 100.0) : kButterworthQ;
  const double gain = std::isfinite(gain_db) ? std::clamp(static_cast<double>(gain_db), -48.0, 48.0) : 0.0;

  const double w = angle.w;
  // The square root of the linear gain, because the peak and shelf formulas reach a squared: 12 dB
  // gives a of about 2 and a boost of about 4 times.
  const double a = std::pow(10.0, gain / 40.0);
  const double alpha = angle.sin_w / (2.0 * q);
  const double c = angle.cos_w;
  const double sqrt_a2 = 2.0 * std::sqrt(a) * alpha;

  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
  bool second_order = true;
  switch (shape) {
    case Shape::LowPass:
      // These three sum to 2(1 - c), as do the denominator's, so the gain at 0 Hz is 1.
      b0 = b2 = (1.0 - c) / 2.0;
      b1 = 1.0 - c;
      a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
      break;
    case Shape::HighPass:
      b0 = b2 = (1.0 + c) / 2.0;
      b1 = -(1.0 + c);
      a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
      break;
    case Shape::BandPass:
      b0 = alpha, b1 = 0.0, b2 = -alpha;
      a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
      break;
    case Shape::Notch:
      b0 = 1.0, b1 = -2.0 * c, b2 = 1.0;
      a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
      break;
    case Shape::Peak:
      b0 = 1.0 + alpha * a, b1 = -2.0 * c, b2 = 1.0 - alpha * a;
      a0 = 1.0 + alpha / a, a1 = -2.0 * c, a2 = 1.0 - alpha / a;
      break;
    case Shape::LowShelf:
      b0 = a * ((a + 1.0) - (a - 1.0) * c + sqrt_a2);
      b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
      b2 = a * ((a + 1.0) - (a - 1.0) * c - sqrt_a2);
      a0 = (a + 1.0) + (a - 1.0) * c + sqrt_a2;
      a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
      a2 = (a + 1.0) + (a - 1.0) * c - sqrt_a2;
      break;
    case Shape::HighShelf:
      b0 = a * ((a + 1.0) + (a - 1.0) * c + sqrt_a2);
      b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
      b2 = a * ((a + 1.0) + (a - 1.0) * c - sqrt_a2);
      a0 = (a + 1.0) - (a - 1.0) * c + sqrt_a2;
      a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
      a2 = (a + 1.0) - (a - 1.0) * c - sqrt_a2;
      break;
    case Shape::AllPass:
      // The numerator is the denominator in reverse order, so only the phase changes.
      b0 = 1.0 - alpha, b1 = -2.0 * c, b2 = 1.0 + alpha;
      a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
      break;
    case Shape::FirstOrderLowPass: {
      second_order = false;
      // At a quarter of the sample rate k is 1, giving b0 = b1 = 0.5 and a1 = 0.
      const double k = std::tan(w / 2.0);
      b0 = b1 = k / (k + 1.0);
      a1 = (k - 1.0) / (k + 1.0);
      break;
    }
    case Shape::FirstOrderHighPass:
    // Shape values without a case of their own also land here.
    default: {
      second_order = false;
      const double k = std::tan(w / 2.0);
      b0 = 1.0 / (k + 1.0);
      b1 = -1.0 / (k + 1.0);
      a1 = (k - 1.0) / (k + 1.0);
      break;
    }
  }

  const Coeffs out{static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
                   static_cast<float>(a1 / a0), static_cast<float>(a2 / a0)};
  if (second_order) {
    // One NaN or infinity after narrowing to float replaces the whole set with the identity.
    for (float v : {out.b0, out.b1, out.b2, out.a1, out.a2}) {
      if (!std::isfinite(v)) return identity();
    }
  }
  return out;
}

float Coeffs::magnitude_db(const Coeffs& k, float freq, float sample_rate) {
  const double fs = design_rate(sample_rate);
  const double w = std::isfinite(freq) ? kTwoPi * std::clamp(static_cast<double>(freq), 0.0, fs / 2.0) / fs : 0.0;
  const double c1 = std::cos(w), c2 = std::cos(2.0 * w), s1 = std::sin(w), s2 = std::sin(2.0 * w);
  // The imaginary parts have their signs flipped, which the squaring below cancels.
  const double nr = k.b0 + k.b1 * c1 + k.b2 * c2, ni = k.b1 * s1 + k.b2 * s2;
  const double dr = 1.0 + k.a1 * c1 + k.a2 * c2, di = k.a1 * s1 + k.a2 * s2;
  const double r = (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
  // The floor of 1e-30 keeps log10 off zero, so a perfect null reads -300 dB.
  const double db = 10.0 * std::log10(std::max(r, 1e-30));
  return static_cast<float>(std::max(db, -300.0));
}

}  // namespace davud_dsp
