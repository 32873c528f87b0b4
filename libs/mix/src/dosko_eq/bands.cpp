/*
 * Turns a band's topology and gain into a cascade of digital sections by way of an analog network
 * model. Band::design searches for the pot position whose level at a reference frequency meets a
 * target, takes the roots of the resulting transfer function and has design::build make sections
 * of them; the corrections from extras are appended last. The three network builders behind net
 * return polynomials in s divided by their own scale, so the scale must travel with them. The band
 * carries a cache for its topology and the roots of the last design, which are handed to the next
 * root search.
 */
#include "davud/mix/dosko_eq/bands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace davud_mix::dosko_eq::bands {

namespace {

using design::Analog;
using design::Cascade;
using design::Cx;
using design::Poly;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Boost/cut potentiometer with its end resistances and the weights of its two sides.
struct Pot {
  // rp is the track that the position divides: a * rp falls on the ra side and (1 - a) * rp on the
  // rb side.
  double wn, wd, ra, rb, rp;
};

struct PotAt {
  double num_weight;  // wN * Rb / sum
  double den_weight;  // wD * Ra / sum
  double parallel;    // Ra || Rb
};

// Position 0 gives the numerator its largest weight and position 1 does so for the denominator,
// which is why the design search treats 0 as the boost end and 1 as the cut end.
PotAt at(const Pot& p, double a) noexcept {
  const double ra = a * p.rp + p.ra;
  const double rb = (1.0 - a) * p.rp + p.rb;
  const double sum = ra + rb;
  return {p.wn * rb / sum, p.wd * ra / sum, ra * rb / sum};
}

double flat_of(const Pot& p) noexcept {
  // Solves wn * Rb = wd * Ra for the position, the point where both weights in PotAt are equal.
  // For kMfPot this is about 616.4 / 809.2 = 0.762, so flat isn't the middle of the track.
  return std::clamp((p.wn * (p.rp + p.rb) - p.wd * p.ra) / (p.rp * (p.wn + p.wd)), 0.0, 1.0);
}

constexpr Pot kHfPot{61.2483672, 58.0099188, 0.0456862164, 0.00184271523, 7.19112272};
constexpr Pot kMfPot{103.078816, 24.0280883, 1.65880497, 2.58295506e-26, 6.36665981};
constexpr Pot kMfHiQPot{27.5129456, 6.15367861, 1.32412534, 2.58295506e-26, 6.36665981};

struct MfStep {
  double f0, cf, dq, gi, ei;
};
constexpr MfStep kMfSteps[6] = {
    {216, 0.978136992, 1.06480883, 15.1158118, 54.9487179},   {394, 0.971070137, 1.07531184, 18.0551477, 55.2676025},
    {854, 0.967460548, 1.08214678, 22.4304439, 75.5194111},   {1690, 0.964289844, 1.08913191, 19.8605602, 102.014745},
    {3240, 0.977986379, 1.0938913, 21.5527466, 174.735616},   {6670, 1.02453465, 1.1, 22.5287996, 318.88776},
};

// The LF band's two component records.
struct LowRecord {
  double rw;
  double r0;                      // shelf only
  // The meaning and unit of a and b depend on the record, so low_w0 and low_net must branch on
  // peak before reading them.
  std::array<double, 4> a;        // peak: centre (Hz); shelf: inductance (mH)
  std::array<double, 4> b;        // peak: tuning; shelf: capacitance (mF)
  std::array<double, 4> c;        // peak: impedance ratio
  std::array<double, 4> d;        // peak: resistance ratio
  Pot pot;                        // r16..r20
  double gain_base;               // r21
  double r22_hz;
  std::array<double, 4> h_hz;     // r23..r26
  double r27;
  double r28_hz;
  // The boost and cut values are dB at full gain; extras scales them by the fraction of full gain
  // in use.
  double hf_boost, hf_cut, hf_corner_hz;
  double lf_boost, lf_cut, lf_corner_hz;
};

constexpr LowRecord kShelf{0.0231014469,
                           22.5072955,
                           {130.393308, 79.2411072, 53.5333808, 44.6992137},
                           {0.185536667, 0.109662207, 0.0642957641, 0.0534071826},
                           {0, 0, 0, 0},
                           {0, 0, 0, 0},
                           {136.782882, 147.088189, 0.189472283, 0.328644625, 4.06427667},
                           1.05770033,
                           7.905235,
                           {693.915165, 928.414898, 1287.56756, 1474.60937},
                           34.809596,
                           503330.328,
                           3.88240279,
                           -6,
                           103165.132,
                           0.753768721,
                           -1.78814375,
                           1654.53033};

constexpr LowRecord kPeak{0.01,
                          0.0,
                          {32, 45, 90, 190},
                          {0.968058856, 1.0061495, 1.00523398, 0.97695841},
                          {28.7035679, 42.3068127, 58.8406773, 60.0780801},
                          {12.528138, 9.84337924, 6.84648708, 4.72546598},
                          {214.970312, 199.99358, 0.0367590837, 0.0353717567, 0.213295602},
                          1.05132111,
                          2.34851384,
                          {311.06883, 340.186181, 480.450117, 908.159975},
                          0.727975951,
                          987566.232,
                          4.43013136,
                          -6,
                          110125.388,
                          -0.544363352,
                          -0.936896646,
                          880.169126};

const LowRecord& record(bool peak) noexcept { return peak ? kPeak : kShelf; }

// Topology::first changes meaning with the kind: it selects the 16k variant for Hf, high Q for Mf
// and the peak record for Lf.
const Pot& pot_of(const Topology& t) noexcept {
  switch (t.kind) {
    case Topology::Kind::Hf: return kHfPot;
    case Topology::Kind::Mf: return t.first ? kMfHiQPot : kMfPot;
    case Topology::Kind::Lf: break;
  }
  return record(t.first).pot;
}

// A polynomial in s from ascending coefficients.
Poly s_poly(std::initializer_list<double> c) noexcept { return Poly::of(c); }

// Rewrites a polynomial in s into one in x = s / scale.
Poly normalised(Poly p, double scale) noexcept {
  double f = 1.0;
  for (std::size_t k = 0; k <= p.degree; ++k) {
    // The coefficient of s^k is multiplied by scale^k, so 1 + s / w0 becomes 1 + x when the scale
    // is w0. The value of the polynomial at a given frequency is unchanged.
    p.c[k] *= f;
    f *= scale;
  }
  return p;
}

struct HfShape {
  // m is the impedance sqrt(L / C) and w0 the resonance in rad/s; high_net recovers both parts
  // from them as L = m / w0 and C = 1 / (m * w0).
  double m, w0;
};

HfShape hf_shape(bool k16, bool peak) noexcept {
  if (!peak) return k16 ? HfShape{5.07763922, kTwoPi * 30128.11218} : HfShape{4.06322659, kTwoPi * 24736.62385};
  return k16 ? HfShape{8.10465414, kTwoPi * 20874.8966} : HfShape{5.15692718, kTwoPi * 12813.889375};
}

Rat high_net(bool k16, bool peak, double a, double b) noexcept {
  const auto [m, w0] = hf_shape(k16, peak);
  const double rs = peak ? 11.2919767 : 6.33560689;
  const double lh = m / w0, ch = 1.0 / (m * w0);
  const PotAt p = at(kHfPot, a);
  const double rn = p.num_weight + p.parallel + rs;
  const double rd = p.den_weight + p.parallel + rs;
  // The shelf keeps q at 1. The peak puts a second, damped resonance in its place, which raises
  // both polynomials from second to third degree.
  Poly q = Poly::constant(1.0);
  if (peak) {
    const double wq = kTwoPi * 113433.699;
    const double cq = 1.0 / (lh * wq * wq);
    q = s_poly({1.0, lh / (100.0 * std::sqrt(lh / cq)), lh * cq});
  }
  const Poly lc = s_poly({0.0, 0.0, lh * ch});
  // Numerator and denominator differ in rn against rd and in this level factor. With equal pot
  // weights and b = 0 they are therefore identical and the response is exactly flat; at |b| = 1
  // the factor adds about 0.26 dB.
  const Poly num = (s_poly({1.0, rn * ch}) * q + lc).scaled(std::pow(1.03049664, std::fabs(b)));
  const Poly den = s_poly({1.0, rd * ch}) * q + lc;
  return {normalised(num, w0), normalised(den, w0), w0};
}

double mf_w0(bool hi_q, std::size_t step) noexcept {
  const MfStep& st = kMfSteps[step];
  // For the first step this is 216 * 0.978 = 211.3 Hz, or about 225 Hz with high Q, converted to
  // rad/s.
  return kTwoPi * st.f0 * st.cf * (hi_q ? st.dq : 1.0);
}

Rat mid_net(bool hi_q, std::size_t step, double a, double b) noexcept {
  const MfStep& st = kMfSteps[step];
  const double w0 = mf_w0(hi_q, step);
  const double g = (hi_q ? 1.0 / 0.608534332 : 1.0) * st.gi;
  const double rs = hi_q ? 0.69345726 : 4.08231467;
  const double wp = kTwoPi * 18272.46;
  const double l = g / w0;
  const double cp = 1.0 / (l * wp * wp);
  const double r1 = st.ei * w0 * l;
  const double r2 = 300.0 * std::sqrt(l / cp);
  const Poly q = s_poly({1.0, l * (1.0 / r1 + 1.0 / r2), l * cp});
  const double mag = std::fabs(b);
  // The two constants stretch the capacitance of the numerator and the denominator separately as
  // |b| grows, with different values for cut and boost. At b = 0 both capacitances are 1 / (g *
  // w0), so l times either gives 1 / w0^2.
  double kn, kd;
  if (b < 0.0) {
    kn = hi_q ? 0.089110535 : -0.107326693;
    kd = hi_q ? 0.0981315416 : -0.148373654;
  } else {
    kn = hi_q ? 0.0841447037 : -0.158370202;
    kd = hi_q ? 0.117970173 : -0.073705403;
  }
  const double cn = (1.0 + kn * mag) / (g * w0);
  const double cd = (1.0 + kd * mag) / (g * w0);
  const PotAt p = at(hi_q ? kMfHiQPot : kMfPot, a);
  const double rn = p.num_weight + p.parallel + rs;
  const double rd = p.parallel + rs;
  const double tau = 1.0 / (kTwoPi * 17516.4239);
  const double wb = kTwoPi * 17516.4239;
  const Poly out_pole = s_poly({1.0, tau});
  // The factor cd / cn makes the inductor terms of numerator and denominator equal again after
  // their capacitances have been stretched apart.
  const Poly num = (out_pole * (s_poly({1.0, rn * cn}) * q + s_poly({0.0, 0.0, l * cn})))
                       .scaled(std::pow(0.977364389, mag) * (cd / cn));
  // The last factor equals out_pole at b = 0, so it divides out and equal pot weights give a flat
  // response. As |b| reaches 1 it shrinks to 1, and the pole no longer cancels for this branch.
  const Poly den = out_pole * (s_poly({1.0, rd * cd}) * q + s_poly({0.0, 0.0, l * cd})) +
                   (s_poly({0.0, p.den_weight * cd}) * q * s_poly({1.0, (1.0 - mag) / wb}));
  return {normalised(num, w0), normalised(den, w0), w0};
}

double low_w0(bool peak, std::size_t i) noexcept {
  const LowRecord& r = record(peak);
  if (peak) return kTwoPi * r.a[i] * r.b[i];
  // Millihenries and millifarads are converted to henries and farads first: 130.39 and 0.18554
  // give about 203.3 rad/s, or 32.4 Hz.
  return 1.0 / std::sqrt(r.a[i] / 1000.0 * (r.b[i] / 1000.0));
}

}  // namespace

namespace {

// (A s + B) / (s + p).
Extra first(double a, double b, double p) noexcept { return {{0.0, a, b, 0.0, 1.0, p}, 0.0, true}; }
// The gain is 1 at zero frequency and tends to g far above wc. Placing the corner at wc * sqrt(g)
// puts the half-way point in dB near wc.
Extra hf_shelf(double g, double wc) noexcept { return first(g, wc * std::sqrt(g), wc * std::sqrt(g)); }
// Mirrors hf_shelf: g at zero frequency, 1 far above the corner.
Extra lf_shelf(double g, double wc) noexcept { return first(1.0, wc * std::sqrt(g), wc / std::sqrt(g)); }
Extra low_pass(double wp) noexcept { return first(0.0, wp, wp); }
double gain_of(double g_db_per_unit, double k) noexcept { return std::pow(10.0, g_db_per_unit * k / 20.0); }

}  // namespace

// Corrections that the network itself doesn't produce, each scaled by k, the fraction of 15 dB in
// use. They fade out as the gain nears zero, and below the threshold the list is empty, just as
// Band::design leaves its cascade empty.
Extras extras(const Topology& t, double gain_db) noexcept {
  Extras out;
  const double j = std::clamp(gain_db / 15.0, -1.0, 1.0);
  const double k = std::fabs(j);
  if (k < 1e-6) return out;
  const bool boost = j > 0.0;
  auto add = [&out](const Extra& e) { out.items[out.count++] = e; };
  switch (t.kind) {
    case Topology::Kind::Lf: {
      const LowRecord& r = record(t.first);
      add(hf_shelf(gain_of(boost ? r.hf_boost : r.hf_cut, k), kTwoPi * r.hf_corner_hz));
      add(lf_shelf(gain_of(boost ? r.lf_boost : r.lf_cut, k), kTwoPi * r.lf_corner_hz));
      break;
    }
    case Topology::Kind::Mf: {
      const bool hq = t.first;
      const double lf_g = boost ? (hq ? -0.68941165 : -0.601691308) : (hq ? 0.606685404 : 0.663260425);
      add(lf_shelf(gain_of(lf_g, k), kTwoPi * 1142.1135));
      const double hf_g = boost ? (hq ? 1.22237654 : -8.0) : (hq ? 1.01905522 : 1.17511608);
      add(hf_shelf(gain_of(hf_g, k), kTwoPi * (boost ? 96314.1736 : 1433.26197)));
      // Dividing by k moves the corner away as the gain falls: at half gain it sits near 139 kHz
      // instead of 69.6 kHz. The early return for tiny k keeps this division finite.
      if (boost) add(low_pass(kTwoPi * 69584.0941 / k));
      break;
    }
    case Topology::Kind::Hf: {
      const bool k16 = t.first, peak = t.second;
      double fb;
      if (!peak) {
        fb = boost ? (k16 ? 806.896698 : 593.946085) : (k16 ? 1296.84709 : 907.966755);
      } else {
        fb = boost ? (k16 ? 884.28514 : 422.800699) : (k16 ? 1437.23626 : 530.007852);
      }
      const double wf = kTwoPi * fb;
      const double w = boost ? 0.38264326 : 0.589928055;
      const double x = std::pow(10.0, (boost ? -2.05382776 : 1.63662724) * k / 40.0);
      // A bell centred on wf with gain x squared there and 1 at both extremes. Since x uses k / 40
      // as exponent, its square gives the full dB figure, about -2.05 dB at full boost.
      add({{1.0, x * wf / w, wf * wf, 1.0, wf / (w * x), wf * wf}, wf, false});
      const double g = boost ? (peak ? -2.91078424 : -0.11355916) : (peak ? -0.729864514 : -2.37610176);
      add(hf_shelf(gain_of(g, k), kTwoPi * 123244.699));
      break;
    }
  }
  return out;
}

design::Section digital(const Extra& e, double fs) noexcept {
  if (!e.first_order) return design::matched(e.analog, fs, e.match_w);
  // Only n1, n0 and d0 are passed on, which relies on a first-order Extra having n2 and d2 at zero
  // and d1 at one, as first() builds it.
  return design::first_order(e.analog.n1, e.analog.n0, e.analog.d0, fs);
}

double Rat::db(const Rat& rat, double f_hz) noexcept {
  const design::Cx x{0.0, kTwoPi * f_hz / rat.scale};
  const double m = design::Cx::abs(rat.num.at(x) / rat.den.at(x));
  // Written as a negated comparison so that NaN lands on the floor of -300 dB along with zero; the
  // bisection then always compares ordinary numbers.
  if (!(m > 0.0)) return -300.0;
  return std::max(20.0 * std::log10(m), -300.0);
}

Rat low_net(bool peak, std::size_t i, double a, double b) noexcept {
  using design::Poly;
  const LowRecord& r = record(peak);
  const double w0 = low_w0(peak, i);
  Poly v, t;
  if (peak) {
    // The values follow from the tuning and the impedance ratio: lx * cx = 1 / w0^2 and sqrt(lx /
    // cx) = c.
    const double lx = r.c[i] / w0, cx = 1.0 / (r.c[i] * w0), rx = r.c[i] * r.d[i];
    const Poly z1 = s_poly({rx, lx});
    v = z1 * s_poly({0.0, cx});
    t = z1 * s_poly({1.0, r.rw * cx}) + s_poly({0.0, 0.0, rx * lx * cx});
  } else {
    const double lm = r.a[i] / 1000.0, cm = r.b[i] / 1000.0;
    v = s_poly({1.0, r.r0 * cm});
    t = s_poly({r.rw, lm}) * v + Poly::constant(r.r0);
  }
  const PotAt p = at(r.pot, a);
  const double mag = std::fabs(b);
  const Poly g = s_poly({r.r27 * kTwoPi * r.r28_hz, r.r27});
  const Poly u = s_poly({0.0, 1.0}) * t + g * v;
  const Poly w = g * t + u.scaled(p.parallel);
  const Poly h = s_poly({1.0, 1.0 / (kTwoPi * r.h_hz[i])});
  const Poly corner = s_poly({kTwoPi * r.r22_hz, 1.0});
  // At b = 0 the bracketed polynomial equals corner, so the numerator takes the same form as the
  // denominator and equal pot weights cancel to a flat response. Moving |b| towards 1 removes its
  // constant term and applies gain_base in full.
  const Poly num = (corner * h * w + s_poly({(1.0 - mag) * kTwoPi * r.r22_hz, 1.0}) * u.scaled(p.num_weight))
                       .scaled(std::pow(r.gain_base, mag));
  const Poly den = corner * (h * w + u.scaled(p.den_weight));
  return {normalised(num, w0), normalised(den, w0), w0};
}

// a is the pot position from 0 to 1, b the signed fraction of full gain from -1 to 1; the networks
// use its size and, for Mf, also its sign.
Rat net(const Topology& t, double a, double b) noexcept {
  switch (t.kind) {
    case Topology::Kind::Hf: return high_net(t.first, t.second, a, b);
    case Topology::Kind::Mf: return mid_net(t.first, t.step, a, b);
    case Topology::Kind::Lf: break;
  }
  return low_net(t.first, t.step, a, b);
}

double flat_position(const Topology& t) noexcept { return flat_of(pot_of(t)); }

double reference_hz(const Topology& t) noexcept {
  switch (t.kind) {
    case Topology::Kind::Hf:
      if (!t.second) return 10000.0;
      // These repeat the resonances in hf_shape for the peak variants, so a change there must be
      // made here too, or the level is measured beside the peak.
      return t.first ? 20874.8966 : 12813.889375;
    case Topology::Kind::Mf: return mf_w0(t.first, t.step) / kTwoPi;
    case Topology::Kind::Lf: break;
  }
  return low_w0(t.first, t.step) / kTwoPi;
}

void Band::design(Band& band, design::Cascade& cascade, double gain_db, double rate) noexcept {
  // Cleared before the early return, so a gain near zero yields an empty cascade rather than the
  // previous design.
  cascade.count = 0;
  const double j = std::clamp(gain_db / 15.0, -1.0, 1.0);
  const double k = std::fabs(j);
  if (k < 1e-6) return;
  const Topology& t = band.topology;
  // Everything cached comes from the analog model and the topology alone. A new gain or sample
  // rate can therefore reuse it, while a changed topology must rebuild it.
  if (!band.cache || !(band.cache->topology == t)) {
    Cache c;
    c.topology = t;
    c.flat = flat_position(t);
    c.ref_hz = reference_hz(t);
    c.flat_db = Rat::db(net(t, c.flat, 0.0), c.ref_hz);
    c.max_boost_db = Rat::db(net(t, 0.0, 1.0), c.ref_hz) - c.flat_db;
    c.max_cut_db = Rat::db(net(t, 1.0, -1.0), c.ref_hz) - c.flat_db;
    band.cache = c;
  }
  const Cache& c = *band.cache;

  // Bisection for the position whose level at the reference is the target.
  const double target = j > 0.0 ? k * c.max_boost_db : k * c.max_cut_db;
  const double end = j > 0.0 ? 0.0 : 1.0;
  double lo = std::min(c.flat, end), hi = std::max(c.flat, end);
  // Thirty halvings narrow the interval to less than a billionth of the track.
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2.0;
    const double d = Rat::db(net(t, mid, j), c.ref_hz) - c.flat_db;
    // The search relies on the level falling as the position rises. Too much boost moves the lower
    // bound up towards flat; too much cut moves the upper bound down towards it.
    if (j > 0.0) {
      (d > target ? lo : hi) = mid;
    } else {
      (d < target ? hi : lo) = mid;
    }
  }
  Rat rat = net(t, (lo + hi) / 2.0, j);
  rat.num.trim();
  rat.den.trim();

  // The new roots go to local arrays because the band's earlier ones are still being read as input
  // to the same calls; the band is updated afterwards.
  std::array<design::Cx, design::kMaxDegree> zeros{}, poles{};
  const std::size_t nz = design::roots(rat.num, zeros, band.zeros.data(), band.zero_count);
  const std::size_t np = design::roots(rat.den, poles, band.poles.data(), band.pole_count);
  band.zeros = zeros;
  band.zero_count = nz;
  band.poles = poles;
  band.pole_count = np;

  design::Cascade first;
  design::build(first, rat.num, rat.den, zeros.data(), nz, poles.data(), np, rat.scale, rate,
                0.9 * kPi * rate);
  const double e1 = design::rational_error(first, rat.num, rat.den, rat.scale, rate);
  // The first attempt keeps roots on either side of 0.9 * pi * rate apart when pairing them. If
  // its error is too large, a second build with a limit beyond every real frequency pairs freely,
  // and it replaces the first only if its error is smaller.
  if (e1 > 0.05) {
    design::Cascade second;
    design::build(second, rat.num, rat.den, zeros.data(), nz, poles.data(), np, rat.scale, rate, 1e300);
    if (design::rational_error(second, rat.num, rat.den, rat.scale, rate) < e1) first = second;
  }
  cascade = first;
  const Extras more = extras(t, gain_db);
  // Corrections come after the network's own sections and stop once the cascade holds ten.
  for (std::size_t i = 0; i < more.count && cascade.count <= 9; ++i) cascade.push(digital(more.items[i], rate));
}

}  // namespace davud_mix::dosko_eq::bands
