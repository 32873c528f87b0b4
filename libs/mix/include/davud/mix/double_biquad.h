#pragma once
// A double-precision biquad in transposed direct form II, the filter section
// of the console models that run in double precision (Coriel, Zenk6).

namespace davud_mix {

struct DoubleBiquad {
  double a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;

  double run(double x) noexcept {
    const double y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
  void clear() noexcept { s1 = s2 = 0.0; }
  // The exact inverse: numerator and denominator swapped, scaled by b0 (a
  // cut as the boost of the same size, inverted).
  DoubleBiquad inverse() const noexcept {
    DoubleBiquad s;
    s.b0 = 1.0 / b0;
    s.b1 = a1 / b0;
    s.b2 = a2 / b0;
    s.a1 = b1 / b0;
    s.a2 = b2 / b0;
    return s;
  }
};

}  // namespace davud_mix
