#include "davud/dsp/pan.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/offline/channel_peak.h"

namespace davud_dsp_test::pan_test {
namespace pan_test_detail {

using namespace davud_dsp::pan;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 5.1 in channel order: L R C LFE Ls Rs.
const std::vector<SpeakerPos> kFiveOne = {{-30, 0, false}, {30, 0, false},   {0, 0, false},
                                          {0, 0, true},    {-110, 0, false}, {110, 0, false}};
// A quad with a top pair: L R Ls Rs Ltf Rtf.
const std::vector<SpeakerPos> kQuadTop = {{-30, 0, false},  {30, 0, false},  {-110, 0, false},
                                          {110, 0, false}, {-45, 45, false}, {45, 45, false}};
// A square quad: no ±30 front pair, rear speakers at ±135.
const std::vector<SpeakerPos> kSquare = {{-45, 0, false}, {45, 0, false}, {-135, 0, false}, {135, 0, false}};
// Front speakers and sides only: nothing behind 90 degrees.
const std::vector<SpeakerPos> kFrontAndSides = {{-30, 0, false}, {30, 0, false}, {-90, 0, false}, {90, 0, false}};

float power_of(std::span<const float> gains) {
  float sum = 0.0F;
  for (const float g : gains) sum += g * g;
  return sum;
}

TEST(PanGains, LawsAtTheCentreTheEndsAndBeyond) {
  struct Case {
    float pan;
    PanLaw law;
    float left, right;
  } cases[] = {
      {0.0F, PanLaw::Center3Db, 0.7079F, 0.7079F},  {0.0F, PanLaw::Center4_5Db, 0.5957F, 0.5957F},
      {0.0F, PanLaw::Center6Db, 0.5012F, 0.5012F},  {0.0F, PanLaw::Balance, 1.0F, 1.0F},
      {-1.0F, PanLaw::Center3Db, 1.0F, 0.0F},       {-1.0F, PanLaw::Center4_5Db, 1.0F, 0.0F},
      {-1.0F, PanLaw::Center6Db, 1.0F, 0.0F},       {-1.0F, PanLaw::Balance, 1.0F, 0.0F},
      {1.0F, PanLaw::Center6Db, 0.0F, 1.0F},        {0.5F, PanLaw::Balance, 0.5F, 1.0F},
      {-0.25F, PanLaw::Balance, 1.0F, 0.75F},       {-7.0F, PanLaw::Center3Db, 1.0F, 0.0F},
      {3.0F, PanLaw::Balance, 0.0F, 1.0F},          {kNan, PanLaw::Center4_5Db, 0.5957F, 0.5957F},
      {kInf, PanLaw::Center3Db, 0.7079F, 0.7079F},  {-kInf, PanLaw::Balance, 1.0F, 1.0F},
  };
  for (const Case& c : cases) {
    const StereoGains g = gains(c.pan, c.law);
    EXPECT_NEAR(g.left, c.left, 1e-4F) << c.pan << " law " << static_cast<int>(c.law);
    EXPECT_NEAR(g.right, c.right, 1e-4F) << c.pan << " law " << static_cast<int>(c.law);
  }
}

TEST(PanGains, MinusThreeDecibelLawKeepsThePowerAcrossTheField) {
  for (float p = -1.0F; p <= 1.0F; p += 0.125F) {
    const StereoGains g = gains(p, PanLaw::Center3Db);
    EXPECT_NEAR(g.left * g.left + g.right * g.right, 1.0F, 0.003F) << p;
  }
  // The deeper laws dip in the middle by their centre attenuation.
  const StereoGains six = gains(0.0F, PanLaw::Center6Db);
  EXPECT_NEAR(20.0F * std::log10(six.left), -6.0F, 1e-3F);
}

TEST(PairPower, SharesPowerBetweenTheTwoNeighbours) {
  struct Case {
    float azimuth;
    std::size_t a, b;
    float power_a, power_b;
  } cases[] = {
      {15.0F, 2, 1, 0.5F, 0.5F},    // halfway between C and R: phi 45 degrees
      {-30.0F, 0, 0, 1.0F, 1.0F},   // on L (a and b the same speaker)
      {180.0F, 5, 4, 0.5F, 0.5F},   // behind, between Rs and Ls
      {-180.0F, 5, 4, 0.5F, 0.5F},  // the same direction
      {330.0F, 0, 0, 1.0F, 1.0F},   // wrapped: -30
      {70.0F, 1, 5, 0.5F, 0.5F},    // between R (30) and Rs (110)
      {-20.0F, 0, 2, 0.75F, 0.25F},  // a third of the way from L to C: cos^2 and sin^2 of 30 degrees
      {kNan, 2, 2, 1.0F, 1.0F},     // a non-finite angle counts as 0: C
  };
  for (const Case& c : cases) {
    PowerAccumulator g{};
    ASSERT_TRUE(pair_power(kFiveOne, kFiveOne.size(), false, c.azimuth, 1.0F, g));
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
}

TEST(PairPower, LayersSingleSpeakersAndTheSixteenLimit) {
  PowerAccumulator g{};
  EXPECT_FALSE(pair_power(kFiveOne, kFiveOne.size(), true, 0.0F, 1.0F, g)) << "5.1 has no height layer";
  EXPECT_EQ(power_of(g), 0.0F);
  // The count limits the speakers considered; one speaker takes everything.
  for (const float azimuth : {120.0F, -179.0F, 0.0F, 31.0F}) {
    PowerAccumulator one{};
    EXPECT_TRUE(pair_power(kFiveOne, 1, false, azimuth, 0.5F, one));
    EXPECT_EQ(one[0], 0.5F) << azimuth;
  }
  // Only the top pair of the quad is in the height layer.
  PowerAccumulator top{};
  ASSERT_TRUE(pair_power(kQuadTop, kQuadTop.size(), true, 0.0F, 1.0F, top));
  EXPECT_NEAR(top[4], 0.5F, 1e-6F);
  EXPECT_NEAR(top[5], 0.5F, 1e-6F);
  // A speaker below the ear plane belongs to the ear layer.
  const std::vector<SpeakerPos> low = {{0, -20, false}};
  PowerAccumulator below{};
  EXPECT_TRUE(pair_power(low, 1, false, 90.0F, 1.0F, below));
  EXPECT_EQ(below[0], 1.0F);
  // A seventeenth speaker right at the source is ignored.
  std::vector<SpeakerPos> many(16, SpeakerPos{-170, 0, false});
  many[0] = {0, 0, false};
  many.push_back({90, 0, false});
  PowerAccumulator ignored{};
  ASSERT_TRUE(pair_power(many, many.size(), false, 90.0F, 1.0F, ignored));
  float total = 0;
  for (float p : ignored) total += p;
  EXPECT_NEAR(total, 1.0F, 1e-6F);
  EXPECT_GT(ignored[0], 0.0F);
}

TEST(DirectionGains, PointSourcesAndTheFallbackToEarLevel) {
  struct Case {
    const std::vector<SpeakerPos>* layout;
    float azimuth, elevation;
    std::size_t speaker;
    float gain;
  } cases[] = {
      {&kFiveOne, 30.0F, 0.0F, 1, 1.0F},
      {&kFiveOne, 30.0F, 30.0F, 1, 0.70710677F},  // no height speakers: ear level at -3 dB
      {&kQuadTop, 45.0F, 45.0F, 5, 1.0F},
      {&kQuadTop, 30.0F, 1.0F, 1, 1.0F},        // 1 degree is still ear level
      {&kQuadTop, 30.0F, kNan, 1, 1.0F},        // a non-finite elevation counts as 0
      {&kFiveOne, -110.0F, -30.0F, 4, 1.0F},
  };
  for (const Case& c : cases) {
    std::array<float, 16> out{};
    out.fill(9.0F);
    direction_gains(*c.layout, c.layout->size(), c.azimuth, c.elevation, out);
    EXPECT_NEAR(out[c.speaker], c.gain, 1e-6F) << c.azimuth << "/" << c.elevation;
    for (std::size_t i = 0; i < c.layout->size(); ++i) {
      if (i != c.speaker) {
        EXPECT_EQ(out[i], 0.0F) << i;
      }
    }
    for (std::size_t i = c.layout->size(); i < out.size(); ++i) EXPECT_EQ(out[i], 9.0F) << "beyond the layout";
  }
}

TEST(PuckAzimuth, WarpsFrontAndRearOntoTheLayout) {
  struct Case {
    const std::vector<SpeakerPos>* layout;
    float x, y, azimuth;
  } cases[] = {
      {&kFiveOne, 0, 1, 0},       {&kFiveOne, 1, 1, 30},        {&kFiveOne, -1, 1, -30},
      {&kFiveOne, 1, 0, 90},      {&kFiveOne, 1, -1, 110},      {&kFiveOne, -1, -1, -110},
      {&kFiveOne, 0, -1, 180},    {&kFiveOne, 0, 0, 0},         {&kFiveOne, kNan, 1, 0},
      {&kFiveOne, 5, 0, 90},      {&kFiveOne, 0, kInf, 0},      {&kFiveOne, -1, 0, -90},
      {&kSquare, 1, 1, 45},       {&kSquare, 1, -1, 135},       {&kFrontAndSides, 1, -1, 135},
      {&kFrontAndSides, -1, 1, -30},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(puck_azimuth(*c.layout, c.layout->size(), c.x, c.y), c.azimuth, 1e-4F) << c.x << "," << c.y;
  }
  // Between the anchors the mapping is linear in the puck's angle.
  const float want = static_cast<float>(std::atan2(0.5, 1.0) * 180 / std::numbers::pi * 30 / 45);
  EXPECT_NEAR(puck_azimuth(kFiveOne, kFiveOne.size(), 0.5F, 1.0F), want, 1e-4F);
  EXPECT_NEAR(puck_azimuth({}, 0, 1, 1), 45.0F, 1e-5F);
  EXPECT_NEAR(puck_azimuth({}, 0, -1, -1), -135.0F, 1e-5F);
}

TEST(AzimuthToPuck, LandsOnTheEdgeOfTheSquare) {
  struct Case {
    float azimuth, x, y;
  } cases[] = {{30, 1, 1}, {-90, -1, 0}, {0, 0, 1}, {110, 1, -1}, {180, 0, -1}, {-110, -1, -1}, {390, 1, 1}};
  for (const Case& c : cases) {
    const Puck p = azimuth_to_puck(kFiveOne, kFiveOne.size(), c.azimuth);
    EXPECT_NEAR(p.x, c.x, 1e-5F) << c.azimuth;
    EXPECT_NEAR(p.y, c.y, 1e-5F) << c.azimuth;
  }
  // Round trip: the puck maps back to the azimuth.
  for (float a = -175.0F; a <= 180.0F; a += 12.5F) {
    const Puck p = azimuth_to_puck(kFiveOne, kFiveOne.size(), a);
    EXPECT_NEAR(std::max(std::fabs(p.x), std::fabs(p.y)), 1.0F, 1e-5F) << a;
    EXPECT_NEAR(puck_azimuth(kFiveOne, kFiveOne.size(), p.x, p.y), a, 1e-3F) << a;
  }
}

TEST(SurroundGains, PointSourceSpreadHeightAndCentre) {
  std::array<float, 16> g{};
  g.fill(9.0F);
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 1}, g);
  EXPECT_NEAR(g[2], 1.0F, 1e-6F);
  for (std::size_t i : {0, 1, 3, 4, 5, 6, 15}) EXPECT_EQ(g[i], 0.0F) << i;

  // Full divergence spreads the power over the whole ring, keeping it at 1.
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 1, 1}, g);
  EXPECT_NEAR(power_of(g), 1.0F, 1e-5F);
  EXPECT_GT(g[4], 0.1F);

  // Half height: half the power in the top pair.
  surround_gains(kQuadTop, kQuadTop.size(), {0, 1, 0.5F, 0, 1}, g);
  EXPECT_NEAR(g[4] * g[4] + g[5] * g[5], 0.5F, 1e-5F);
  EXPECT_NEAR(g[0] * g[0] + g[1] * g[1], 0.5F, 1e-5F);

  // Centre 0.25 keeps a quarter of the centre's power there.
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 0.25F}, g);
  EXPECT_NEAR(g[2] * g[2], 0.25F, 1e-6F);
  EXPECT_NEAR(g[0] * g[0], 0.375F, 1e-6F);

  // `out` is what is written: a shorter one leaves what follows alone.
  g.fill(9.0F);
  surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, 0, 1}, std::span<float>(g.data(), 2));
  EXPECT_EQ(g[0], 0.0F);
  EXPECT_EQ(g[1], 0.0F);
  EXPECT_EQ(g[2], 9.0F);
}

TEST(SurroundGains, CasesOfThePanner) {
  struct Case {
    const char* name;
    const std::vector<SpeakerPos>* layout;
    SurroundInput pan;
    std::array<float, 6> gains;  // NaN: some power, unspecified
  };
  const float some = kNan;
  const float half = 0.70710677F;
  const Case cases[] = {
      {"centre of the square: 25 sources all around", &kFiveOne, {0, 0, 0, 0, 1}, {some, some, some, 0, some, some}},
      {"front-right corner, point source", &kFiveOne, {1, 1, 0, 0, 1}, {0, 1, 0, 0, 0, 0}},
      {"front centre without the centre speaker", &kFiveOne, {0, 1, 0, 0, 0}, {half, half, 0, 0, 0, 0}},
      // 90 lies 60 degrees from R and 20 from Rs: phi = 67.5 degrees.
      {"right side", &kFiveOne, {1, 0, 0, 0, 1}, {0, 0.38268343F, 0, 0, 0, 0.92387953F}},
      {"rear-left corner", &kFiveOne, {-1, -1, 0, 0, 1}, {0, 0, 0, 0, 1, 0}},
      {"non-finite puck is front centre", &kFiveOne, {kNan, kInf, kNan, kNan, kNan}, {0, 0, 1, 0, 0, 0}},
      {"full height over the top pair", &kQuadTop, {0, 1, 1, 0, 1}, {0, 0, 0, 0, half, half}},
      {"height without height speakers stays at ear level", &kFiveOne, {1, 1, 1, 0, 1}, {0, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<float, 16> out{};
    surround_gains(*c.layout, c.layout->size(), c.pan, out);
    EXPECT_NEAR(power_of(out), 1.0F, 1e-5F) << c.name;
    for (std::size_t i = 0; i < c.gains.size(); ++i) {
      if (std::isnan(c.gains[i])) {
        EXPECT_GT(out[i], 0.05F) << c.name << " speaker " << i;
      } else {
        EXPECT_NEAR(out[i], c.gains[i], 1e-5F) << c.name << " speaker " << i;
      }
    }
  }
  // Without speakers nothing is panned and `out` is cleared.
  std::array<float, 4> out{1, 1, 1, 1};
  surround_gains({}, 0, {}, out);
  EXPECT_EQ(power_of(out), 0.0F);
}

TEST(SurroundGains, DivergenceWidensTheSourceOnTheEdge) {
  // From the front edge, more divergence reaches further round: the rears
  // get something only once the spread is wide.
  float previous_rear = -1.0F;
  for (const float divergence : {0.0F, 0.5F, 0.75F, 1.0F}) {
    std::array<float, 16> out{};
    surround_gains(kFiveOne, kFiveOne.size(), {0, 1, 0, divergence, 1}, out);
    EXPECT_NEAR(power_of(out), 1.0F, 1e-5F) << divergence;
    EXPECT_GE(out[4], previous_rear) << divergence;
    previous_rear = out[4];
  }
  EXPECT_GT(previous_rear, 0.1F);
}

TEST(Ambisonics, EncodeAndDecodeCoefficients) {
  struct Case {
    float azimuth, elevation, spread;
    std::array<float, 4> wyzx;
  } cases[] = {
      {90, 0, 0, {1, -1, 0, 0}},
      {-90, 0, 0, {1, 1, 0, 0}},
      {0, 0, 0, {1, 0, 0, 1}},
      {0, 90, 0, {1, 0, 1, 0}},
      {30, 0, 0, {1, -0.5F, 0, 0.8660254F}},
      {90, 0, 0.5F, {1, -0.5F, 0, 0}},
      {90, 0, 1, {1, 0, 0, 0}},
      {90, 0, 7, {1, 0, 0, 0}},
      {90, 0, kNan, {1, -1, 0, 0}},
      {kNan, kInf, 0, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    std::array<float, 6> out{9, 9, 9, 9, 9, 9};
    ambisonic_encode(c.azimuth, c.elevation, c.spread, out);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.wyzx[i], 1e-6F) << c.azimuth << " channel " << i;
    EXPECT_EQ(out[4], 0.0F);
    EXPECT_EQ(out[5], 0.0F);
  }
  std::array<float, 2> two{};
  ambisonic_encode(90, 0, 0, two);
  EXPECT_EQ(two[0], 1.0F);
  EXPECT_NEAR(two[1], -1.0F, 1e-6F);

  struct Decode {
    float azimuth, elevation;
    std::size_t count;
    std::array<float, 4> wyzx;
  } decodes[] = {
      {30, 0, 4, {0.25F, -0.375F, 0, 0.6495191F}},
      {-90, 0, 2, {0.5F, 1.5F, 0, 0}},
      {0, 90, 1, {1, 0, 3, 0}},
      {0, 0, 0, {1, 0, 0, 3}},
  };
  for (const Decode& d : decodes) {
    const auto w = ambisonic_decode(d.azimuth, d.elevation, d.count);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(w[i], d.wyzx[i], 1e-6F) << d.azimuth << " weight " << i;
  }
  // Decoding to the 5.1 ear speakers the encoding of a source at R favours R.
  std::array<float, 4> encoded{};
  ambisonic_encode(30, 0, 0, encoded);
  float best = -1e9F;
  std::size_t loudest = 0;
  for (std::size_t s = 0; s < kFiveOne.size(); ++s) {
    if (kFiveOne[s].lfe) continue;
    const auto w = ambisonic_decode(kFiveOne[s].azimuth, kFiveOne[s].elevation, 5);
    float v = 0.0F;
    for (std::size_t i = 0; i < 4; ++i) v += w[i] * encoded[i];
    if (v > best) {
      best = v;
      loudest = s;
    }
  }
  EXPECT_EQ(loudest, 1U);
}

TEST(PanLaws, AllocateNothing) {
  davud_testing::AllocationCounter counter;
  float sink = 0.0F;
  for (int i = 0; i < 50; ++i) {
    const float v = -1.0F + 0.04F * static_cast<float>(i);
    sink += gains(v, PanLaw::Center4_5Db).left;
    PowerAccumulator acc{};
    pair_power(kFiveOne, kFiveOne.size(), false, 200.0F * v, 1.0F, acc);
    std::array<float, 16> out{};
    direction_gains(kQuadTop, kQuadTop.size(), 180.0F * v, 40.0F * v, out);
    surround_gains(kQuadTop, kQuadTop.size(), {v, -v, 0.5F, 0.3F, 0.5F}, out);
    sink += puck_azimuth(kFiveOne, kFiveOne.size(), v, 1.0F);
    sink += azimuth_to_puck(kFiveOne, kFiveOne.size(), 180.0F * v).x;
    ambisonic_encode(180.0F * v, 0.0F, 0.0F, out);
    sink += ambisonic_decode(180.0F * v, 10.0F, 5)[1];
  }
  EXPECT_EQ(counter.allocations(), 0U);
  EXPECT_EQ(counter.frees(), 0U);
  EXPECT_TRUE(std::isfinite(sink));
}

TEST(ChannelPeak, IgnoresNonFiniteSamples) {
  const std::vector<float> samples = {0.1F, -0.7F, kInf, kNan, 0.3F};
  EXPECT_EQ(davud_dsp::offline::channel_peak(samples), 0.7F);
  EXPECT_EQ(davud_dsp::offline::channel_peak({}), 0.0F);
}

}  // namespace pan_test_detail
}  // namespace davud_dsp_test::pan_test
