/*
 * Runs the gain, trim, invert, DC removal, time shift and signal generator plugins on short
 * buffers at 48 kHz and compares the resulting samples with values worked out by hand. Most tests
 * get a configured plugin from prepared and pass vectors to run_mono or run_stereo, which
 * overwrite them with the output. Parameters given to prepared take effect from the first sample,
 * while those set afterwards exercise the glide or crossfade to the new value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "davud/dsp/plugins/dc_removal.h"
#include "davud/dsp/plugins/gain.h"
#include "davud/dsp/plugins/invert.h"
#include "davud/dsp/plugins/signal_generator.h"
#include "davud/dsp/plugins/time_shift.h"
#include "fx_a_support.h"

namespace davud_dsp::plugins::utility {
namespace utility_test_detail {

using namespace davud_dsp_test::fx_a;
constexpr float kUtilityTestRate = 48000.0f;

// Settings go in between prepare and reset, so a test starts on its target values instead of
// gliding towards them. An id that is refused fails the test by name, but the remaining settings
// are still applied.
template <class P>
P prepared(std::initializer_list<std::pair<const char*, float>> settings, std::size_t channels = 1) {
  P p;
  p.prepare(kUtilityTestRate, 512, channels);
  for (const auto& [id, value] : settings) EXPECT_TRUE(p.set_param(id, value)) << id;
  p.reset();
  return p;
}

TEST(GainTest, FloorIsSilenceAndUnityWritesNothing) {
  // The plain formula would leave 0.5 * 10^(-96/20), about 8e-6, so exact zeros need -96 to count
  // as silence.
  Gain g = prepared<Gain>({{"gain", -96}});
  std::vector<float> x(64, 0.5f);
  run_mono(g, x);
  for (float s : x) EXPECT_EQ(s, 0.0f);

  // At 0 dB the buffer is not written: a NaN payload survives bit for bit.
  Gain unity = prepared<Gain>({});
  std::vector<float> y(4, std::bit_cast<float>(0x7fc01234u));
  run_mono(unity, y);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(y[2]), 0x7fc01234u);
}

TEST(GainTest, ChangesGlideOver20Ms) {
  Gain g = prepared<Gain>({});
  g.set_param("gain", 6);
  std::vector<float> x(9600, 1.0f);
  run_mono(g, x);
  // 20 ms is 960 samples, one time constant: the gain has covered 63 % of the way from 1 to 1.995,
  // about 1.63.
  EXPECT_NEAR(x[960], 1.0f + (from_db(6) - 1.0f) * (1.0f - std::exp(-1.0f)), 2e-3f);
  // Ten time constants of a pure exponential would still be about 4.5e-5 short, so the glide has
  // to land on its target.
  EXPECT_FLOAT_EQ(x.back(), from_db(6));
}

TEST(TrimTest, InvertGlidesThroughZero) {
  Trim t = prepared<Trim>({});
  t.set_param("invert", 1);
  std::vector<float> x(9600, 1.0f);
  run_mono(t, x);
  EXPECT_LT(x[0], 1.0f);
  EXPECT_GT(x[0], 0.9f);
  EXPECT_NEAR(x[480], 1.0f - 2.0f * (1.0f - std::exp(-1.0f)), 2e-3f);  // 10 ms
  EXPECT_NEAR(x.back(), -1.0f, 1e-6f);
}

TEST(InvertTest, TwiceIsBitExact) {
  Invert inv;
  inv.prepare(kUtilityTestRate, 512, 2);
  std::vector<float> l{0.0f, -0.5f, 1e-30f, std::numeric_limits<float>::quiet_NaN(), 3.0f}, r = l;
  const auto l0 = l;
  run_stereo(inv, l, r);
  // Negating +0 must give -0; computing 0 - x would give +0 and fail here.
  EXPECT_TRUE(std::signbit(l[0]));
  EXPECT_EQ(l[1], 0.5f);
  run_stereo(inv, l, r);
  // Compared as bytes because a NaN is unequal to itself and -0 equals +0.
  EXPECT_EQ(std::memcmp(l.data(), l0.data(), l.size() * sizeof(float)), 0);
  EXPECT_FALSE(inv.set_param("gain", 1));
  EXPECT_FALSE(inv.param("gain").has_value());
}

TEST(DcRemovalTest, ConstantDecaysWithTheCutoffTimeConstant) {
  for (const float cutoff : {1.0f, 5.0f, 40.0f}) {
    DcRemoval dc = prepared<DcRemoval>({{"cutoff", cutoff}});
    // One time constant in samples: 5 Hz gives 48000 / 31.4 = 1527.
    const auto tau = static_cast<std::size_t>(kUtilityTestRate / (2 * std::numbers::pi_v<float> * cutoff));
    std::vector<float> x(tau * 3, 0.5f);
    run_mono(dc, x);
    EXPECT_NEAR(x[tau], 0.5f * std::exp(-1.0f), 0.01f) << cutoff;
    EXPECT_NEAR(x[2 * tau], 0.5f * std::exp(-2.0f), 0.01f) << cutoff;
  }
  DcRemoval dc = prepared<DcRemoval>({});
  // A non-finite sample must come out as 0 and leave no trace in the filter state, or the next
  // output would not be 0 either.
  std::vector<float> bad{std::numeric_limits<float>::infinity(), 0.0f};
  run_mono(dc, bad);
  EXPECT_EQ(bad[0], 0.0f);
  EXPECT_EQ(bad[1], 0.0f);
}

TEST(TimeShiftTest, DelaysAndCrossfadesToANewDelay) {
  TimeShift t = prepared<TimeShift>({{"delay_ms", 1}, {"delay_samples", 2}});
  // Both delays add up: 1 ms is 48 samples, plus 2 makes 50.
  EXPECT_EQ(t.tail_samples(), 50u);
  EXPECT_EQ(t.latency(), 0u);
  std::vector<float> x(200, 0.0f);
  x[0] = 1.0f;
  run_mono(t, x);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], i == 50 ? 1.0f : 0.0f) << i;

  // A ramp makes the crossfade visible: old tap 50 behind, new tap 0 behind.
  t.set_param("delay_ms", 0);
  t.set_param("delay_samples", 0);
  EXPECT_EQ(t.tail_samples(), 0u);
  std::vector<float> ramp(400);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1000.0f + static_cast<float>(i);
  auto y = ramp;
  run_mono(t, y);
  // Sample 128 is halfway through a 256-sample fade: (1128 + 1078) / 2 = 1103.
  EXPECT_NEAR(y[128], ramp[128] * 0.5f + ramp[78] * 0.5f, 1e-2f);
  for (std::size_t i = 256; i < y.size(); ++i) EXPECT_EQ(y[i], ramp[i]) << i;
}

TEST(TimeShiftTest, LineHoldsTheLongestDelay) {
  TimeShift t = prepared<TimeShift>({{"delay_ms", 1000}, {"delay_samples", 10000}});
  EXPECT_EQ(t.tail_samples(), 58000u);
}

TEST(SignalGeneratorTest, ReplacesTheInputWithTheTone) {
  SignalGenerator g = prepared<SignalGenerator>({{"freq", 1000}, {"level", -20}}, 2);
  // The channels start out different, so equal outputs show that neither input is mixed in.
  std::vector<float> l(480, 5.0f), r(480, -5.0f);
  run_stereo(g, l, r);
  EXPECT_EQ(l, r);
  EXPECT_NEAR(peak_of(l), 0.1f, 1e-4f);
  // At 48 samples per period, sample 12 is the crest, which also fixes the starting phase at 0.
  EXPECT_NEAR(l[12], 0.1f * std::sin(2 * std::numbers::pi_v<float> * 12 / 48), 1e-4f);

  SignalGenerator silent = prepared<SignalGenerator>({{"level", -96}});
  std::vector<float> x(100, 1.0f);
  run_mono(silent, x);
  for (float s : x) EXPECT_EQ(s, 0.0f);
}

TEST(SignalGeneratorTest, EveryWaveformStaysWithinTheLevel) {
  for (int w = 0; w <= 5; ++w) {
    SignalGenerator g = prepared<SignalGenerator>({{"waveform", static_cast<float>(w)}, {"level", -6}, {"freq", 20000}});
    std::vector<float> x(4800, 0.0f);
    run_mono(g, x);
    // polyBLEP overshoot stays below 30 %.
    EXPECT_LE(peak_of(x), from_db(-6) * 1.3f) << w;
    // The lower bound catches a waveform that comes out silent or nearly so.
    EXPECT_GT(peak_of(x), from_db(-6) * 0.3f) << w;
  }
}

}  // namespace utility_test_detail
}  // namespace davud_dsp::plugins::utility
