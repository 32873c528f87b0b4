#pragma once
// Numerical building blocks that turn analog filter models into digital
// biquad cascades: small fixed-size polynomials and complex numbers, a
// polynomial root finder, matched-z and bilinear conversions of analog
// sections, the fit-error measures that choose between designs, the cascade
// construction, and the cascade that runs per sample. Everything is double
// precision; s is the Laplace variable in rad/s, fs the sample rate in Hz.
// Nothing here allocates.

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace davud_mix::dosko_eq::design {

inline constexpr std::size_t kMaxDegree = 8;
inline constexpr std::size_t kMaxSections = 10;

struct Cx {
  double re = 0.0;
  double im = 0.0;

  // The magnitude, computed without intermediate overflow.
  static double abs(const Cx& z) noexcept;
  friend bool operator==(const Cx&, const Cx&) = default;
};

// Defined here so that the designs' inner loops can inline them.
inline Cx operator+(Cx a, Cx b) noexcept { return {a.re + b.re, a.im + b.im}; }
inline Cx operator-(Cx a, Cx b) noexcept { return {a.re - b.re, a.im - b.im}; }
inline Cx operator*(Cx a, Cx b) noexcept { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// Scaled, so that large parts do not overflow (Smith's method).
inline Cx operator/(Cx a, Cx b) noexcept {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re;
    const double d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  const double r = b.re / b.im;
  const double d = b.re * r + b.im;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

// A polynomial in ascending powers: c[k] multiplies x^k; coefficients above
// `degree` are 0.
struct Poly {
  std::array<double, kMaxDegree + 1> c{};
  std::size_t degree = 0;

  static Poly constant(double value) noexcept;
  // c0 + c1 x + c2 x^2, degree 2 (or lower when given fewer terms by the caller).
  static Poly of(std::initializer_list<double> ascending) noexcept;
  // The value at a complex point (Horner).
  Cx at(Cx x) const noexcept;
  // Product, terms beyond degree 8 dropped.
  friend Poly operator*(const Poly& p, const Poly& q) noexcept;
  friend Poly operator+(const Poly& p, const Poly& q) noexcept;
  Poly scaled(double factor) const noexcept;
  // Lowers the degree while the top coefficient is at most 1e-15 of the
  // largest one (NaN coefficients ignored in finding the largest).
  void trim() noexcept;
};

// Analog biquad H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0).
struct Analog {
  double n2 = 0.0, n1 = 0.0, n0 = 1.0, d2 = 0.0, d1 = 0.0, d0 = 1.0;

  // |H(j w)|^2.
  double magnitude_squared(double w) const noexcept;
};

// Digital section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Section {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

  // The response at e^{j theta}.
  Cx response(double theta) const noexcept;
  // The same with z^-1 = e^{-j theta} and z^-2 = (z^-1)^2 given: what a
  // judge of many sections at the same frequencies works out once.
  Cx response_at(Cx z1, Cx z2) const noexcept;
  friend bool operator==(const Section&, const Section&) = default;
};

// Per-channel state of one cascade: s1 of every section, then s2.
struct CascadeState {
  std::array<double, 2 * kMaxSections> v{};
  void clear() noexcept { v.fill(0.0); }
};

// Up to ten sections run in order; an empty cascade passes the signal.
struct Cascade {
  std::array<Section, kMaxSections> sections{};
  std::size_t count = 0;

  // One sample through the sections in use (transposed direct form II).
  static double run(const Cascade& cascade, CascadeState& state, double x) noexcept {
    double* s1 = state.v.data();
    double* s2 = s1 + kMaxSections;
    for (std::size_t k = 0; k < cascade.count; ++k) {
      const Section& q = cascade.sections[k];
      const double y = q.b0 * x + s1[k];
      s1[k] = q.b1 * x - q.a1 * y + s2[k];
      s2[k] = q.b2 * x - q.a2 * y;
      x = y;
    }
    return x;
  }
  // Appends when there is room; false when full.
  bool push(const Section& section) noexcept;
  // The product of the sections' responses at e^{j theta}.
  Cx response(double theta) const noexcept;
};

// The roots of `poly` into `out` (at most 8); `warm`, when it holds exactly as
// many roots as the polynomial's degree, gives the starting points. May lower
// `poly.degree` (negligible leading coefficients). Returns the root count.
std::size_t roots(Poly& poly, std::array<Cx, kMaxDegree>& out, const Cx* warm = nullptr,
                  std::size_t warm_count = 0) noexcept;

// Bilinear transform prewarped at w (rad/s).
Section bilinear(const Analog& section, double fs, double w) noexcept;
// Magnitude-matched design: impulse-invariant poles, numerator from the
// magnitude at DC, at Nyquist and at w; falls back to the bilinear design for
// sections it cannot place.
Section matched(const Analog& section, double fs, double w) noexcept;
// First-order matched design of (A s + B) / (s + p): pole at exp(-p/fs), the
// analog gains at DC and at Nyquist.
Section first_order(double a, double b, double p, double fs) noexcept;

// Weighted dB error of a digital section against an analog biquad over eleven
// log-spaced frequencies up to 0.45 fs; 1e300 when not finite. With `check`,
// a section whose poles are not strictly inside the unit circle gets 1e300.
double section_error(const Analog& analog, const Section& candidate, double fs, bool check = true) noexcept;
// `section_error` for many candidates of one analog biquad at one rate: the
// frequencies, the analog levels and z^-1 are worked out once, and each
// candidate's error has the same bits as `section_error` gives it.
class SectionJudge {
 public:
  static constexpr std::size_t kPoints = 11;
  SectionJudge(const Analog& analog, double fs) noexcept;
  double error(const Section& candidate, bool check = true) const noexcept;
  // The same error when it is below `best`, a finite error under 1e300 that
  // another candidate already has; otherwise some value at least `best`, as
  // the sum, which only grows, reaches it (a candidate that cannot win is not
  // judged to the end).
  double error_below(const Section& candidate, bool check, double best) const noexcept;

 private:
  std::array<double, kPoints> weight_{};
  std::array<double, kPoints> analog_db_{};
  std::array<Cx, kPoints> z1_{};
  std::array<Cx, kPoints> z2_{};
};

// Weighted dB error of a cascade against num(x)/den(x), x = s/scale, over
// twenty log-spaced frequencies up to 0.45 fs; 1e300 when not finite.
double rational_error(const Cascade& cascade, const Poly& num, const Poly& den, double scale, double fs) noexcept;

// The best digital form of one analog biquad, chosen by the section error.
Section section(const Analog& analog, double fs) noexcept;

// Appends to `cascade` the sections that follow num(x)/den(x) (x = s/scale)
// given their roots (in x), pairing poles and zeros into biquads on each side
// of `limit` (rad/s), then corrects the overall gain on the first appended section.
void build(Cascade& cascade, const Poly& num, const Poly& den, const Cx* zeros, std::size_t zero_count,
           const Cx* poles, std::size_t pole_count, double scale, double fs, double limit) noexcept;

}  // namespace davud_mix::dosko_eq::design
