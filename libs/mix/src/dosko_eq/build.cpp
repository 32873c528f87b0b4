// Cascade construction: analog roots become first- and second-order terms,
// pole terms are paired with nearby zero terms into biquads, each biquad gets
// the best of several digital designs, and the overall gain is corrected.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "davud/mix/dosko_eq/design.h"

namespace davud_mix::dosko_eq::design {

namespace {

constexpr double kBuildPi = std::numbers::pi;

// kind 1: s + c0; kind 2: s^2 + c1 s + c0.
struct Term {
  int kind = 1;
  // Read for kind 2 alone; first-order terms leave it at zero.
  double c1 = 0.0;
  double c0 = 0.0;
  // In rad/s for both kinds: s^2 + 6 s + 25 gives 5. The absolute value lets zeros in the right
  // half-plane, whose c0 is negative, take part in pairing.
  double natural() const noexcept { return kind == 1 ? std::fabs(c0) : std::sqrt(std::fabs(c0)); }
};

// The poles and zeros that will share one biquad. Each side holds either one second-order term or
// up to two first-order ones; factor relies on this.
struct Plan {
  std::array<Term, 2> poles{};
  std::size_t pole_count = 0;
  std::array<Term, 2> zeros{};
  std::size_t zero_count = 0;
  // Which side of build's limit the plan belongs to; it guides where leftover zeros go.
  bool below = true;

  int zero_order() const noexcept {
    int k = 0;
    for (std::size_t i = 0; i < zero_count; ++i) k += zeros[i].kind;
    return k;
  }
};

// A log ratio, so 100 against 200 is as far apart as 1000 against 2000, about 0.69. The small
// offset keeps a root at zero frequency from producing an infinity.
double distance(double fp, double fz) noexcept { return std::fabs(std::log((fp + 1e-9) / (fz + 1e-9))); }

// (x2, x1, x0) of the product of the terms.
std::array<double, 3> factor(const std::array<Term, 2>& terms, std::size_t count) noexcept {
  if (count == 0) return {0.0, 0.0, 1.0};
  if (count == 1) {
    const Term& t = terms[0];
    return t.kind == 2 ? std::array<double, 3>{1.0, t.c1, t.c0} : std::array<double, 3>{0.0, 1.0, t.c0};
  }
  // Two terms are taken to be first-order, so c1 is ignored: s + 2 and s + 3 give 1, 5, 6.
  return {1.0, terms[0].c0 + terms[1].c0, terms[0].c0 * terms[1].c0};
}

Analog analog_of(const Plan& plan) noexcept {
  const auto n = factor(plan.zeros, plan.zero_count);
  const auto d = factor(plan.poles, plan.pole_count);
  return {n[0], n[1], n[2], d[0], d[1], d[2]};
}

// The roots of one quadratic (or linear) factor by the stable formula.
std::size_t quadratic_roots(double a2, double a1, double a0, std::array<Cx, 2>& out) noexcept {
  if (a2 != 0.0) {
    const double d = a1 * a1 - 4.0 * a2 * a0;
    if (d >= 0.0) {
      // Giving the root of d the sign of a1 avoids subtracting nearly equal numbers; the other
      // root follows from the product a0 / a2. For 1, -3, 2 this makes q = 2 and the roots 2 and
      // 1. q is zero only when both roots are zero, hence the check below.
      const double q = -(a1 + std::copysign(std::sqrt(d), a1)) / 2.0;
      out[0] = {q / a2, 0.0};
      out[1] = {q == 0.0 ? 0.0 : a0 / q, 0.0};
    } else {
      const double re = -a1 / (2.0 * a2), im = std::sqrt(-d) / (2.0 * a2);
      out[0] = {re, im};
      out[1] = {re, -im};
    }
    return 2;
  }
  if (a1 != 0.0) {
    out[0] = {-a0 / a1, 0.0};
    return 1;
  }
  return 0;
}

// z = exp(s / fs) for roots inside the usable band, 0 for the others.
Cx map_root(Cx s, double fs) noexcept {
  // A root at z = 0 contributes a factor of constant magnitude, so roots too close to or above
  // Nyquist simply drop out of the mapped shape.
  if (std::fabs(s.im) < 0.95 * kBuildPi * fs && Cx::abs(s) < 0.9 * kBuildPi * fs) {
    const double r = std::exp(s.re / fs);
    return {r * std::cos(s.im / fs), r * std::sin(s.im / fs)};
  }
  return {0.0, 0.0};
}

struct Best {
  explicit Best(const SectionJudge& judge) noexcept : judge(judge) {}
  const SectionJudge& judge;
  // Starts above the 1e300 that section tests for, so that an untouched or hopeless result can be
  // recognised.
  double error = 1e301;
  Section section;
  void offer(const Section& candidate, bool check = true) noexcept {
    const double e = judge.error_below(candidate, check, error);
    // The strict comparison keeps the earlier candidate on a tie and rejects a NaN error.
    if (e < error) {
      error = e;
      section = candidate;
    }
  }
};

// Cramer's rule on a 3x3 system; false when the determinant is negligible.
bool solve3(const double m[3][3], const double v[3], double out[3]) noexcept {
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  // The negated form also turns away a NaN determinant.
  if (!(std::fabs(d) > 1e-300)) return false;
  for (int c = 0; c < 3; ++c) {
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
      // Column c is replaced by the right-hand side, as Cramer's rule asks.
      for (int k = 0; k < 3; ++k) a[r][k] = k == c ? v[r] : m[r][k];
    }
    out[c] = det(a) / d;
  }
  return true;
}

// A stable insertion sort: std::stable_sort may allocate a buffer, and this
// runs on the audio thread for at most eight items.
template <typename T, typename Less>
void stable_small_sort(T* first, std::size_t n, Less less) noexcept {
  for (std::size_t i = 1; i < n; ++i) {
    const T v = first[i];
    std::size_t j = i;
    // Strict less stops at an equal item, which keeps equal items in their original order.
    while (j > 0 && less(v, first[j - 1])) {
      first[j] = first[j - 1];
      --j;
    }
    first[j] = v;
  }
}

}  // namespace

// Designs one biquad for an analog section by trying five families of candidates, A to E, and
// keeping the one the judge gives the smallest error. No family suits every section, and several
// are skipped when their preconditions fail.
Section section(const Analog& h, double fs) noexcept {
  const SectionJudge judge(h, fs);
  Best best(judge);

  std::array<Cx, 2> pr{}, zr{};
  const std::size_t np = quadratic_roots(h.d2, h.d1, h.d0, pr);
  const std::size_t nz = quadratic_roots(h.n2, h.n1, h.n0, zr);
  double smallest = 1e300;
  for (std::size_t i = 0; i < np; ++i) smallest = std::min(smallest, Cx::abs(pr[i]));
  for (std::size_t i = 0; i < nz; ++i) smallest = std::min(smallest, Cx::abs(zr[i]));
  // The lowest root frequency, held between 1 rad/s and 0.9 of Nyquist. It sets where families B,
  // D and E aim; a section without roots gets the upper bound.
  const double wr = std::min(0.9 * kBuildPi * fs, std::max(1.0, smallest));
  std::array<Cx, 2> zp{}, zz{};
  for (std::size_t i = 0; i < np; ++i) zp[i] = map_root(pr[i], fs);
  for (std::size_t i = 0; i < nz; ++i) zz[i] = map_root(zr[i], fs);
  // Sum and product of the two mapped roots. The same formulas serve a conjugate pair and two real
  // roots, and a missing second root stays at zero, leaving a first-order polynomial.
  const double alpha1 = -(zp[0].re + zp[1].re);
  const double alpha2 = zp[0].re * zp[1].re - zp[0].im * zp[1].im;
  const double sigma = zz[0].re + zz[1].re;
  const double rho = zz[0].re * zz[1].re - zz[0].im * zz[1].im;
  const Section poles_only{1.0, 0.0, 0.0, alpha1, alpha2};
  // |A(e^{j theta})|^2 of the mapped poles, from cos theta and sin theta.
  auto a_sq_at = [&](double cos_theta, double sin_theta) {
    const Cx z1{cos_theta, -sin_theta};
    const Cx a = Cx{1.0, 0.0} + Cx{alpha1, 0.0} * z1 + Cx{alpha2, 0.0} * z1 * z1;
    return a.re * a.re + a.im * a.im;
  };
  auto a_sq = [&](double theta) { return a_sq_at(std::cos(theta), std::sin(theta)); };

  // A: the magnitude-matched design, or the first-order one.
  if (h.d0 > 0.0 && h.d2 > 0.0) {
    const double h0 = std::fabs(h.n0 / h.d0);
    double wa = h.n0 > 0.0 && h.n2 > 0.0 ? std::max(1.0, std::min(std::sqrt(h.d0), std::sqrt(h.n0)))
                                         : std::max(1.0, std::sqrt(h.d0));
    wa = std::min(wa, 0.6 * kBuildPi * fs);
    bool accepted = false;
    Section c;
    // Each failed check of the gain at zero frequency and at wa halves the matching frequency, so
    // a start of 1000 rad/s is tried down to 31.25 before the bilinear design takes over.
    for (int attempt = 0; attempt < 6 && !accepted; ++attempt) {
      c = matched(h, fs, wa);
      const double dc = Cx::abs(c.response(0.0));
      const double at = Cx::abs(c.response(wa / fs));
      const double want = std::sqrt(h.magnitude_squared(wa));
      accepted = std::fabs(dc - h0) <= (h0 + 1e-9) * 1e-6 + 1e-12 &&
                 std::fabs(at - want) <= (want + 1e-9) * 1e-4 + 1e-12;
      if (!accepted) wa /= 2.0;
    }
    if (!accepted) {
      const double u = std::clamp(std::min(std::sqrt(std::max(h.d0, 1.0)), 0.5 * kBuildPi * fs), 0.001, 0.98 * kBuildPi * fs);
      c = bilinear(h, fs, u);
    }
    best.offer(c);
  } else if (h.d2 == 0.0 && h.d1 != 0.0) {
    // Dividing by d1 brings the pole term to the form s + c, which first_order expects.
    best.offer(first_order(h.n1 / h.d1, h.n0 / h.d1, h.d0 / h.d1, fs));
  }

  // B: numerators fitted to the mapped poles at DC, Nyquist and one frequency.
  if (std::fabs(alpha2) < 1.0 && std::fabs(alpha1) < 1.0 + alpha2) {
    // The same for every fitting frequency.
    const double b0sq = a_sq(0.0) * h.magnitude_squared(0.0);
    const double b1sq = a_sq(kBuildPi) * h.magnitude_squared(kBuildPi * fs);
    for (double k : {0.05, 0.2, 0.5, 2.0}) {
      const double theta = std::min(0.6 * kBuildPi, std::max(1e-4, k * wr / fs));
      const double hs = std::sin(theta / 2.0);
      // phi0 and phi1 are the squared cosine and sine of half the angle. A biquad's squared
      // numerator is a linear mix of these and phi2, so b2sq follows from one extra frequency once
      // the two ends are known.
      const double phi0 = 1.0 - hs * hs, phi1 = hs * hs, phi2 = 4.0 * phi0 * phi1;
      const double r = a_sq(theta) * h.magnitude_squared(theta * fs);
      const double b2sq = (r - phi0 * b0sq - phi1 * b1sq) / phi2;
      const double r0 = std::sqrt(std::max(b0sq, 0.0)), r1 = std::sqrt(std::max(b1sq, 0.0));
      // Recovers the coefficients from r0 = b0 + b1 + b2, r1 = b0 - b1 + b2 and b2sq = -4 b0 b2.
      // For 1, 0.5, 0.25 these are 1.75, 0.75 and -1, so w = 1.25, the square root is 0.75 and b0
      // comes back as 1.
      const double w = (r0 + r1) / 2.0;
      Section c = poles_only;
      c.b0 = (w + std::sqrt(std::max(w * w + b2sq, 0.0))) / 2.0;
      c.b1 = (r0 - r1) / 2.0;
      c.b2 = c.b0 == 0.0 ? 0.0 : -b2sq / (4.0 * c.b0);
      best.offer(c, false);
    }
  }

  // C: least-squares numerator with the mapped poles.
  {
    double m[3][3] = {}, v[3] = {};
    for (int n = 0; n <= 27; ++n) {
      // 28 points spaced evenly in log frequency from 20 Hz to 0.45 of the sample rate.
      const double f = 20.0 * std::pow(0.45 * fs / 20.0, n / 27.0);
      const double theta = 2.0 * kBuildPi * f / fs;
      const double cos_theta = std::cos(theta);
      const double target = a_sq_at(cos_theta, std::sin(theta)) * h.magnitude_squared(2.0 * kBuildPi * f);
      if (!(target > 0.0)) continue;
      // Dividing by the squared target makes the fit minimise relative error, so quiet parts of
      // the response count as much as loud ones; above 20 kHz the weight drops to 0.3.
      const double w = (f <= 20000.0 ? 1.0 : 0.3) / (target * target);
      // The squared magnitude of the numerator is linear in its autocorrelation l[0], l[1], l[2],
      // which is what makes a plain 3x3 solve possible.
      const double basis[3] = {1.0, 2.0 * cos_theta, 2.0 * std::cos(2.0 * theta)};
      for (int r = 0; r < 3; ++r) {
        v[r] += w * basis[r] * target;
        for (int k = 0; k < 3; ++k) m[r][k] += w * basis[r] * basis[k];
      }
    }
    double l[3];
    if (solve3(m, v, l)) {
      const double sum = l[0] + 2.0 * l[1] + 2.0 * l[2];
      if (std::fabs(l[2]) > 1e-14 * std::fabs(l[0])) {
        // The symmetric polynomial has roots in reciprocal pairs. Taking the two smallest picks
        // the ones inside the unit circle and gives a minimum-phase numerator; if the second
        // reaches the circle, no such split exists and the candidate is dropped.
        Poly p = Poly::of({l[2], l[1], l[0], l[1], l[2]});
        std::array<Cx, kMaxDegree> rs{};
        const std::size_t count = roots(p, rs);
        if (count >= 2) {
          stable_small_sort(rs.data(), count, [](const Cx& a, const Cx& b) { return Cx::abs(a) < Cx::abs(b); });
          const Cx r1 = rs[0], r2 = rs[1];
          if (Cx::abs(r2) < 0.999999999 && sum > 0.0) {
            const double beta1 = r1.re + r2.re;
            const double beta2 = r1.re * r2.re - r1.im * r2.im;
            const double mu = 1.0 - beta1 + beta2;
            if (mu * mu > 0.0) {
              // sum is the fitted squared magnitude at zero frequency and mu the value there of
              // the numerator before scaling, so g makes the two agree.
              const double g = std::sqrt(sum / (mu * mu));
              best.offer({g, -beta1 * g, beta2 * g, alpha1, alpha2});
            }
          }
        }
      } else if (std::fabs(l[1]) > 1e-14 * std::fabs(l[0]) && l[0] * l[0] - 4.0 * l[1] * l[1] >= 0.0) {
        // With l[2] negligible, two coefficients remain, with b0^2 + b1^2 = l[0] and b0 * b1 =
        // l[1]. For 5 and 2 the inner root is 3, giving b0 = 2 and b1 = 1.
        const double b0 = std::sqrt((l[0] + std::sqrt(l[0] * l[0] - 4.0 * l[1] * l[1])) / 2.0);
        best.offer({b0, l[1] / b0, 0.0, alpha1, alpha2});
      }
    }
  }

  // D: the mapped zeros and poles with the gain matched at one frequency.
  for (double omega : {0.0, 0.2 * wr, std::min(wr, 0.2 * kBuildPi * fs)}) {
    const double mag = h.magnitude_squared(omega);
    // A zero at this frequency, such as one at DC, leaves no level to match.
    if (!(mag > 0.0)) continue;
    const Section shape{1.0, -sigma, rho, alpha1, alpha2};
    const double k = std::sqrt(mag) / std::max(Cx::abs(shape.response(omega / fs)), 1e-300);
    best.offer({k, -sigma * k, rho * k, alpha1, alpha2});
  }

  // E: bilinear designs prewarped at the section's own frequency, 10 kHz and 20 kHz.
  const double top = 0.98 * kBuildPi * fs;
  for (double w : {wr, std::min(0.9 * kBuildPi * fs, 2.0 * kBuildPi * 10000.0), std::min(0.9 * kBuildPi * fs, 2.0 * kBuildPi * 20000.0)}) {
    // The clamp keeps the prewarping frequency above zero and below Nyquist, where the tangent in
    // a bilinear design would blow up.
    best.offer(bilinear(h, fs, std::min(top, std::max(0.001, w))));
  }

  if (best.error >= 1e300) return bilinear(h, fs, std::min(top, std::max(0.001, 0.5 * kBuildPi * fs)));
  return best.section;
}

// Appends sections to whatever the cascade already holds. Roots and polynomials are in x = s /
// scale and are brought back to rad/s here; limit is in rad/s too.
void build(Cascade& cascade, const Poly& num, const Poly& den, const Cx* zeros, std::size_t zero_count,
           const Cx* poles, std::size_t pole_count, double scale, double fs, double limit) noexcept {
  std::array<Term, kMaxDegree> pt{}, zt{};
  std::size_t np = 0, nz = 0;
  for (std::size_t i = 0; i < pole_count && np < kMaxDegree; ++i) {
    const double p = poles[i].re * scale, q = poles[i].im * scale;
    if (std::fabs(q) <= 1e-8 * std::hypot(p, q)) {
      // The absolute value puts the pole in the left half-plane, so the term is stable whichever
      // sign the root finder returned.
      pt[np++] = {1, 0.0, std::fabs(p)};
    } else if (q > 0.0) {
      pt[np++] = {2, 2.0 * std::fabs(p), p * p + q * q};
    }
  }
  for (std::size_t i = 0; i < zero_count && nz < kMaxDegree; ++i) {
    const double p = zeros[i].re * scale, q = zeros[i].im * scale;
    if (std::fabs(q) <= 1e-8 * std::hypot(p, q)) {
      // Zeros keep their sign, unlike poles: a zero at +3 becomes s - 3, which preserves the phase
      // of the analog response.
      zt[nz++] = {1, 0.0, -p};
    } else if (q > 0.0) {
      zt[nz++] = {2, -2.0 * p, p * p + q * q};
    }
  }

  std::array<Plan, 16> plans{};
  std::size_t plan_count = 0;
  std::array<bool, kMaxDegree> pole_used{}, zero_used{};

  // Pairing passes: close first-order pairs, then second-order ones, then any first-order pair.
  const struct {
    int kind;
    // The first pass accepts only pairs within a factor of 20 in frequency; the last takes
    // whatever first-order pairs remain.
    double bound;
  } passes[] = {{1, std::log(20.0)}, {2, 1e300}, {1, 1e300}};
  for (const auto& pass : passes) {
    for (;;) {
      double best = std::numeric_limits<double>::infinity();
      std::size_t bp = 0, bz = 0;
      bool found = false;
      for (std::size_t i = 0; i < np; ++i) {
        if (pole_used[i] || pt[i].kind != pass.kind) continue;
        const double fp = pt[i].natural();
        for (std::size_t k = 0; k < nz; ++k) {
          if (zero_used[k] || zt[k].kind != pass.kind) continue;
          const double fz = zt[k].natural();
          // A pole and a zero on different sides of the limit are never paired here.
          if ((fp < limit) != (fz < limit)) continue;
          const double d = distance(fp, fz);
          // Each sweep takes the closest remaining pair over all poles and zeros, not the first
          // acceptable one, and the sweep repeats until none is left.
          if (d < pass.bound && d < best) {
            best = d;
            bp = i;
            bz = k;
            found = true;
          }
        }
      }
      if (!found) break;
      pole_used[bp] = zero_used[bz] = true;
      Plan& plan = plans[plan_count++];
      plan.poles[0] = pt[bp];
      plan.pole_count = 1;
      plan.zeros[0] = zt[bz];
      plan.zero_count = 1;
      plan.below = pt[bp].natural() < limit;
    }
  }

  // Leftover poles in ascending natural frequency; first-order ones two by two per side.
  std::array<std::size_t, kMaxDegree> order{};
  std::size_t left = 0;
  for (std::size_t i = 0; i < np; ++i) {
    if (!pole_used[i]) order[left++] = i;
  }
  stable_small_sort(order.data(), left,
                                  [&](std::size_t a, std::size_t b) { return pt[a].natural() < pt[b].natural(); });
  std::ptrdiff_t open[2] = {-1, -1};  // the plan waiting for a second first-order pole, per side
  for (std::size_t j = 0; j < left; ++j) {
    const Term& t = pt[order[j]];
    const bool below = t.natural() < limit;
    if (t.kind == 2) {
      Plan& plan = plans[plan_count++];
      plan.poles[0] = t;
      plan.pole_count = 1;
      plan.below = below;
      continue;
    }
    // With three leftover first-order poles on one side at 10, 20 and 500, the first two share a
    // plan and the third gets its own.
    std::ptrdiff_t& slot = open[below ? 1 : 0];
    if (slot >= 0) {
      Plan& plan = plans[static_cast<std::size_t>(slot)];
      plan.poles[plan.pole_count++] = t;
      slot = -1;
    } else {
      slot = static_cast<std::ptrdiff_t>(plan_count);
      Plan& plan = plans[plan_count++];
      plan.poles[0] = t;
      plan.pole_count = 1;
      plan.below = below;
    }
  }

  // Leftover zeros join the plan with the nearest pole that has room.
  for (std::size_t k = 0; k < nz; ++k) {
    if (zero_used[k]) continue;
    const Term& z = zt[k];
    const double fz = z.natural();
    const bool below = fz < limit;
    std::ptrdiff_t chosen = -1;
    // The first attempt stays on the zero's side of the limit; the second accepts any plan with
    // room.
    for (int attempt = 0; attempt < 2 && chosen < 0; ++attempt) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < plan_count; ++i) {
        const Plan& plan = plans[i];
        if (plan.zero_order() + z.kind > 2) continue;
        if (attempt == 0 && plan.below != below) continue;
        // A plan without poles keeps this distance, which is finite but larger than any real one,
        // so it is chosen only when no plan with a pole has room.
        double d = 1e200;
        for (std::size_t p = 0; p < plan.pole_count; ++p) {
          d = std::min(d, distance(plan.poles[p].natural(), fz));
        }
        if (d < nearest) {
          nearest = d;
          chosen = static_cast<std::ptrdiff_t>(i);
        }
      }
    }
    if (chosen < 0) {
      chosen = static_cast<std::ptrdiff_t>(plan_count);
      plans[plan_count++].below = below;
    }
    Plan& plan = plans[static_cast<std::size_t>(chosen)];
    plan.zeros[plan.zero_count++] = z;
  }

  const std::size_t first = cascade.count;
  for (std::size_t i = 0; i < plan_count && cascade.count < kMaxSections; ++i) {
    cascade.push(section(analog_of(plans[i]), fs));
  }
  // Without any roots the response is a constant, and one default section gives the gain step
  // below something to scale.
  if (plan_count == 0) cascade.push(Section{});
  if (cascade.count == first) return;

  // Gain: the mean dB difference over the audio band, with the sign of the analog DC gain.
  double sum = 0.0;
  int counted = 0;
  // 24 points spaced evenly in log frequency from 20 Hz to 20 kHz. A mean difference of 6.02 dB,
  // for instance, gives a factor of 2.
  for (int m = 0; m <= 23; ++m) {
    const double f = 20.0 * std::pow(1000.0, m / 23.0);
    const double w = 2.0 * kBuildPi * f;
    const Cx x{0.0, w / scale};
    const double ha = Cx::abs(num.at(x) / den.at(x));
    Cx hc{1.0, 0.0};
    for (std::size_t k = first; k < cascade.count; ++k) hc = hc * cascade.sections[k].response(w / fs);
    const double mc = Cx::abs(hc);
    if (ha > 0.0 && mc > 0.0) {
      sum += 20.0 * std::log10(ha / mc);
      ++counted;
    }
  }
  double g = counted > 0 ? std::pow(10.0, sum / counted / 20.0) : 1.0;
  const double u = num.c[0] / den.c[0];
  // The squared magnitudes used in the designs lose the sign of the gain, so it is restored by
  // comparing both DC gains. When the analog one is practically zero there is no sign to compare
  // and g stays positive.
  if (std::fabs(u) > 1e-9) {
    double dc = 1.0;
    for (std::size_t k = first; k < cascade.count; ++k) {
      const Section& s = cascade.sections[k];
      dc *= (s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2);
    }
    if (u * dc < 0.0) g = -g;
  }
  // The whole correction goes into the first section added by this call, leaving sections pushed
  // earlier unchanged.
  Section& s = cascade.sections[first];
  s.b0 *= g;
  s.b1 *= g;
  s.b2 *= g;
}

}  // namespace davud_mix::dosko_eq::design
