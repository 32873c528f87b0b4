#include "davud/dsp/warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "signals.h"

namespace davud_dsp::warp {
void PrintTo(const Knot& k, std::ostream* os) { *os << "(" << k.source << ", " << k.target << ")"; }
}  // namespace davud_dsp::warp

namespace warp_test {

using namespace davud_dsp::warp;
using namespace test_signals;

using Channels = std::vector<std::vector<float>>;

// --- rate-dependent lengths ---

struct LengthsCase {
  float rate;
  WarpLengths lengths;
};

class WarpLengthsTest : public ::testing::TestWithParam<LengthsCase> {};

TEST_P(WarpLengthsTest, FollowTheWorkingRate) {
  EXPECT_EQ(warp_lengths(GetParam().rate), GetParam().lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, WarpLengthsTest,
    ::testing::Values(LengthsCase{44'100.0F, {882, 529, 88, 1'323}}, LengthsCase{48'000.0F, {960, 576, 96, 1'440}},
                      LengthsCase{8'000.0F, {160, 96, 16, 240}},
                      // minimums: 20 / 12 / 2 / 30 at 1 kHz; 0.002 x 1000 = 2 is the lead's own minimum
                      LengthsCase{1'000.0F, {20, 12, 2, 30}}, LengthsCase{600.0F, {960, 576, 96, 1'440}},
                      LengthsCase{0.0F, {960, 576, 96, 1'440}},
                      LengthsCase{std::numeric_limits<float>::quiet_NaN(), {960, 576, 96, 1'440}},
                      LengthsCase{std::numeric_limits<float>::infinity(), {960, 576, 96, 1'440}},
                      LengthsCase{192'000.0F, {3'840, 2'304, 384, 5'760}},
                      // 1,536,000 Hz at most, and no length above 8192
                      LengthsCase{5'000'000.0F, {8'192, 8'192, 3'072, 8'192}}));

// --- zones around transients ---

struct ZoneCase {
  const char* name;
  Knot a, b;
  std::vector<std::uint64_t> transients;
  std::vector<Knot> knots;
};

class KeptApartTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(KeptApartTest, ZoneKnots) {
  const ZoneCase& c = GetParam();
  EXPECT_EQ(kept_apart(c.a, c.b, c.transients, warp_lengths(48'000.0F)), c.knots);
}

// At 48 kHz: P = 960, lead 96, merge gap 1440.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptApartTest,
    ::testing::Values(
        // The anchored first zone keeps the segment's own start one-to-one.
        ZoneCase{"no_transients", {0, 0}, {48'000, 96'000}, {}, {{960, 960}}},
        ZoneCase{"offset_segment", {1'000, 3'000}, {49'000, 99'000}, {}, {{1'960, 3'960}}},
        // T(10000) = 20000: the zone 9904 .. 10960 moves by 10000.
        ZoneCase{"one_transient", {0, 0}, {48'000, 96'000}, {10'000}, {{960, 960}, {9'904, 19'904}, {10'960, 20'960}}},
        ZoneCase{"unsorted_duplicates_and_outsiders",
                 {0, 0},
                 {48'000, 96'000},
                 {0, 20'000, 10'000, 10'000, 48'000, 90'000},
                 {{960, 960}, {9'904, 19'904}, {10'960, 20'960}, {19'904, 39'904}, {20'960, 40'960}}},
        // Within the merge gap of the first zone: the first zone grows to 1000 + 960.
        ZoneCase{"merged_into_the_first", {0, 0}, {48'000, 96'000}, {1'000}, {{1'960, 1'960}}},
        // Two transients closer than the merge gap share one zone.
        ZoneCase{"two_in_one_zone", {0, 0}, {48'000, 96'000}, {10'000, 11'000}, {{960, 960}, {9'904, 19'904}, {11'960, 21'960}}},
        // Near the end: the zone reaches the segment end and takes its offset (48000).
        ZoneCase{"tied_to_the_end", {0, 0}, {48'000, 96'000}, {47'500}, {{960, 960}, {47'404, 95'404}}},
        // The zone of 44000 ends at 22960 in the output, after the end zone starts (22904):
        // the free zone yields to the anchored one.
        ZoneCase{"free_zone_yields", {0, 0}, {48'000, 24'000}, {44'000, 47'000}, {{960, 960}, {46'904, 22'904}}},
        // P is halved from 960 until the first zone fits: 50 - 15 >= 32 at P = 15.
        ZoneCase{"short_segment_halves_p", {0, 0}, {100, 50}, {}, {{15, 15}}},
        // 15 fails (40 - 15 < 32) and is halved once more, to 7.
        ZoneCase{"last_halving_below_eight", {0, 0}, {20, 40}, {}, {{7, 7}}},
        // Even P = 7 leaves less than 32 output samples: no zone knots.
        ZoneCase{"nothing_fits", {0, 0}, {20, 30}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the whole map ---

struct MapCase {
  const char* name;
  std::vector<Knot> knots;
  std::uint64_t source_len, out_len;
  std::vector<std::uint64_t> transients;
  std::vector<Knot> map;
};

class WholeMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(WholeMapTest, Map) {
  const MapCase& c = GetParam();
  EXPECT_EQ(whole_map(c.knots, c.source_len, c.out_len, c.transients, warp_lengths(48'000.0F)), c.map);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeMapTest,
    ::testing::Values(
        MapCase{"no_knots_one_to_one", {}, 10'000, 10'000, {}, {{0, 0}, {10'000, 10'000}}},
        MapCase{"knot_kept", {{4'000, 4'000}}, 10'000, 10'000, {}, {{0, 0}, {4'000, 4'000}, {10'000, 10'000}}},
        MapCase{"unsorted", {{7'000, 7'000}, {3'000, 3'000}}, 10'000, 10'000, {},
                {{0, 0}, {3'000, 3'000}, {7'000, 7'000}, {10'000, 10'000}}},
        MapCase{"outside_or_at_the_edges",
                {{0, 0}, {0, 100}, {10'000, 5'000}, {12'000, 5'000}, {5'000, 0}, {5'000, 10'000}, {6'000, 12'000}},
                10'000,
                10'000,
                {},
                {{0, 0}, {10'000, 10'000}}},
        // Equal sources: the first whose target rises is taken, later ones are dropped.
        MapCase{"same_source",
                {{2'000, 2'000}, {5'000, 1'000}, {5'000, 5'000}, {5'000, 6'000}},
                10'000,
                10'000,
                {},
                {{0, 0}, {2'000, 2'000}, {5'000, 5'000}, {10'000, 10'000}}},
        MapCase{"falling_target", {{3'000, 3'000}, {4'000, 2'000}, {6'000, 6'000}}, 10'000, 10'000, {},
                {{0, 0}, {3'000, 3'000}, {6'000, 6'000}, {10'000, 10'000}}},
        MapCase{"transient_in_one_to_one_segment", {}, 10'000, 10'000, {5'000}, {{0, 0}, {10'000, 10'000}}},
        MapCase{"stretched", {}, 10'000, 20'000, {}, {{0, 0}, {960, 960}, {10'000, 20'000}}},
        MapCase{"stretched_with_transient", {}, 10'000, 20'000, {5'000},
                {{0, 0}, {960, 960}, {4'904, 9'904}, {5'960, 10'960}, {10'000, 20'000}}},
        // Only the second segment is stretched; its transient is placed between its own knots.
        MapCase{"mixed_segments", {{4'000, 4'000}}, 10'000, 16'000, {2'000, 7'000},
                {{0, 0}, {4'000, 4'000}, {4'960, 4'960}, {6'904, 9'904}, {7'960, 10'960}, {10'000, 16'000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the time warp ---

TEST(TimeWarpTest, EmptyInputsAndOutputs) {
  EXPECT_TRUE(time_warp_with({}, {}, 100, {}, 48'000.0F, true).empty());
  const Channels two{tone(500, 440.0, 48'000.0), tone(300, 440.0, 48'000.0)};
  for (const auto& ch : time_warp_with(two, {}, 0, {}, 48'000.0F, false)) EXPECT_TRUE(ch.empty());
  const Channels silent{{}, {}};
  const auto out = time_warp_with(silent, {}, 700, {}, 48'000.0F, true);
  ASSERT_EQ(out.size(), 2U);
  for (const auto& ch : out) EXPECT_EQ(ch, std::vector<float>(700, 0.0F));
}

TEST(TimeWarpTest, EqualLengthsCopyEverySample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Channels in{{0.1F, nan, 0.3F, -inf, 0.5F}, {0.7F, -0.7F}};
  const auto out = time_warp(in, {}, 5, {}, 48'000.0F);
  EXPECT_EQ(out, (Channels{{0.1F, 0.0F, 0.3F, 0.0F, 0.5F}, {0.7F, -0.7F, 0.0F, 0.0F, 0.0F}}));
}

TEST(TimeWarpTest, InvalidRatesUseTheLengthsOf48k) {
  const Channels in{tone(20'000, 330.0, 48'000.0)};
  const std::uint64_t marks[] = {7'000};
  const auto reference = time_warp(in, {}, 31'000, marks, 48'000.0F);
  for (const float rate : {0.0F, 500.0F, std::numeric_limits<float>::quiet_NaN(), -48'000.0F}) {
    EXPECT_EQ(time_warp(in, {}, 31'000, marks, rate), reference) << rate;
  }
}

TEST(TimeWarpTest, KnotsLandOnTheirTargets) {
  // Clicks at the knots' sources, marked as transients: each lands on its knot's target.
  std::vector<float> clicks(40'000, 0.0F);
  const Knot knots[] = {{10'000, 15'000}, {25'000, 22'000}};
  const std::uint64_t marks[] = {10'000, 25'000};
  for (const Knot& k : knots) clicks[k.source] = 1.0F;
  const auto out = time_warp(Channels{clicks}, knots, 50'000, marks, 48'000.0F);
  ASSERT_EQ(out[0].size(), 50'000U);
  for (const Knot& k : knots) EXPECT_EQ(out[0][k.target], 1.0F) << k.target;
}

TEST(TimeWarpTest, TransientsArePlayedAtTheirOwnSpeed) {
  // Decaying noise bursts: around each mark the output is an exact copy of the
  // source, moved to the mark's linear position in the stretched segment.
  std::vector<float> src(48'000, 0.0F);
  unsigned seed = 5;
  const std::uint64_t marks[] = {10'000, 30'000};
  for (const std::uint64_t m : marks) {
    for (std::size_t j = 0; j < 4'000; ++j) {
      seed = seed * 1664525U + 1013904223U;
      src[m + j] = std::exp(-static_cast<float>(j) / 600.0F) * (static_cast<float>(seed >> 9) / 4194304.0F - 1.0F);
    }
  }
  const auto out = time_warp(Channels{src}, {}, 72'000, marks, 48'000.0F);
  for (const std::uint64_t m : marks) {
    const std::uint64_t at = m * 3 / 2;
    for (std::uint64_t j = 0; j < 96 + 960; ++j) ASSERT_EQ(out[0][at - 96 + j], src[m - 96 + j]) << m << " " << j;
  }
}

struct PitchCase {
  double ratio;
  double hz;
  float rate;
};

class TimeWarpPitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(TimeWarpPitchTest, StretchKeepsThePitch) {
  const PitchCase& c = GetParam();
  const std::size_t n = static_cast<std::size_t>(c.rate);  // one second
  const auto out_len = static_cast<std::uint64_t>(std::llround(static_cast<double>(n) * c.ratio));
  const auto out = time_warp(Channels{tone(n, c.hz, c.rate)}, {}, out_len, {}, c.rate);
  ASSERT_EQ(out[0].size(), out_len);
  const double hz = measured_hz(out[0], out_len / 10, out_len * 9 / 10, c.rate);
  EXPECT_NEAR(cents(hz, c.hz), 0.0, 5.0) << hz;
}

INSTANTIATE_TEST_SUITE_P(Ratios, TimeWarpPitchTest,
                         ::testing::Values(PitchCase{0.5, 440.0, 48'000.0F}, PitchCase{0.8, 440.0, 48'000.0F},
                                           PitchCase{1.25, 440.0, 48'000.0F}, PitchCase{2.0, 440.0, 48'000.0F},
                                           PitchCase{3.0, 261.6, 44'100.0F}, PitchCase{1.5, 1'234.5, 44'100.0F}));

TEST(TimeWarpTest, ChannelsStayInPhase) {
  const auto left = tone(30'000, 523.3, 48'000.0);
  std::vector<float> right(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) right[i] = -left[i];
  const auto out = time_warp(Channels{left, right}, {}, 41'000, {}, 48'000.0F);
  for (std::size_t i = 0; i < out[0].size(); ++i) ASSERT_EQ(out[1][i], -out[0][i]) << i;
}

TEST(TimeWarpTest, SteadyToneKeepsItsLevel) {
  const auto out = time_warp(Channels{tone(48'000, 440.0, 48'000.0)}, {}, 80'000, {}, 48'000.0F);
  float peak = 0.0F;
  for (std::size_t i = 2'000; i < 78'000; ++i) peak = std::max(peak, std::abs(out[0][i]));
  EXPECT_NEAR(peak, 0.5F, 0.02F);
}

}  // namespace warp_test
