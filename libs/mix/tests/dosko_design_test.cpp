/*
 * Tests the equalizer's filter design from the bottom up: polynomial roots and products first,
 * then the conversion of analog sections to digital ones, the error measure, and the running of a
 * cascade. The last group hands build a transfer function twice, as numerator and denominator
 * polynomials and as lists of their roots, and compares the resulting cascade with the analog
 * ratio over the audible range. Polynomials list their coefficients from the constant term up,
 * while Analog lists its numerator and then its denominator from s^2 down.
 */
#include "davud/mix/dosko_eq/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace dosko_design_test_detail {

using namespace davud_mix::dosko_eq::design;
constexpr double kPi = std::numbers::pi;

// Takes the polynomial by value because roots lowers the degree of the one it is given; the
// caller's copy stays whole for a second search.
std::vector<std::complex<double>> sorted_roots(Poly p, const Cx* warm = nullptr, std::size_t warm_count = 0) {
  std::array<Cx, kMaxDegree> out{};
  const std::size_t n = roots(p, out, warm, warm_count);
  std::vector<std::complex<double>> r;
  for (std::size_t i = 0; i < n; ++i) r.emplace_back(out[i].re, out[i].im);
  // Rounded keys, so that a conjugate pair whose real parts differ in the last bits sorts by its imaginary parts.
  auto key = [](std::complex<double> z) { return std::pair{std::round(z.real() * 1e6), z.imag()}; };
  std::sort(r.begin(), r.end(), [&](auto a, auto b) { return key(a) < key(b); });
  return r;
}

TEST(DoskoDesign, QuadraticRootsComeFromTheStableFormulaInItsOrder) {
  // This is x^2 + 3x + 2: the discriminant is 9 - 8 = 1, so q = -(3 + 1) / 2 = -2 and the other
  // root is 2 / -2 = -1. Every step is exact in binary, which allows the exact comparisons.
  Poly p = Poly::of({2.0, 3.0, 1.0});
  std::array<Cx, kMaxDegree> out{};
  ASSERT_EQ(roots(p, out), 2U);
  EXPECT_EQ(out[0], (Cx{-2.0, 0.0}));  // q = -2 first, then 2 / q
  EXPECT_EQ(out[1], (Cx{-1.0, 0.0}));
  Poly unit = Poly::of({1.0, 0.0, 1.0});
  ASSERT_EQ(roots(unit, out), 2U);
  EXPECT_EQ(out[0], (Cx{-0.0, 1.0}));
  EXPECT_EQ(out[1], (Cx{-0.0, -1.0}));
}

TEST(DoskoDesign, NegligibleLeadingCoefficientsLowerTheDegree) {
  // Once the 1e-20 term is dropped the zero terms below it go too, leaving the constant 5, which
  // has no roots. The lowered degree is written back into p.
  Poly p = Poly::of({5.0, 0.0, 0.0, 1e-20});
  std::array<Cx, kMaxDegree> out{};
  EXPECT_EQ(roots(p, out), 0U);
  EXPECT_EQ(p.degree, 0U);
  // Without the 1e-17 term this is 3 + 2x, with its root at -1.5. Kept as a quadratic it would
  // have a second root near -2e17.
  Poly linear = Poly::of({3.0, 2.0, 1e-17});
  ASSERT_EQ(roots(linear, out), 1U);
  EXPECT_DOUBLE_EQ(out[0].re, -1.5);
}

TEST(DoskoDesign, HigherDegreeRootsConvergeColdAndWarm) {
  // (x + 1)(x + 2)(x + 3)(x^2 + 0.2 x + 4)(x - 0.5)
  const std::vector<std::complex<double>> want = {{-3, 0}, {-2, 0}, {-1, 0}, {-0.1, -std::sqrt(3.99)}, {-0.1, std::sqrt(3.99)}, {0.5, 0}};
  Poly p = Poly::of({1.0, 1.0}) * Poly::of({2.0, 1.0}) * Poly::of({3.0, 1.0}) * Poly::of({4.0, 0.2, 1.0}) *
           Poly::of({-0.5, 1.0});
  ASSERT_EQ(p.degree, 6U);
  const auto cold = sorted_roots(p);
  ASSERT_EQ(cold.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_LT(std::abs(cold[i] - want[i]), 1e-9) << i;
  // Warm starts from slightly wrong roots find the same ones.
  std::array<Cx, 6> warm{};
  // Real parts grow by 1% and imaginary parts shrink by 1%, so real starts stay real and the
  // complex pair stays conjugate.
  for (std::size_t i = 0; i < 6; ++i) warm[i] = {want[i].real() * 1.01, want[i].imag() * 0.99};
  const auto hot = sorted_roots(p, warm.data(), 6);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_LT(std::abs(hot[i] - want[i]), 1e-9) << i;
}

TEST(DoskoDesign, ProductDropsTermsBeyondDegreeEight) {
  Poly p = Poly::of({1.0, 1.0, 1.0, 1.0, 1.0, 1.0});  // degree 5
  // The full square has the coefficients 1 2 3 4 5 6 5 4 3 2 1; the last two belong to x^9 and
  // x^10 and are lost, the others stay exact.
  const Poly q = p * p;                                // degree 10, kept to 8
  EXPECT_EQ(q.degree, 8U);
  const double want[9] = {1, 2, 3, 4, 5, 6, 5, 4, 3};
  for (std::size_t k = 0; k <= 8; ++k) EXPECT_EQ(q.c[k], want[k]) << k;
}

TEST(DoskoDesign, MatchedHighPassHasExactZeroAtDcAndImpulseInvariantPoles) {
  const Analog hp{1.0, 0.0, 0.0, 1.0, 61.261056745000964, 2401.866927049106};
  const Section s = matched(hp, 192000.0, 49.00884539600077);
  // The sum is the numerator at z = 1 and has to be exactly zero. The poles lie so close to z = 1
  // that the denominator there is only about 6.5e-8, so a rounding residue would come out some 15
  // million times larger at DC.
  EXPECT_EQ(s.b0 + s.b1 + s.b2, 0.0);
  // The discriminant is negative (about 3753 - 9607), so the root is taken in complex numbers. It
  // gives the upper pole of the pair, near -30.6 + 38.3j.
  const std::complex<double> sp = (-61.261056745000964 + std::sqrt(std::complex<double>(61.261056745000964 * 61.261056745000964 - 4 * 2401.866927049106))) / 2.0;
  const std::complex<double> zp = std::exp(sp / 192000.0);
  // A conjugate pair zp expands to z^2 - 2 Re(zp) z + |zp|^2, and std::norm is already the squared
  // magnitude.
  EXPECT_NEAR(s.a1, -2.0 * zp.real(), 1e-14);
  EXPECT_NEAR(s.a2, std::norm(zp), 1e-14);
  // The magnitude at the match frequency is the analog one.
  EXPECT_NEAR(Cx::abs(s.response(49.00884539600077 / 192000.0)), std::sqrt(hp.magnitude_squared(49.00884539600077)), 1e-7);
}

TEST(DoskoDesign, MatchedFallsBackToBilinearForPolesNearNyquist) {
  const double fs = 48000.0;
  const double w0 = 0.95 * kPi * fs;  // above 0.9 pi fs
  const Analog a{0.0, 0.0, w0 * w0, 1.0, w0 / 0.7, w0 * w0};
  // A match frequency of 1e9 rad/s lies far above Nyquist (pi fs, about 150796 rad/s), so the
  // fallback prewarps at 0.9 pi fs instead. The 1000 rad/s of the next check is below that cap and
  // is used as it is.
  EXPECT_EQ(matched(a, fs, 1e9), bilinear(a, fs, 0.9 * kPi * fs));
  EXPECT_EQ(matched(a, fs, 1000.0), bilinear(a, fs, 1000.0));
  // A denominator without a positive s^2 or constant term goes to bilinear directly.
  const Analog first{0.0, 1.0, 0.0, 0.0, 1.0, 100.0};
  EXPECT_EQ(matched(first, fs, 500.0), bilinear(first, fs, 500.0));
}

TEST(DoskoDesign, BilinearKeepsTheAnalogGainAtItsPrewarpFrequency) {
  const double fs = 44100.0, w = 2 * kPi * 3000.0;
  // At s = jw the s^2 and w^2 terms cancel, leaving 2w / 0.5w = 4; at DC the gain is w^2 / w^2 =
  // 1.
  const Analog bell{1.0, 2.0 * w, w * w, 1.0, 0.5 * w, w * w};
  const Section s = bilinear(bell, fs, w);
  EXPECT_NEAR(Cx::abs(s.response(w / fs)), 4.0, 1e-9);
  EXPECT_NEAR(Cx::abs(s.response(0.0)), 1.0, 1e-12);
}

TEST(DoskoDesign, FirstOrderMatchedKeepsDcAndNyquistGains) {
  const double fs = 48000.0;
  // The arguments a, b, p describe (a s + b) / (s + p). Here zero and pole coincide, so b1 must
  // equal a1 to the last digits for the section to cancel to unity.
  const Section unity = first_order(1.0, 1000.0, 1000.0, fs);
  const double z = std::exp(-1000.0 / fs);
  EXPECT_DOUBLE_EQ(unity.b0, 1.0);
  EXPECT_DOUBLE_EQ(unity.b1, -z);
  EXPECT_DOUBLE_EQ(unity.a1, -z);
  EXPECT_EQ(unity.b2, 0.0);
  EXPECT_EQ(unity.a2, 0.0);
  struct Case {
    double a, b, p;
  };
  // The cases cover a shelf from 0.5 up to 2, a low-pass, a negative DC gain of -2 and a zero at
  // DC.
  for (const Case c : {Case{2.0, 300.0, 600.0}, Case{0.0, 5000.0, 5000.0}, Case{-1.0, -200.0, 100.0}, Case{0.5, 0.0, 10.0}}) {
    const Section s = first_order(c.a, c.b, c.p, fs);
    const double nyq = kPi * fs;
    const double gn = std::sqrt((c.a * c.a * nyq * nyq + c.b * c.b) / (c.p * c.p + nyq * nyq));
    // z = 1 gives the DC gain, checked with its sign. At z = -1 only magnitudes can be compared,
    // because the analog value at pi fs is complex and the digital one is real.
    EXPECT_NEAR((s.b0 + s.b1) / (1.0 + s.a1), c.b / c.p, 1e-9) << c.a;
    EXPECT_NEAR(std::fabs((s.b0 - s.b1) / (1.0 - s.a1)), gn, 1e-9) << c.a;
    EXPECT_NEAR(-s.a1, std::exp(-c.p / fs), 1e-15);
  }
  // A pole at zero is moved to 1e-6 rad/s.
  EXPECT_NEAR(-first_order(1.0, 0.0, 0.0, fs).a1, std::exp(-1e-6 / fs), 0.0);
}

TEST(DoskoDesign, SectionErrorRejectsUnstableCandidatesAndCountsNonFiniteAsHuge) {
  const Analog flat{0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  // The denominator factors into (z + 1)(z + 0.5), so one pole sits on the unit circle itself and
  // already counts as unstable. Passing false as the last argument turns that rejection off. The
  // 1e300 given for non-finite errors stays below the 1e301 bound, so the two outcomes can be told
  // apart.
  EXPECT_FALSE(section_error(flat, {1.0, 0.0, 0.0, 1.5, 0.5}, 48000.0) < 1e301);
  EXPECT_LT(section_error(flat, {1.0, 0.0, 0.0, 1.5, 0.5}, 48000.0, false), 1e301);
  EXPECT_EQ(section_error(flat, {1.0, 0.0, 0.0, 0.0, 0.0}, 48000.0), 0.0);
  EXPECT_EQ(section_error(flat, {NAN, 0.0, 0.0, 0.0, 0.0}, 48000.0), 1e300);
  // 6 dB off everywhere: eleven frequencies, the ones above 20 kHz weighted 0.3.
  const double e = section_error(flat, {2.0, 0.0, 0.0, 0.0, 0.0}, 96000.0);
  const double d = 20.0 * std::log10(2.0);
  int below = 0;
  // The grid runs from 20 Hz to 43200 Hz in ten equal ratios. Its tenth point lands at about 20046
  // Hz, just over the limit, so nine points count fully and two at 0.3: 36.25 * 9.6 is about 348.
  for (int l = 0; l <= 10; ++l) below += 20.0 * std::pow(0.45 * 96000.0 / 20.0, l / 10.0) <= 20000.0 ? 1 : 0;
  EXPECT_NEAR(e, d * d * (below + 0.3 * (11 - below)), 1e-9);
}

TEST(DoskoDesign, CascadeRunsSectionsInOrderAndPassesWhenEmpty) {
  Cascade c;
  CascadeState st;
  EXPECT_EQ(Cascade::run(c, st, 0.25), 0.25);
  c.push({1.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(Cascade::run(c, st, 0.75), 0.75);
  for (double v : st.v) EXPECT_EQ(v, 0.0);
  // A one-sample delay then a gain of 2: order matters for the state but not the result.
  Cascade d;
  d.push({0.0, 1.0, 0.0, 0.0, 0.0});
  d.push({2.0, 0.0, 0.0, 0.0, 0.0});
  CascadeState ds;
  EXPECT_EQ(Cascade::run(d, ds, 1.0), 0.0);
  EXPECT_EQ(Cascade::run(d, ds, 0.0), 2.0);
  // Sections beyond ten are refused.
  Cascade full;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(full.push({}));
  EXPECT_FALSE(full.push({}));
}

// --- cascade construction ---

Poly from_roots_x(const std::vector<std::complex<double>>& rs, double k) {
  Poly p = Poly::constant(k);
  for (auto r : rs) {
    // A real root contributes x - r. Of a complex pair only the upper root contributes, with the
    // whole quadratic, so the pair is not multiplied in twice: 2 +- 5j gives 29 - 4x + x^2. A
    // lower root listed without its partner would be lost.
    if (std::fabs(r.imag()) < 1e-300) {
      p = p * Poly::of({-r.real(), 1.0});
    } else if (r.imag() > 0) {
      p = p * Poly::of({std::norm(r), -2.0 * r.real(), 1.0});
    }
  }
  return p;
}

std::vector<Cx> cx(const std::vector<std::complex<double>>& rs) {
  std::vector<Cx> out;
  for (auto r : rs) out.push_back({r.real(), r.imag()});
  return out;
}

double worst_db(const Cascade& c, const Poly& num, const Poly& den, double scale, double fs, double top_hz) {
  double worst = 0.0;
  for (double f = 20.0; f <= top_hz; f *= 1.05) {
    // The polynomials are in x = s / scale, whereas the cascade wants radians per sample, so one
    // frequency is converted in two ways.
    const Cx x{0.0, 2 * kPi * f / scale};
    const double a = 20 * std::log10(Cx::abs(num.at(x) / den.at(x)));
    const double d = 20 * std::log10(Cx::abs(c.response(2 * kPi * f / fs)));
    worst = std::max(worst, std::fabs(a - d));
  }
  return worst;
}

TEST(DoskoBuild, ConstantFunctionGivesOneScaledPassThroughWithItsSign) {
  for (double k : {2.5, -0.5}) {
    Cascade c;
    const Poly num = Poly::constant(k), den = Poly::constant(1.0);
    build(c, num, den, nullptr, 0, nullptr, 0, 1000.0, 48000.0, 0.9 * kPi * 48000.0);
    ASSERT_EQ(c.count, 1U);
    // A constant has no roots to pass, and its sign can reach the cascade only through the
    // polynomials.
    EXPECT_NEAR(c.sections[0].b0, k, 1e-12);
    EXPECT_EQ(c.sections[0].b1, 0.0);
    EXPECT_EQ(c.sections[0].a1, 0.0);
  }
}

TEST(DoskoBuild, CloseFirstOrderPairsFormOneSectionFarOnesPairOnlyLater) {
  const double fs = 192000.0, scale = 1000.0;
  // Pole at 1000 rad/s, zero at 1050 rad/s: one section, a shelf of 0.42 dB.
  {
    const std::vector<std::complex<double>> z = {{-1.05, 0}}, p = {{-1.0, 0}};
    const Poly num = Poly::of({1.05, 1.0}), den = Poly::of({1.0, 1.0});
    Cascade c;
    build(c, num, den, cx(z).data(), 1, cx(p).data(), 1, scale, fs, 0.9 * kPi * fs);
    EXPECT_EQ(c.count, 1U);
    EXPECT_LT(worst_db(c, num, den, scale, fs, 20000.0), 0.01);
  }
  // Two poles and two zeros, each zero 30 times from its pole: still one
  // section per pole, each holding one zero (third pass).
  {
    const std::vector<std::complex<double>> z = {{-30.0, 0}, {-0.1, 0}}, p = {{-1.0, 0}, {-3.0, 0}};
    // These must multiply out from the root lists above: (x + 30)(x + 0.1) and (x + 1)(x + 3).
    // Lists and polynomials that disagree would describe two different filters.
    const Poly num = Poly::of({3.0, 30.1, 1.0}), den = Poly::of({3.0, 4.0, 1.0});
    Cascade c;
    build(c, num, den, cx(z).data(), 2, cx(p).data(), 2, scale, fs, 0.9 * kPi * fs);
    EXPECT_EQ(c.count, 2U);
    EXPECT_LT(worst_db(c, num, den, scale, fs, 20000.0), 0.05);
  }
}

TEST(DoskoBuild, ThreeLeftoverFirstOrderPolesMakeTwoSections) {
  const double fs = 192000.0, scale = 1.0;
  const std::vector<std::complex<double>> p = {{-300.0, 0}, {-2000.0, 0}, {-9000.0, 0}};
  // The product of the pole frequencies makes the DC gain 1.
  const Poly num = Poly::constant(300.0 * 2000.0 * 9000.0);
  const Poly den = from_roots_x(p, 1.0);
  Cascade c;
  build(c, num, den, nullptr, 0, cx(p).data(), 3, scale, fs, 0.9 * kPi * fs);
  EXPECT_EQ(c.count, 2U);
  // The two lowest poles share the first section: its denominator has both.
  const Section& s = c.sections[0];
  // With both poles in one section a1 is about -1.98808 and a2 about 0.98809. Pairing 300 with
  // 9000 rad/s would give a1 near -1.95265, far outside the tolerance.
  const double z1 = std::exp(-300.0 / fs), z2 = std::exp(-2000.0 / fs);
  EXPECT_NEAR(s.a1, -(z1 + z2), 1e-6);
  EXPECT_NEAR(s.a2, z1 * z2, 1e-6);
  EXPECT_LT(worst_db(c, num, den, scale, fs, 20000.0), 0.1);
}

TEST(DoskoBuild, RightHalfPlanePolesAreMirroredZerosStay) {
  const double fs = 192000.0, scale = 1000.0;
  // Poles at 2 +- 5j (right half-plane), zeros at 1 +- 3j (right half-plane).
  const std::vector<std::complex<double>> p = {{2.0, 5.0}, {2.0, -5.0}}, z = {{1.0, 3.0}, {1.0, -3.0}};
  const Poly num = from_roots_x(z, 1.0), den = from_roots_x(p, 1.0);
  Cascade c;
  build(c, num, den, cx(z).data(), 2, cx(p).data(), 2, scale, fs, 1e300);
  ASSERT_EQ(c.count, 1U);
  const Section& s = c.sections[0];
  // For a conjugate pair a2 is the squared pole radius, and b2 / b0 is the squared radius of the
  // zeros.
  EXPECT_LT(s.a2, 1.0);  // poles inside the unit circle
  EXPECT_GT(s.b2 / s.b0, 1.0);  // zeros outside it
  // The magnitude is the analog one (mirroring a pole keeps |H(j w)|).
  EXPECT_LT(worst_db(c, num, den, scale, fs, 20000.0), 0.05);
}

}  // namespace dosko_design_test_detail
