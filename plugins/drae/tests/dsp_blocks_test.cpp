// The shared building blocks against numpy transcriptions and against the
// responses their designs promise.

#include "character.h"
#include "dsp_blocks.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <complex>
#include <fstream>

using namespace drae_testing;

namespace dsp_blocks_test_detail {

// Opening at the end makes tellg return the file size, from which the element count follows: 376
// bytes give 47 doubles. A file that can't be opened gives an empty vector, which the callers'
// size assertions then catch before anything is indexed.
std::vector<double> read_doubles(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<double> v(static_cast<std::size_t>(in.tellg()) / sizeof(double));
  // The stream still stands at the end after the size was taken, so without the seek the read
  // would deliver nothing.
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  return v;
}

}  // namespace dsp_blocks_test_detail
using namespace dsp_blocks_test_detail;

// For each size the same complex noise goes through the reference script and through the class,
// and the inverse must then return the input.
TEST(DraeFft, ForwardMatchesNumpyAndInverseRestores) {
  for (int size : {16, 512, 8192}) {
    SCOPED_TRACE(size);
    // Different seeds keep the real and imaginary parts unrelated, so an error that swaps or mixes
    // them shows.
    const auto re = noise(static_cast<std::size_t>(size), 1.0f, 3);
    const auto im = noise(static_cast<std::size_t>(size), 1.0f, 4);
    std::vector<std::complex<float>> x(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = {re[i], im[i]};
    const std::string in = scratch("fft_in.bin"), out = scratch("fft_out.bin");
    {
      std::ofstream f(in, std::ios::binary);
      // std::complex<float> is stored as a real and imaginary pair, so the file is plain
      // interleaved floats, and the result comes back with two floats per bin.
      f.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(x[0])));
    }
    ASSERT_EQ(run(reference() + " fft " + in + " " + out + " " + std::to_string(size)), 0) << "python3-numpy is needed";
    const auto expected = read_floats(out);
    ASSERT_EQ(expected.size(), x.size() * 2);

    drae::Fft fft;
    fft.prepare(size);
    auto y = x;
    fft.forward(y.data());
    double worst = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const std::complex<float> e{expected[2 * i], expected[2 * i + 1]};
      // The largest deviation is judged against the largest bin, because the bins of an unscaled
      // forward transform grow with the size and a fixed limit would not suit both 16 and 8192.
      worst = std::max(worst, static_cast<double>(std::abs(y[i] - e)));
      scale = std::max(scale, static_cast<double>(std::abs(e)));
    }
    EXPECT_LT(worst / scale, 1e-5);
    fft.inverse(y.data());
    // The original x comes back without any scaling here, so the inverse must include the division
    // by the size.
    for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(std::abs(y[i] - x[i]), 0.0, 1e-4) << i;
  }
}

TEST(DraeHalfband, TapsMatchKaiserDesignAndPairDelaysBy23) {
  const std::string out = scratch("halfband.bin");
  ASSERT_EQ(run(reference() + " halfband " + out), 0) << "python3-numpy is needed";
  const auto expected = read_doubles(out);
  ASSERT_EQ(expected.size(), 47u);
  const auto& taps = drae::halfband_coefficients();
  for (std::size_t i = 0; i < 47; ++i) EXPECT_NEAR(taps[i], expected[i], 1e-12) << i;

  // An impulse through the up/down pair comes out 23 base-rate samples later.
  drae::HalfbandFir fir;
  // The delay line has to be empty, or leftover samples could outweigh the impulse.
  fir.clear();
  int peak_at = -1;
  float peak = 0.0f;
  // 64 steps leave room for the peak at 23 and its tail. Each symmetric 47-tap filter delays by 23
  // samples at the doubled rate, so the two together delay by 46 there, which is 23 at the base
  // rate.
  for (int t = 0; t < 64; ++t) {
    float a, b;
    fir.upsample(t == 0 ? 1.0f : 0.0f, a, b);
    const float v = fir.downsample(a, b);
    if (std::abs(v) > peak) {
      peak = std::abs(v);
      peak_at = t;
    }
  }
  EXPECT_EQ(peak_at, drae::halfband_delay);

  // A low tone passes at unit gain.
  const auto tone = sine(4800, 1000.0, 48000.0, 0.5f);
  std::vector<float> out_tone;
  for (float x : tone) {
    float a, b;
    fir.upsample(x, a, b);
    out_tone.push_back(fir.downsample(a, b));
  }
  EXPECT_NEAR(rms_db(out_tone.data() + 1000, 3000), rms_db(tone.data() + 1000, 3000), 0.01);
}

TEST(DraeBandMatrix, InverseMatchesNumpy) {
  const std::string out = scratch("matrix.bin");
  ASSERT_EQ(run(reference() + " matrix " + out), 0) << "python3-numpy is needed";
  const auto expected = read_doubles(out);
  ASSERT_EQ(expected.size(), 144u);
  const auto& m = drae::band_gain_matrix();
  // The script writes the 12 by 12 matrix row by row. The tolerance is relative for entries above
  // 1 in size and absolute below, so small entries are not held to an impossible limit.
  for (std::size_t i = 0; i < 12; ++i)
    for (std::size_t j = 0; j < 12; ++j)
      EXPECT_NEAR(m[i][j], expected[i * 12 + j], 1e-9 * std::max(1.0, std::abs(expected[i * 12 + j]))) << i << "," << j;
}

// Neighbouring peak filters overlap, so a gain can't simply equal the curve at its centre. The
// solved gains are checked by designing the twelve filters and adding their responses in dB, which
// is what running them in series does.
TEST(DraeBandMatrix, SolvedGainsMeetTheCurveAtTheCentres) {
  drae::BandValues curve{3, 2, 0, -1, -2.5, -2, 0, 1.5, 2, 2.5, 2, 1};
  const auto gains = drae::solve_band_gains(curve);
  for (std::size_t i = 0; i < 12; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < 12; ++j) {
      drae::Biquad f;
      drae::design_peak_alpha(f, 48000.0, drae::band_hz[j], gains[j], 3.4);
      sum += drae::biquad_magnitude_db(f, 48000.0, drae::band_hz[i]);
    }
    // The interaction is linearised at +6 dB, so the combined response is close, not exact.
    EXPECT_NEAR(sum, curve[i], 0.6) << i;
  }
  // Asks for far more than the solver may give: with 40 dB on every band, no gain may exceed 15
  // dB.
  drae::BandValues huge{};
  huge.fill(40.0f);
  for (float g : drae::solve_band_gains(huge)) EXPECT_LE(g, 15.0f);
}

TEST(DraeBiquad, DesignsHaveTheirResponses) {
  struct Case {
    const char* name;
    void (*design)(drae::Biquad&);
    double hz, expected_db, tolerance;
  };
  // The lambdas capture nothing and so convert to the plain function pointer in Case. -3.01 dB is
  // 20 log10(1 / sqrt 2), the level at the corner. The last case has a tolerance of 0: a gain of
  // 5e-5 dB must yield an exact identity, not a filter that is merely close.
  const Case cases[] = {
      {"high-pass passes the top", [](drae::Biquad& f) { drae::design_high_pass(f, 48000, 100); }, 10000, 0.0, 0.01},
      {"high-pass -3 dB at its corner", [](drae::Biquad& f) { drae::design_high_pass(f, 48000, 100); }, 100, -3.01, 0.05},
      {"low-pass passes the bottom", [](drae::Biquad& f) { drae::design_low_pass(f, 48000, 150); }, 5, 0.0, 0.01},
      {"band-pass 0 dB at its centre", [](drae::Biquad& f) { drae::design_band_pass(f, 48000, 700); }, 700, 0.0, 0.01},
      {"peak reaches its gain", [](drae::Biquad& f) { drae::design_peak(f, 48000, 1800, -7.5, 0.9); }, 1800, -7.5, 0.01},
      {"low shelf reaches its gain at DC", [](drae::Biquad& f) { drae::design_low_shelf(f, 48000, 110, 4); }, 1, 4.0, 0.01},
      {"low shelf leaves the top", [](drae::Biquad& f) { drae::design_low_shelf(f, 48000, 110, 4); }, 12000, 0.0, 0.02},
      {"tiny peak is the identity", [](drae::Biquad& f) { drae::design_peak(f, 48000, 100, 5e-5, 1); }, 100, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    drae::Biquad f;
    c.design(f);
    EXPECT_NEAR(drae::biquad_magnitude_db(f, 48000, c.hz), c.expected_db, c.tolerance) << c.name;
  }
  drae::Biquad id;
  // The state is set before the design, so that a design which clears it is noticed. Keeping it
  // lets coefficients change while audio runs without a jump to an empty filter.
  id.z1 = 0.5;
  drae::design_low_shelf(id, 48000, 110, 0.0);
  EXPECT_EQ(id.b0, 1.0);
  EXPECT_EQ(id.z1, 0.5) << "a design keeps the state words";
}
