/*
 * Checks the limiter's timing, level and metering by running mono buffers through it in place and
 * comparing single samples. maximizer_with supplies a prepared and reset instance; a test then
 * processes its signal with run_mono and reads the buffer or gain_reduction_db. Output lags input
 * by the lookahead, so an expected position is the input index plus 71 frames at 48 kHz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/dsp/plugins/maximizer.h"
#include "fx_a_support.h"

namespace davud_dsp::plugins::dynamics {
namespace maximizer_test_detail {

using namespace davud_dsp_test::fx_a;
constexpr float kMaxTestRate = 48000.0f;

// Settings go in after prepare and before reset, so a test hears a glide only from changes it
// makes later. A refused setting is reported by its id without ending the test.
Maximizer maximizer_with(std::initializer_list<std::pair<const char*, float>> settings, float rate = kMaxTestRate) {
  Maximizer m;
  m.prepare(rate, 512, 1);
  for (const auto& [id, value] : settings) EXPECT_TRUE(m.set_param(id, value)) << id;
  m.reset();
  return m;
}

TEST(MaximizerTest, LookaheadFollowsTheRate) {
  EXPECT_EQ(maximizer_with({}).latency(), 71u);
  EXPECT_EQ(maximizer_with({}, 44100).lookahead_frames(), 66u);
  EXPECT_EQ(maximizer_with({}, 10).latency(), 71u);  // a bad rate counts as 48000
}

TEST(MaximizerTest, ImpulseComesOutAtTheCeilingAfterTheLatency) {
  Maximizer m = maximizer_with({});
  std::vector<float> x(400, 0.0f);
  x[10] = 1.0f;
  run_mono(m, x);
  const float ceiling = from_db(-0.3f);
  // 10 + 71 = 81, and the full-scale peak is cut to the default ceiling of -0.3 dB.
  EXPECT_NEAR(x[81], ceiling, 1e-6f);
  EXPECT_NEAR(ceiling, 0.9661f, 1e-4f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_LE(std::fabs(x[i]), ceiling) << i;
    if (i != 81) {
      EXPECT_EQ(x[i], 0.0f) << i;
    }
  }
}

TEST(MaximizerTest, DrivesQuietSinesAndHoldsLoudOnesAtTheCeiling) {
  struct Case {
    float level_db, out_peak_db, reduction_db;
  };
  // Threshold -12 dB, ceiling 0 dB.
  const Case cases[] = {{-20, -8, 0}, {-6, 0, 6}};
  // At -6 dB the 12 dB of drive overshoots the ceiling by 6 dB, which is the reduction expected;
  // -20 dB only reaches -8 dB and needs none.
  for (const Case& c : cases) {
    Maximizer m = maximizer_with({{"threshold", -12}, {"ceiling", 0}});
    auto x = sine(from_db(c.level_db), 997, 48000);
    run_mono(m, x);
    const std::span<const float> last(x.data() + 24000, 24000);
    EXPECT_NEAR(to_db(peak_of(last)), c.out_peak_db, 0.05f) << c.level_db;
    EXPECT_LE(peak_of(x), 1.0f);
    EXPECT_NEAR(m.gain_reduction_db(), c.reduction_db, 0.1f) << c.level_db;
  }
}

TEST(MaximizerTest, GainRecoversWithTheRelease) {
  Maximizer m = maximizer_with({{"release", 10}});
  std::vector<float> burst(2000, 2.0f);
  run_mono(m, burst);
  std::vector<float> quiet(4800, 0.1f);
  run_mono(m, quiet);
  // 10 ms = 480 samples; after 10 time constants the gain is back at 1.
  EXPECT_NEAR(quiet.back(), 0.1f, 1e-4f);
  // The burst held the gain near 0.9661 / 2 = 0.48; staying below 0.06 means it is still under 0.6
  // here, so the release is gradual.
  EXPECT_LT(quiet[200], 0.06f);
}

TEST(MaximizerTest, NonFiniteInputLeavesAZeroAndKeepsTheGain) {
  Maximizer m = maximizer_with({});
  std::vector<float> x(300, 0.25f);
  x[100] = std::numeric_limits<float>::quiet_NaN();
  x[150] = std::numeric_limits<float>::infinity();
  run_mono(m, x);
  EXPECT_EQ(x[171], 0.0f);
  EXPECT_EQ(x[221], 0.0f);
  // The very next frame is back at 0.25, so the bad sample did not pull the gain down.
  EXPECT_FLOAT_EQ(x[172], 0.25f);
  EXPECT_FLOAT_EQ(x[299], 0.25f);
  EXPECT_EQ(m.gain_reduction_db(), 0.0f);
}

TEST(MaximizerTest, CeilingActsAtOnceThresholdGlides) {
  Maximizer m = maximizer_with({});
  std::vector<float> x(1000, 0.5f);
  run_mono(m, x);
  m.set_param("ceiling", -12);
  std::vector<float> y(200, 0.5f);
  run_mono(m, y);
  // The first 71 frames out entered under the old ceiling, yet must already obey the new one.
  EXPECT_LE(peak_of(y), from_db(-12) * 1.000001f);  // bounded from the first frame

  Maximizer g = maximizer_with({{"ceiling", 0}});
  std::vector<float> z(1000, 0.1f);
  run_mono(g, z);
  g.set_param("threshold", -6);
  std::vector<float> w(9600, 0.1f);
  run_mono(g, w);
  // 20 ms glide: part way after 10 ms (plus the latency), settled after 100 ms.
  EXPECT_GT(w[71 + 480], 0.12f);
  EXPECT_LT(w[71 + 480], 0.19f);
  EXPECT_NEAR(w.back(), 0.1f * from_db(6), 1e-4f);
}

TEST(MaximizerTest, EmptyBlockReportsNoReduction) {
  Maximizer m = maximizer_with({});
  std::vector<float> x(1000, 4.0f);
  run_mono(m, x);
  EXPECT_GT(m.gain_reduction_db(), 10.0f);
  std::vector<float> none;
  run_mono(m, none);
  // No time has passed for a release, so the reading describes the latest block and not the gain
  // still held.
  EXPECT_EQ(m.gain_reduction_db(), 0.0f);
}

}  // namespace maximizer_test_detail
}  // namespace davud_dsp::plugins::dynamics
