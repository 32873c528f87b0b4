/*
 * Checks the saturator, lo-fi and rectifier plugins by running short known signals through them
 * and comparing the output with closed-form values, peak levels or the magnitude at single
 * frequencies. prepared builds a configured mono plugin, run_one sends one channel through it, and
 * the tests judge the vector that comes back. run_one takes the plugin by reference and does not
 * reset it, so a test that needs other settings or a fresh start builds another plugin. Spectra
 * and filtered levels are read from the later part of the output, after the filters' start-up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "davud/dsp/plugins/saturator.h"
#include "fx_b_fixture.h"

namespace davud_dsp::plugins::harmonic {
namespace saturator_test_detail {

using davud_dsp_test::fx_b::peak_of;
using davud_dsp_test::fx_b::run_blocks;
using davud_dsp_test::fx_b::sine_wave;
using davud_dsp_test::fx_b::windowed_magnitude;

// The reset follows the settings, so processing starts with the values already in place. A refused
// id is reported by name and the run goes on: gtest's ASSERT macros cannot be used in a function
// that returns a value.
template <class P>
P prepared(std::initializer_list<std::pair<const char*, float>> settings, float rate = 48000.0f) {
  P p;
  p.prepare(rate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
  return p;
}

std::vector<float> run_one(Plugin& p, std::vector<float> x) {
  std::vector<std::vector<float>> buffers{std::move(x)};
  run_blocks(p, buffers);
  return buffers[0];
}

// A drive setting of 0 is unit gain, and dividing by tanh(1) maps full scale to itself: 0.5 gives
// 0.4621 / 0.7616 = 0.6068. The input 3 gives about 1.307, so the output may exceed 1.
TEST(SaturatorTest, UnitDriveIsNormalisedTanh) {
  auto s = prepared<Saturator>({{"drive", 0}});
  const auto y = run_one(s, {1.0f, 0.5f, -0.5f, 0.0f, -1.0f, 3.0f});
  EXPECT_NEAR(y[0], 1.0f, 1e-6f);
  EXPECT_NEAR(y[1], 0.6068f, 1e-4f);
  EXPECT_NEAR(y[2], -0.6068f, 1e-4f);
  EXPECT_EQ(y[3], 0.0f);
  EXPECT_NEAR(y[4], -1.0f, 1e-6f);
  EXPECT_NEAR(y[5], std::tanh(3.0f) / std::tanh(1.0f), 1e-5f);
}

TEST(SaturatorTest, AsymmetryMakesEvenHarmonicsWithoutDc) {
  auto s = prepared<Saturator>({{"bias", 100}, {"drive", 12}});
  // A biased curve is not zero at rest. Exact silence from the first sample means the offset is
  // taken out at once, not after a filter has settled.
  EXPECT_EQ(peak_of(run_one(s, std::vector<float>(2048, 0.0f))), 0.0f);
  const auto y = run_one(s, sine_wave(200, 48000, 96000, 0.7f));
  // The last second holds 200 whole cycles, so the sine itself adds nothing to the mean.
  const std::span<const float> tail(y.data() + 48000, 48000);
  double mean = 0.0;
  for (float v : tail) mean += v;
  mean /= static_cast<double>(tail.size());
  EXPECT_LT(std::fabs(mean), 0.005);
  EXPECT_GT(windowed_magnitude(tail, 400, 48000) / windowed_magnitude(tail, 200, 48000), 0.05);
  // Without bias the curve is odd, f(-x) = -f(x), and makes odd harmonics only, so the second
  // harmonic at 400 Hz must all but vanish.
  auto symmetric = prepared<Saturator>({{"bias", 0}, {"drive", 12}});
  const auto z = run_one(symmetric, sine_wave(200, 48000, 48000, 0.7f));
  const std::span<const float> ztail(z.data() + 24000, 24000);
  EXPECT_LT(windowed_magnitude(ztail, 400, 48000) / windowed_magnitude(ztail, 200, 48000), 1e-4);
}

TEST(SaturatorTest, ToneFiltersOnlyBelowTheTop) {
  auto open = prepared<Saturator>({{"drive", 0}, {"tone", 19999}});
  auto dark = prepared<Saturator>({{"drive", 0}, {"tone", 1000}});
  const auto input = sine_wave(6000, 48000, 9600, 0.05f);  // 8 samples a cycle: the peak is sampled
  // The span views a temporary vector that lives until the end of this statement, so peak_of has
  // to read it here; a span stored in a variable would dangle.
  const float open_level = peak_of(std::span<const float>(run_one(open, input)).subspan(4800));
  const float dark_level = peak_of(std::span<const float>(run_one(dark, input)).subspan(4800));
  // At 0.05 tanh is almost linear, so the expected level is the small-signal gain: 0.05 / 0.7616 =
  // 0.0657.
  EXPECT_NEAR(open_level, 0.05f * (1.0f / std::tanh(1.0f)), 0.002f);
  EXPECT_LT(dark_level, open_level * 0.25f);
}

TEST(LoFiTest, BitReductionRoundsToTheStep) {
  auto one_bit = prepared<LoFi>({{"bits", 1}, {"sample_rate", 48000}});
  const auto y = run_one(one_bit, {0.2f, 0.5f, -0.5f, 0.49f, -0.9f, 1.0f});
  EXPECT_EQ(y, (std::vector<float>{0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f}));
  auto eight = prepared<LoFi>({{"bits", 8}, {"sample_rate", 48000}});
  const auto z = run_one(eight, {0.3f});
  EXPECT_FLOAT_EQ(z[0], std::round(0.3f * 128) / 128);
}

TEST(LoFiTest, RateReductionHoldsSamples) {
  auto at_96k = prepared<LoFi>({{"bits", 24}, {"sample_rate", 48000}}, 96000);
  std::vector<float> ramp(8);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.1f * static_cast<float>(i + 1);
  const auto y = run_one(at_96k, ramp);
  // The first frame always samples; after it, one new sample every second frame.
  EXPECT_NEAR(y[0], ramp[0], 1e-6f);
  // Frames 1 and 2 both carry ramp[1], frames 3 and 4 ramp[3]. The near comparison leaves room for
  // rounding to 24 bits; the held copy must be exact.
  for (std::size_t i = 1; i + 1 < ramp.size(); i += 2) {
    EXPECT_NEAR(y[i], ramp[i], 1e-6f) << i;
    EXPECT_EQ(y[i + 1], y[i]) << i;
  }
}

TEST(LoFiTest, NoiseIsBoundedAndDeterministicWithoutIt) {
  auto noisy = prepared<LoFi>({{"bits", 24}, {"sample_rate", 48000}, {"noise", 100}});
  const auto y = run_one(noisy, std::vector<float>(4800, 0.0f));
  EXPECT_GT(peak_of(y), 0.05f);
  EXPECT_LT(peak_of(y), 0.1f + 1e-6f);
  auto clean = prepared<LoFi>({{"bits", 24}, {"sample_rate", 48000}});
  EXPECT_EQ(peak_of(run_one(clean, std::vector<float>(4800, 0.0f))), 0.0f);
}

// One cycle is 480 frames, and the check starts at 241 because frame 240 is the zero crossing.
// Full-wave output repeats every half cycle, so its lowest tone is 200 Hz and almost nothing may
// remain at 100 Hz.
TEST(RectifierTest, HalfWaveRemovesNegativeHalvesAndFullWaveDoublesTheFundamental) {
  auto half = prepared<Rectifier>({{"mode", 0}});
  auto y = run_one(half, sine_wave(100, 48000, 480, 0.5f));
  // The negative half-cycle (frames 240..479) is gone; only the blocker's offset is left.
  EXPECT_GT(peak_of(std::span<const float>(y).subspan(0, 240)), 0.45f);
  for (std::size_t i = 241; i < 480; ++i) {
    EXPECT_LE(y[i], 0.0f) << i;   // the blocker's offset of the positive half
    EXPECT_GT(y[i], -0.1f) << i;  // where the input reached -0.5
  }
  auto full = prepared<Rectifier>({{"mode", 1}});
  const auto z = run_one(full, sine_wave(100, 48000, 48000, 0.5f));
  const std::span<const float> tail(z.data() + 24000, 24000);
  EXPECT_LT(windowed_magnitude(tail, 100, 48000), windowed_magnitude(tail, 200, 48000) * 0.01);
}

// Extreme drive and one-bit depth would make any leak of the processed signal obvious. Comparing
// equal indices also requires the dry path to add no delay.
TEST(HarmonicTest, MixZeroIsTheDrySignalTimesTheOutputGain) {
  const auto input = sine_wave(300, 48000, 2048, 0.8f);
  auto s = prepared<Saturator>({{"mix", 0}, {"output", -6}, {"drive", 36}});
  auto r = prepared<Rectifier>({{"mix", 0}, {"output", 6}});
  auto l = prepared<LoFi>({{"mix", 0}, {"bits", 1}});
  const float down = std::pow(10.0f, -6.0f / 20.0f), up = std::pow(10.0f, 6.0f / 20.0f);
  const auto ys = run_one(s, input), yr = run_one(r, input), yl = run_one(l, input);
  for (std::size_t i = 0; i < input.size(); ++i) {
    ASSERT_NEAR(ys[i], input[i] * down, 1e-6f);
    ASSERT_NEAR(yr[i], input[i] * up, 1e-6f);
    ASSERT_EQ(yl[i], input[i]);
  }
}

}  // namespace saturator_test_detail
}  // namespace davud_dsp::plugins::harmonic
