/*
 * Turns first- and second-order analog transfer functions into digital sections and scores in
 * weighted decibels how far a digital response strays from its analog source. Polynomials hold
 * their coefficients from the constant term up. matched() hands over to bilinear() where its pole
 * mapping does not fit. SectionJudge evaluates the analog side once on a frequency grid, so many
 * candidate sections can be scored against the same target cheaply.
 */
#include "davud/mix/dosko_eq/design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace davud_mix::dosko_eq::design {

namespace {

constexpr double kPi = std::numbers::pi;

double weight_of(double hz) noexcept { return hz <= 20000.0 ? 1.0 : 0.3; }

// Whether a root finder's step is at least 1e-14 of its root's size, that
// is |step| / max(|z|, 1e-30) >= 1e-14 with the magnitudes taken by hypot
// (a NaN ratio counts as small). The squared sizes, whose rounding is a few
// ulps, settle every case away from the bound at once; only within 1e-9 of
// it, or with sizes whose squares leave the finite range, are the hypot
// magnitudes taken, so the answer is always the one they give.
bool step_large(Cx step, Cx z) noexcept {
  constexpr double kBound = 1e-14;
  constexpr double kSquare = kBound * kBound;
  const double s = step.re * step.re + step.im * step.im;
  const double r = z.re * z.re + z.im * z.im;
  if (std::isfinite(s) && std::isfinite(r)) {
    const double size = std::max(r, 1e-60);
    if (s < kSquare * (1.0 - 1e-9) * size) return false;
    if (s > kSquare * (1.0 + 1e-9) * size) return true;
  }
  return Cx::abs(step) / std::max(Cx::abs(z), 1e-30) >= kBound;
}

}  // namespace

double Cx::abs(const Cx& z) noexcept { return std::hypot(z.re, z.im); }

Poly Poly::constant(double value) noexcept {
  Poly p;
  p.c[0] = value;
  return p;
}

Poly Poly::of(std::initializer_list<double> ascending) noexcept {
  Poly p;
  std::size_t k = 0;
  for (double v : ascending) {
    if (k > kMaxDegree) break;
    p.c[k++] = v;
  }
  p.degree = k == 0 ? 0 : k - 1;
  return p;
}

Cx Poly::at(Cx x) const noexcept {
  Cx acc{c[degree], 0.0};
  for (std::size_t k = degree; k-- > 0;) acc = acc * x + Cx{c[k], 0.0};
  return acc;
}

Poly operator*(const Poly& p, const Poly& q) noexcept {
  Poly r;
  r.degree = std::min(p.degree + q.degree, kMaxDegree);
  for (std::size_t i = 0; i <= p.degree; ++i) {
    for (std::size_t k = 0; k <= q.degree && i + k <= kMaxDegree; ++k) r.c[i + k] += p.c[i] * q.c[k];
  }
  return r;
}

Poly operator+(const Poly& p, const Poly& q) noexcept {
  Poly r;
  r.degree = std::max(p.degree, q.degree);
  // Reads the shorter operand past its own degree, so the coefficients up there must be zero;
  // trim() keeps this true by zeroing what it cuts off.
  for (std::size_t k = 0; k <= r.degree; ++k) r.c[k] = p.c[k] + q.c[k];
  return r;
}

Poly Poly::scaled(double factor) const noexcept {
  Poly r = *this;
  for (std::size_t k = 0; k <= r.degree; ++k) r.c[k] *= factor;
  return r;
}

// A leading coefficient of at most 1e-15 of the largest counts as absent: {2, 1, 1e-16} becomes
// degree 1. Without this, roots() would divide by rounding residue. An all-zero polynomial ends at
// degree 0.
void Poly::trim() noexcept {
  double m = 0.0;
  for (std::size_t k = 0; k <= degree; ++k) {
    const double a = std::fabs(c[k]);
    if (a > m) m = a;  // NaN never compares greater
  }
  while (degree > 0 && std::fabs(c[degree]) <= 1e-15 * m) c[degree--] = 0.0;
}

double Analog::magnitude_squared(double w) const noexcept {
  const double nr = n0 - n2 * w * w, ni = n1 * w;
  const double dr = d0 - d2 * w * w, di = d1 * w;
  return (ni * ni + nr * nr) / (di * di + dr * dr);
}

Cx Section::response(double theta) const noexcept {
  const Cx z1{std::cos(theta), -std::sin(theta)};  // z^-1
  return response_at(z1, z1 * z1);
}

Cx Section::response_at(Cx z1, Cx z2) const noexcept {
  const Cx num = Cx{b0, 0.0} + Cx{b1, 0.0} * z1 + Cx{b2, 0.0} * z2;
  const Cx den = Cx{1.0, 0.0} + Cx{a1, 0.0} * z1 + Cx{a2, 0.0} * z2;
  return num / den;
}

bool Cascade::push(const Section& section) noexcept {
  if (count >= kMaxSections) return false;
  sections[count++] = section;
  return true;
}

Cx Cascade::response(double theta) const noexcept {
  // Every section sees the same z^-1: its sine and cosine are taken once.
  Cx h{1.0, 0.0};
  if (count == 0) return h;
  const Cx z1{std::cos(theta), -std::sin(theta)};
  const Cx z2 = z1 * z1;
  for (std::size_t k = 0; k < count; ++k) h = h * sections[k].response_at(z1, z2);
  return h;
}

// Trims the caller's polynomial, writes as many roots as its remaining degree and returns that
// number, 0 for a constant. Degrees 1 and 2 use closed forms; higher ones refine all estimates
// together by Aberth's iteration, starting from the warm roots only if their count equals the
// degree.
std::size_t roots(Poly& poly, std::array<Cx, kMaxDegree>& out, const Cx* warm, std::size_t warm_count) noexcept {
  poly.trim();
  const std::size_t n = poly.degree;
  if (n == 0) return 0;
  std::array<double, kMaxDegree + 1> m{};
  for (std::size_t k = 0; k <= n; ++k) m[k] = poly.c[k] / poly.c[n];
  if (n == 1) {
    out[0] = {-m[0], 0.0};
    return 1;
  }
  if (n == 2) {
    const double beta = m[1], gamma = m[0];
    const double delta = beta * beta - 4.0 * gamma;
    if (!(delta >= 0.0)) {
      const double im = std::sqrt(-delta) / 2.0;
      out[0] = {-beta / 2.0, im};
      out[1] = {-beta / 2.0, -im};
      return 2;
    }
    // Giving the square root beta's sign avoids cancellation; the second root then follows from
    // the product gamma. For x^2 - 5x + 6, q = -(-5 - 1) / 2 = 3 and the other root is 6 / 3 = 2.
    const double q = -(beta + std::copysign(std::sqrt(delta), beta)) / 2.0;
    out[0] = {q, 0.0};
    out[1] = {q == 0.0 ? 0.0 : gamma / q, 0.0};
    return 2;
  }
  if (warm != nullptr && warm_count == n) {
    for (std::size_t k = 0; k < n; ++k) {
      // With real coefficients, purely real starts would stay real and never reach a complex pair,
      // so the starts are shifted in the imaginary direction.
      out[k] = {warm[k].re, warm[k].im + (Cx::abs(warm[k]) + 1.0) * 1e-6};
    }
  } else {
    const double r = std::pow(std::max(std::fabs(m[0]), 1e-30), 1.0 / static_cast<double>(n));
    for (std::size_t k = 0; k < n; ++k) {
      const double theta = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n) + 0.4;
      out[k] = {r * std::cos(theta), r * std::sin(theta)};
    }
  }
  for (int sweep = 0; sweep < 500; ++sweep) {
    bool moving = false;
    for (std::size_t k = 0; k < n; ++k) {
      const Cx z = out[k];
      Cx p{1.0, 0.0}, dp{0.0, 0.0};
      for (std::size_t i = n; i-- > 0;) {
        // The derivative needs p from before this step, so it is updated first.
        dp = dp * z + p;
        p = p * z + Cx{m[i], 0.0};
      }
      if (p.re == 0.0 && p.im == 0.0) continue;
      const Cx ratio = p / dp;
      Cx s{0.0, 0.0};
      for (std::size_t i = 0; i < n; ++i) {
        if (i == k || out[i] == z) continue;
        s = s + Cx{1.0, 0.0} / (z - out[i]);
      }
      // Newton's step, corrected by the other estimates so that two of them do not settle on one
      // simple root. Later estimates in the same sweep already use the new value.
      const Cx step = ratio / (Cx{1.0, 0.0} - ratio * s);
      out[k] = z - step;
      moving = moving || step_large(step, z);
    }
    if (!moving) break;
  }
  return n;
}

Section bilinear(const Analog& s, double fs, double w) noexcept {
  const double c = 0.98 * kPi * fs;
  // The upper bound keeps the tangent's argument at or below 0.49 pi, short of its pole, and the
  // lower one avoids 0 / 0. The resulting k makes the digital response equal the analog one at wp.
  const double wp = std::clamp(w, 0.001, std::max(c, 0.001));
  const double k = wp / std::tan(wp / (2.0 * fs));
  const double k2 = k * k;
  const double o = s.d2 * k2 + s.d1 * k + s.d0;
  return {(s.n0 + s.n2 * k2 + s.n1 * k) / o, 2.0 * (s.n0 - s.n2 * k2) / o, (s.n2 * k2 - s.n1 * k + s.n0) / o,
          2.0 * (s.d0 - s.d2 * k2) / o, (s.d2 * k2 - s.d1 * k + s.d0) / o};
}

// Maps the analog poles through exp(s / fs), then picks a numerator whose magnitude meets the
// analog one at zero, at Nyquist and at w. Without a positive d2 and d0, or with poles too near
// Nyquist, the bilinear form is used instead.
Section matched(const Analog& s, double fs, double w) noexcept {
  if (s.d2 <= 0.0 || s.d0 <= 0.0) return bilinear(s, fs, w);
  const double t = 1.0 / fs;
  const double w0t = std::sqrt(s.d0 / s.d2) * t;
  const double zeta = s.d1 / (2.0 * std::sqrt(s.d2 * s.d0));
  if (w0t > 0.9 * kPi || (zeta < 1.0 && std::sqrt(1.0 - zeta * zeta) * w0t > 0.85 * kPi)) {
    double limited = std::min(w, 0.9 * kPi * fs);
    if (std::isnan(limited)) limited = w;
    return bilinear(s, fs, limited);
  }
  Section out;
  const double e = std::exp(-zeta * w0t);
  out.a1 = zeta <= 1.0 ? -2.0 * e * std::cos(w0t * std::sqrt(std::max(1.0 - zeta * zeta, 0.0)))
                       : -2.0 * e * std::cosh(w0t * std::sqrt(zeta * zeta - 1.0));
  out.a2 = e * e;
  // Both ends matter: phi2 equals sin(theta)^2, which divides below and would vanish at 0 and at
  // pi.
  const double theta = std::clamp(w * t, 1e-7, 0.98 * kPi);
  const double h = std::sin(theta / 2.0);
  const double phi0 = 1.0 - h * h, phi1 = h * h, phi2 = 4.0 * phi0 * phi1;
  const double a0sq = (1.0 + out.a1 + out.a2) * (1.0 + out.a1 + out.a2);
  const double a1sq = (1.0 - out.a1 + out.a2) * (1.0 - out.a1 + out.a2);
  const double a2sq = -4.0 * out.a2;
  const double b0sq = a0sq * s.magnitude_squared(0.0);
  const double b1sq = a1sq * s.magnitude_squared(kPi * fs);
  const double r = (a0sq * phi0 + a1sq * phi1 + a2sq * phi2) * s.magnitude_squared(theta * fs);
  const double b2sq = (r - phi0 * b0sq - phi1 * b1sq) / phi2;
  const double r0 = std::sqrt(std::max(b0sq, 0.0)), r1 = std::sqrt(std::max(b1sq, 0.0));
  const double wv = (r0 + r1) / 2.0;
  // The sums b0 + b1 + b2 = r0 and b0 - b1 + b2 = r1 fix b1 and b0 + b2 = wv; the product b0 * b2
  // = -b2sq / 4 then leaves a quadratic for b0. Where its discriminant is negative it is taken as
  // 0, and the match at w is no longer exact.
  out.b0 = (wv + std::sqrt(std::max(wv * wv + b2sq, 0.0))) / 2.0;
  out.b1 = (r0 - r1) / 2.0;
  out.b2 = out.b0 == 0.0 ? 0.0 : -b2sq / (4.0 * out.b0);
  return out;
}

// Digital form of (a s + b) / (s + p), with its pole at exp(-p / fs) and its gain set to g0 at
// zero frequency and gn at Nyquist.
Section first_order(double a, double b, double p, double fs) noexcept {
  p = std::max(p, 1e-6);
  const double z = std::exp(-p / fs);
  const double g0 = b / p;
  const double nyq = kPi * fs;
  double gn = std::sqrt((a * a * nyq * nyq + b * b) / (p * p + nyq * nyq));
  // The square root loses the sign, so the Nyquist gain takes that of the gain at zero frequency,
  // or of a when that gain is negligible, as with b = 0.
  const double kappa = std::fabs(g0) > 1e-12 * gn ? g0 : a;
  if (kappa < 0.0 || std::isnan(kappa)) gn = -gn;
  return {(gn * (1.0 + z) + g0 * (1.0 - z)) / 2.0, (g0 * (1.0 - z) - gn * (1.0 + z)) / 2.0, 0.0, -z, 0.0};
}

double section_error(const Analog& analog, const Section& c, double fs, bool check) noexcept {
  return SectionJudge(analog, fs).error(c, check);
}

SectionJudge::SectionJudge(const Analog& analog, double fs) noexcept {
  for (std::size_t l = 0; l < kPoints; ++l) {
    // Logarithmic spacing from 20 Hz, with index 10 standing for 0.45 fs: at 48 kHz, index 5 lies
    // near 657 Hz.
    const double f = 20.0 * std::pow(0.45 * fs / 20.0, static_cast<int>(l) / 10.0);
    const double w = 2.0 * kPi * f;
    weight_[l] = weight_of(f);
    analog_db_[l] = 10.0 * std::log10(analog.magnitude_squared(w) + 1e-300);
    const double theta = w / fs;
    z1_[l] = {std::cos(theta), -std::sin(theta)};
    z2_[l] = z1_[l] * z1_[l];
  }
}

double SectionJudge::error(const Section& c, bool check) const noexcept {
  return error_below(c, check, std::numeric_limits<double>::infinity());
}

// A result at or above a finite best may be a partial sum, good only for rejecting the section.
// With check set, poles on or outside the unit circle give infinity: a1 = -1.9 passes with a2 =
// 0.95 (1.95 > 1.9) but not with a2 = 0.89. The negated test rejects NaN as well.
double SectionJudge::error_below(const Section& c, bool check, double best) const noexcept {
  if (check && !(std::fabs(c.a2) < 1.0 && 1.0 + c.a2 > std::fabs(c.a1))) {
    return std::numeric_limits<double>::infinity();
  }
  // Only a finite best under the non-finite mark 1e300 may stop the sum: a
  // sum that ends not finite reads 1e300, which still beats a larger best.
  const bool bounded = best < 1e300;
  double sum = 0.0;
  for (std::size_t l = 0; l < kPoints; ++l) {
    const double e = analog_db_[l] - 20.0 * std::log10(Cx::abs(c.response_at(z1_[l], z2_[l])) + 1e-300);
    sum += weight_[l] * e * e;
    if (bounded && sum >= best) return sum;
  }
  return std::isfinite(sum) ? sum : 1e300;
}

double rational_error(const Cascade& cascade, const Poly& num, const Poly& den, double scale, double fs) noexcept {
  double sum = 0.0;
  for (int i = 0; i <= 19; ++i) {
    const double f = 20.0 * std::pow(0.45 * fs / 20.0, i / 19.0);
    const double w = 2.0 * kPi * f;
    // The polynomials take s / scale as their variable, so the frequency is divided by scale here
    // but not for the cascade.
    const Cx x{0.0, w / scale};
    const double d = 20.0 * std::log10(Cx::abs(num.at(x) / den.at(x)) + 1e-300) -
                     20.0 * std::log10(Cx::abs(cascade.response(w / fs)) + 1e-300);
    sum += weight_of(f) * d * d;
  }
  return std::isfinite(sum) ? sum : 1e300;
}

}  // namespace davud_mix::dosko_eq::design
