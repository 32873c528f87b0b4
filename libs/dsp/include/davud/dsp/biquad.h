#pragma once
// Second-order filter design (the Audio EQ Cookbook shapes plus two
// first-order ones) and the transposed direct form II filter. Design computes
// in 64 bits and stores 32-bit coefficients; every input that could produce
// non-finite numbers is guarded.

#include <cmath>
#include <cstdint>
#include <span>

#include "davud/dsp/util.h"

namespace davud_dsp {

// Any value from 10 up designs like FirstOrderHighPass.
enum class Shape : std::uint8_t {
  LowPass,
  HighPass,
  BandPass,  // 0 dB peak
  Notch,
  Peak,
  LowShelf,
  HighShelf,
  AllPass,
  FirstOrderLowPass,
  FirstOrderHighPass,
};

inline constexpr double kButterworthQ = 0.7071067811865476;

// The terms of a design that only its frequency and rate set: a caller that
// designs one frequency again and again (a gliding gain or Q) keeps them.
struct DesignAngle {
  double w = 0.0;  // radians per sample
  double sin_w = 0.0;
  double cos_w = 0.0;

  // Of a frequency limited as Coeffs::design limits it.
  static DesignAngle of(float freq, float sample_rate);
};

// Normalised coefficients (a0 = 1).
struct Coeffs {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;

  static constexpr Coeffs identity() { return {}; }
  // Frequency limited to [1, 0.49 fs] (1000 when not finite), Q to
  // [0.025, 100] (1/sqrt 2 when not finite), gain to [-48, 48] dB (0 when not
  // finite); shapes 0..7 give the identity if a coefficient comes out non-finite.
  static Coeffs design(Shape shape, float freq, float q, float gain_db, float sample_rate);
  // The same design from the frequency's terms, with the same bits.
  static Coeffs design(Shape shape, const DesignAngle& angle, float q, float gain_db);
  // The response at one frequency in dB, never below -300.
  static float magnitude_db(const Coeffs& coeffs, float freq, float sample_rate);

  friend bool operator==(const Coeffs&, const Coeffs&) = default;
};

class Biquad {
 public:
  Biquad() = default;
  explicit Biquad(const Coeffs& coeffs) : c_(coeffs) {}

  // One sample. A non-finite output clears the state and gives 0.
  float process(float x) {
    const float y = c_.b0 * x + s1_;
    if (!std::isfinite(y)) {
      s1_ = s2_ = 0.0f;
      return 0.0f;
    }
    s1_ = flush(s2_ + c_.b1 * x - c_.a1 * y);
    s2_ = flush(c_.b2 * x - c_.a2 * y);
    return y;
  }
  void process_block(std::span<float> samples) {
    for (float& s : samples) s = process(s);
  }

  // New coefficients, state kept (smooth parameter changes).
  void set(Shape shape, float freq, float q, float gain_db, float sample_rate) {
    c_ = Coeffs::design(shape, freq, q, gain_db, sample_rate);
  }
  void set_coeffs(const Coeffs& coeffs) { c_ = coeffs; }
  // New coefficients, state cleared.
  void design(Shape shape, float freq, float q, float gain_db, float sample_rate) {
    set(shape, freq, q, gain_db, sample_rate);
    reset();
  }
  void reset() { s1_ = s2_ = 0.0f; }
  // Restores a state read through s1() and s2(), for loops that keep it in locals.
  void set_state(float s1, float s2) {
    s1_ = s1;
    s2_ = s2;
  }

  const Coeffs& coeffs() const { return c_; }
  float s1() const { return s1_; }
  float s2() const { return s2_; }

 private:
  Coeffs c_;
  float s1_ = 0.0f;
  float s2_ = 0.0f;
};

}  // namespace davud_dsp
