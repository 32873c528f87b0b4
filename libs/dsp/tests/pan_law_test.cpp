#include "davud/dsp/pan_law.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "davud/dsp/offline/channel_peak.h"

namespace {

using namespace davud_dsp::pan;

// 5.1 in channel order: L R C LFE Ls Rs.
const std::vector<SpeakerPosition> kFiveOne = {{-30, 0, false}, {30, 0, false},  {0, 0, false},
                                               {0, 0, true},    {-110, 0, false}, {110, 0, false}};
// A quad with a top pair: L R Ls Rs Ltf Rtf.
const std::vector<SpeakerPosition> kQuadTop = {{-30, 0, false},  {30, 0, false},  {-110, 0, false},
                                               {110, 0, false}, {-45, 45, false}, {45, 45, false}};

TEST(PairPower, SharesPowerBetweenTheTwoNeighbours) {
  struct Case {
    float azimuth;
    std::size_t a, b;
    float power_a, power_b;
  } cases[] = {
      {15.0F, 2, 1, 0.5F, 0.5F},       // halfway between C and R
      {-30.0F, 0, 0, 1.0F, 1.0F},      // on L (a and b the same speaker)
      {180.0F, 5, 4, 0.5F, 0.5F},      // behind, between Rs and Ls
      {330.0F, 0, 0, 1.0F, 1.0F},      // wrapped: -30
      {70.0F, 1, 5, 0.5F, 0.5F},       // between R (30) and Rs (110)
  };
  for (const Case& c : cases) {
    std::array<float, 16> g{};
    ASSERT_TRUE(pair_power(kFiveOne, kFiveOne.size(), kEarLayer, c.azimuth, 1.0F, g));
    if (c.a == c.b) {
      EXPECT_NEAR(g[c.a], 1.0F, 1e-6F) << c.azimuth;
    } else {
      EXPECT_NEAR(g[c.a], c.power_a, 1e-6F) << c.azimuth;
      EXPECT_NEAR(g[c.b], c.power_b, 1e-6F) << c.azimuth;
    }
    EXPECT_EQ(g[3], 0.0F) << "LFE never takes part";
    float total = 0;
    for (float p : g) total += p;
    EXPECT_NEAR(total, 1.0F, 1e-6F);
  }
  std::array<float, 16> g{};
  EXPECT_FALSE(pair_power(kFiveOne, kFiveOne.size(), kTopLayer, 0.0F, 1.0F, g));
  // The count limits the speakers considered; one speaker takes everything.
  EXPECT_TRUE(pair_power(kFiveOne, 1, kEarLayer, 120.0F, 0.5F, g));
  EXPECT_EQ(g[0], 0.5F);
}

TEST(PuckAzimuth, WarpsFrontAndRearOntoTheLayout) {
  struct Case {
    float x, y, azimuth;
  } cases[] = {{0, 1, 0},     {1, 1, 30},     {-1, 1, -30},  {1, 0, 90},  {1, -1, 110},
               {0, -1, 180},  {0, 0, 0},      {NAN, 1, 0},   {5, 0, 90},  {0.5F, 1, 0}};
  for (const Case& c : cases) {
    const float want = c.x == 0.5F ? static_cast<float>(std::atan2(0.5, 1.0) * 180 / M_PI * 30 / 45) : c.azimuth;
    EXPECT_NEAR(puck_azimuth(kFiveOne, kFiveOne.size(), c.x, c.y), want, 1e-4F) << c.x << "," << c.y;
  }
  EXPECT_NEAR(puck_azimuth({}, 0, 1, 1), 45.0F, 1e-5F);
  EXPECT_NEAR(puck_azimuth({}, 0, -1, -1), -135.0F, 1e-5F);
}

TEST(SurroundGains, PointSourceSpreadHeightAndCentre) {
  std::array<float, 16> g{};
  g.fill(9.0F);
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 1}, g, 6);
  EXPECT_NEAR(g[2], 1.0F, 1e-6F);
  for (std::size_t i : {0, 1, 3, 4, 5, 6, 15}) EXPECT_EQ(g[i], 0.0F) << i;

  // Full divergence spreads the power over the whole ring, keeping it at 1.
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 1, 1}, g, 6);
  float power = 0;
  for (float v : g) power += v * v;
  EXPECT_NEAR(power, 1.0F, 1e-5F);
  EXPECT_GT(g[4], 0.1F);

  // Half height: half the power in the top pair.
  surround_gains(kQuadTop, kQuadTop.size(), {0, 1, 0.5F, 0, 1}, g, 6);
  EXPECT_NEAR(g[4] * g[4] + g[5] * g[5], 0.5F, 1e-5F);
  EXPECT_NEAR(g[0] * g[0] + g[1] * g[1], 0.5F, 1e-5F);

  // Centre 0.25 keeps a quarter of the centre's power there.
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 0.25F}, g, 6);
  EXPECT_NEAR(g[2] * g[2], 0.25F, 1e-6F);
  EXPECT_NEAR(g[0] * g[0], 0.375F, 1e-6F);

  // Only the first n gains are written.
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 1}, g, 2);
  EXPECT_EQ(g[2], 0.0F);
}

TEST(ChannelPeak, IgnoresNonFiniteSamples) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples = {0.1F, -0.7F, inf, NAN, 0.3F};
  EXPECT_EQ(davud_dsp::offline::channel_peak(samples), 0.7F);
  EXPECT_EQ(davud_dsp::offline::channel_peak({}), 0.0F);
}

}  // namespace
