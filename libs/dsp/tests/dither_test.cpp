// The dither against its own formula: TPDF dither of +-1 step added before
// rounding leaves a total error of variance q^2/4 (q^2/12 of rounding plus
// q^2/6 of dither), white; first-order shaping multiplies its spectrum by
// |1 - e^-jw|^2 = 4 sin^2(w/2). The spectrum is measured by a plain DFT
// averaged over many blocks, an estimate independent of the processor.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "davud/dsp/plugins/dither.h"
#include "fx_a_support.h"

namespace davud_dsp::plugins::utility {
namespace dither_test_detail {

using namespace davud_dsp_test::fx_a;

Dither dither_with(float bits, float shaping) {
  Dither d;
  d.prepare(48000, 512, 1);
  d.set_param("bits", bits);
  d.set_param("noise_shaping", shaping);
  return d;
}

TEST(DitherTest, SilenceStaysSilentInEveryMode) {
  for (float bits : {0.0f, 1.0f, 2.0f}) {
    for (float shaping : {0.0f, 1.0f}) {
      Dither d = dither_with(bits, shaping);
      std::vector<float> x(1000, 0.0f);
      x[500] = std::numeric_limits<float>::quiet_NaN();
      x[501] = -std::numeric_limits<float>::infinity();
      run_mono(d, x);
      for (float s : x) ASSERT_EQ(s, 0.0f) << bits << " " << shaping;
    }
  }
}

TEST(DitherTest, OutputLiesOnTheWordGrid) {
  struct Case {
    float bits;
    int word;
  };
  for (const Case c : {Case{0, 16}, Case{1, 20}, Case{2, 24}}) {
    EXPECT_EQ(dither_word_length(c.bits), c.word);
    const float q = std::ldexp(1.0f, 1 - c.word);
    Dither d = dither_with(c.bits, 1);
    std::vector<float> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1.2f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)));
    x[0] = 1.0f;
    x[1] = -1.0f;
    run_mono(d, x);
    EXPECT_EQ(x[0], 1.0f - q) << c.word;
    for (float s : x) {
      ASSERT_EQ(std::round(s / q) * q, s) << c.word;
      ASSERT_GE(s, -1.0f);
      ASSERT_LE(s, 1.0f - q);
    }
  }
  EXPECT_EQ(dither_word_length(7), 16);
  EXPECT_EQ(dither_word_length(std::numeric_limits<float>::quiet_NaN()), 16);
}

TEST(DitherTest, ShapedDitherKeepsTheAverageOfASubStepInput) {
  const float q = std::ldexp(1.0f, -15);
  Dither d = dither_with(0, 1);
  std::vector<float> x(200000, 0.25f * q);
  run_mono(d, x);
  double sum = 0;
  for (float s : x) {
    const float steps = s / q;
    EXPECT_TRUE(steps == -1 || steps == 0 || steps == 1 || steps == 2 || steps == -2);
    sum += s;
  }
  EXPECT_NEAR(sum / static_cast<double>(x.size()) / q, 0.25, 0.01);
}

TEST(DitherTest, NoiseCarriesOnAcrossRuns) {
  Dither d = dither_with(0, 0);
  std::vector<float> a(256, 0.1f), b(256, 0.1f);
  run_mono(d, a);
  run_mono(d, b);
  EXPECT_NE(a, b);
}

// Mean power per DFT bin of Hann-windowed blocks of `n` samples, scaled so
// that white noise of variance s reads s in every bin.
std::vector<double> averaged_spectrum(const std::vector<double>& signal, std::size_t n) {
  std::vector<double> power(n / 2 + 1, 0.0);
  std::vector<double> window(n);
  double energy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    energy += window[i] * window[i];
  }
  std::vector<std::complex<double>> twiddle(n);
  for (std::size_t k = 0; k < n; ++k) twiddle[k] = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  const std::size_t blocks = signal.size() / n;
  for (std::size_t b = 0; b < blocks; ++b) {
    const double* x = signal.data() + b * n;
    for (std::size_t k = 0; k <= n / 2; ++k) {
      std::complex<double> sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += x[i] * window[i] * twiddle[(k * i) % n];
      power[k] += std::norm(sum) / energy;
    }
  }
  for (double& p : power) p /= static_cast<double>(blocks);
  return power;
}

TEST(DitherTest, NoiseSpectrumAndLevelMatchTheFormula) {
  constexpr std::size_t kBins = 256, kBlocks = 160;
  for (const float shaping : {0.0f, 1.0f}) {
    const double q = std::ldexp(1.0, -15);
    Dither d = dither_with(0, shaping);
    auto x = sine(0.01f, 1000, kBins * kBlocks);
    const auto input = x;
    run_mono(d, x);
    std::vector<double> error(x.size());
    double total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      error[i] = static_cast<double>(x[i]) - input[i];
      total += error[i] * error[i];
    }
    const double variance = q * q / 4;
    EXPECT_NEAR(total / static_cast<double>(x.size()) / variance, shaping > 0 ? 2.0 : 1.0, 0.05) << shaping;

    const auto power = averaged_spectrum(error, kBins);
    // Eight bands of 16 bins each, the bins next to DC left out.
    for (std::size_t band = 0; band < 8; ++band) {
      double measured = 0, expected = 0;
      for (std::size_t k = std::max<std::size_t>(4, band * 16); k < (band + 1) * 16; ++k) {
        measured += power[k];
        const double w = 2 * std::numbers::pi * static_cast<double>(k) / kBins;
        expected += shaping > 0 ? variance * 4 * std::pow(std::sin(w / 2), 2) : variance;
      }
      EXPECT_NEAR(measured / expected, 1.0, 0.12) << "shaping " << shaping << " band " << band;
    }
  }
}

}  // namespace dither_test_detail
}  // namespace davud_dsp::plugins::utility
