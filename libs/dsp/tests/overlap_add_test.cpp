/*
 * Checks an overlap-add time stretcher in three stages, on signals whose right answer can be
 * worked out by hand. The first stage scores candidate source positions against a probe and
 * refines the winner to a fraction of a sample. The second turns a pair of source/target knots
 * into a plan: a list of grains plus a list of weak splices. The third renders a plan, either one
 * from the planner or a small hand-built one, over one or more channels. Sines give known matches,
 * noise gives none to rely on, and silence and ones expose weights and gains.
 */
#include "davud/dsp/warp/overlap_add.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace overlap_add_test {

using namespace davud_dsp::warp;

std::vector<float> sine(std::size_t n, double period) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / period));
  return v;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::vector<float> v(n);
  unsigned s = seed;
  for (auto& x : v) {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is defined and repeats exactly for a
    // given seed.
    s = s * 1664525U + 1013904223U;
    // The shift drops the low bits, which vary least in such a generator, and leaves a value below
    // 2^24, so the cast to int stays non-negative. The remainder 0 .. 2000 then maps to -1.0 ..
    // 1.0 in steps of 0.001.
    x = static_cast<float>(static_cast<int>(s >> 8) % 2001 - 1000) / 1000.0F;
  }
  return v;
}

// --- the similarity search ---

struct SearchCase {
  const char* name;
  double period;
  Probe probe;
  // Sub-sample shift of the grain being continued. With natural 1000, period 50 and a shift of
  // 0.3, the matching position one period on is 1050.3, expected as position 1050 and frac 0.3.
  float previous_frac;
  // Inclusive range of whole positions to score, separate from the probe's own limits: with
  // `upper` 1049 but `hi` 1080, position 1050 still wins and only its fraction is dropped.
  std::int64_t lo, hi;
  std::int64_t position;
  float frac;  // expected within 0.05
  bool peak;
  // -1 accepts any score. The single candidate 1033 is 33 samples from natural, 0.66 of a period,
  // so its correlation is about cos(237.6 degrees) = -0.54.
  float min_correlation;
};

class BestWithinTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(BestWithinTest, FindsTheContinuation) {
  const SearchCase& c = GetParam();
  const auto guide = sine(4'000, c.period);
  const Match m = best_within(guide, c.probe, c.previous_frac, c.lo, c.hi);
  EXPECT_EQ(m.position, c.position);
  EXPECT_NEAR(m.frac, c.frac, 0.05F);
  EXPECT_GE(m.frac, 0.0F);
  // The range is half open, so a fraction close to 1 has to carry into the position: 1050 + 0.9985
  // is reported as 1051 with fraction 0.
  EXPECT_LT(m.frac, 1.0F);
  EXPECT_EQ(m.peak, c.peak);
  EXPECT_GE(m.correlation, c.min_correlation);
  EXPECT_LE(m.correlation, 1.0F);
}

// Probe fields: tail, tail_offset, tail_source, centre, natural, lower, upper, len.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestWithinTest,
    ::testing::Values(
        SearchCase{"whole_period", 50.0, {false, 0, 0, 1050, 1000, 1020, 1080, 200}, 0.0F, 1020, 1080, 1050, 0.0F,
                   true, 0.999F},
        SearchCase{"fractional_period", 50.4, {false, 0, 0, 1050, 1000, 1020, 1080, 200}, 0.0F, 1020, 1080, 1050,
                   0.4F, true, 0.99F},
        SearchCase{"previous_fraction_carried", 50.0, {false, 0, 0, 1050, 1000, 1020, 1080, 200}, 0.3F, 1020, 1080,
                   1050, 0.3F, true, 0.999F},
        SearchCase{"tail_carries_half_the_fraction", 50.0, {true, 100, 2000, 1050, 1000, 1020, 1080, 200}, 0.3F, 1020,
                   1080, 1050, 0.15F, true, 0.999F},
        SearchCase{"fraction_near_one_rounds_up", 50.0, {false, 0, 0, 1050, 1000, 1020, 1080, 200}, 0.9985F, 1020,
                   1080, 1051, 0.0F, true, 0.999F},
        SearchCase{"fraction_near_zero_drops", 50.0, {false, 0, 0, 1050, 1000, 1020, 1080, 200}, 0.001F, 1020, 1080,
                   1050, 0.0F, true, 0.999F},
        // The refined position 1050.3 lies above `upper`: the integer maximum is kept.
        SearchCase{"refined_outside_the_limits", 50.0, {false, 0, 0, 1050, 1000, 1020, 1049, 200}, 0.3F, 1020, 1080,
                   1050, 0.0F, true, 0.999F},
        // Two candidates are both range ends, never peaks: the better one wins.
        SearchCase{"no_peak_between_two_ends", 50.0, {false, 0, 0, 1049, 1000, 1049, 1050, 200}, 0.0F, 1049, 1050,
                   1050, 0.0F, false, 0.999F},
        SearchCase{"single_candidate", 50.0, {false, 0, 0, 1033, 1000, 1033, 1033, 200}, 0.0F, 1033, 1033, 1033,
                   0.0F, false, -1.0F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BestWithinTest, SilenceTakesTheFirstInnerPosition) {
  const std::vector<float> guide(2'000, 0.0F);
  const Probe probe{false, 0, 0, 500, 300, 450, 550, 64};
  const Match m = best_within(guide, probe, 0.0F, 450, 550);
  // Every score is 0, so no candidate beats another. 450 is a range end and cannot be a peak,
  // which leaves 451 as the first one that can; a flat neighbourhood counts as a peak.
  EXPECT_EQ(m.position, 451);
  EXPECT_EQ(m.frac, 0.0F);
  EXPECT_EQ(m.correlation, 0.0F);
  EXPECT_TRUE(m.peak);
}

TEST(BestWithinTest, ZeroLengthScoresNothing) {
  const auto guide = sine(2'000, 50.0);
  // The guide is a real tone here, so the score of 0 comes from the empty length alone and the
  // choice falls back to the same position as for silence.
  const Probe probe{false, 0, 0, 500, 300, 450, 550, 0};
  const Match m = best_within(guide, probe, 0.0F, 450, 550);
  EXPECT_EQ(m.position, 451);
  EXPECT_EQ(m.correlation, 0.0F);
}

TEST(NormalisedCorrelationTest, Cases) {
  const auto guide = sine(1'000, 40.0);
  // 200 samples hold five whole periods of 40, so the result depends on the shift alone: 40 is a
  // full period (1), 20 is half a period (-1), 10 is a quarter (0).
  EXPECT_NEAR(normalised_correlation(guide, 100, 140, 200), 1.0, 1e-6);
  EXPECT_NEAR(normalised_correlation(guide, 100, 120, 200), -1.0, 1e-6);
  EXPECT_NEAR(normalised_correlation(guide, 100, 110, 200), 0.0, 1e-6);
  EXPECT_EQ(normalised_correlation(guide, 100, 140, 0), 0.0);
  // Reads outside the guide count as 0: fully outside correlates to 0.
  EXPECT_EQ(normalised_correlation(guide, -500, 100, 200), 0.0);
  EXPECT_EQ(normalised_correlation(guide, 100, 5'000, 200), 0.0);
}

// --- planning one segment ---

struct PlanCase {
  const char* name;
  Knot a, b;
  std::int64_t grain, radius;
  // Three more than the inner grains m: one centred on knot a, one starting at it and one centred
  // on knot b. For m = 98 that makes 101.
  std::size_t frames;
  std::int64_t half;  // h: every grain is 2h long
};

class PlanSegmentTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanSegmentTest, GrainsCoverTheSegment) {
  const PlanCase& c = GetParam();
  const auto guide = noise(200'000, 7);
  OverlapAddPlan plan;
  plan_segment(guide, c.a, c.b, c.grain, c.radius, plan);
  // Must stop the test on a mismatch, because the checks below index the first two frames
  // directly.
  ASSERT_EQ(plan.frames.size(), c.frames);
  const auto as = static_cast<std::int64_t>(c.a.source), at = static_cast<std::int64_t>(c.a.target);
  const auto bs = static_cast<std::int64_t>(c.b.source), bt = static_cast<std::int64_t>(c.b.target);
  const std::int64_t h = c.half;
  // Starting h early in both source and target puts the grain's centre exactly on the knot. With a
  // knot at 0 the source start is negative, which the renderer reads as silence.
  EXPECT_EQ(plan.frames[0], (Frame{as - h, at - h, static_cast<std::uint64_t>(2 * h), 0.0F}));
  EXPECT_EQ(plan.frames[1], (Frame{as, at, static_cast<std::uint64_t>(2 * h), 0.0F}));
  EXPECT_EQ(plan.frames.back(), (Frame{bs - h, bt - h, static_cast<std::uint64_t>(2 * h), 0.0F}));
  for (std::size_t i = 1; i < plan.frames.size(); ++i) {
    const Frame& f = plan.frames[i];
    EXPECT_EQ(f.len, static_cast<std::uint64_t>(2 * h));
    EXPECT_GT(f.target, plan.frames[i - 1].target) << i;
    EXPECT_GE(f.frac, 0.0F);
    EXPECT_LT(f.frac, 1.0F);
    if (i >= 2 && i + 1 < plan.frames.size()) {  // inner grains read inside the segment
      EXPECT_GE(f.source, as) << i;
      // A grain of 2h that starts here ends at the knot b. If the source is shorter than a grain,
      // the limit would fall before a: for source 5 .. 6 and h = 1 it is 4, so 5 is used.
      EXPECT_LE(f.source, std::max(bs - 2 * h, as)) << i;
    }
  }
  for (const Seam& s : plan.seams) {
    EXPECT_GE(s.hop, 1);
    EXPECT_EQ(s.hop + s.overlap, 2 * h);
    // Only splices that match poorly are recorded; one at 0.9 or above leaves no seam.
    EXPECT_LT(s.correlation, 0.9F);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanSegmentTest,
    ::testing::Values(
        // Lt / g = 2: no inner grains, d = 200.
        PlanCase{"no_inner_grains", {0, 0}, {1'000, 400}, 960, 576, 3, 200},
        // g = 960, m = nearest(96000 / 960) - 2 = 98 inner grains, d = 96000 / 100 = 960.
        PlanCase{"stretch_by_two", {1'000, 2'000}, {49'000, 98'000}, 960, 576, 101, 960},
        // Compression: g = 960, m = 23, d = 24000 / 25 = 960.
        PlanCase{"compress_by_two", {0, 0}, {48'000, 24'000}, 960, 576, 26, 960},
        // Source of 1 sample: g = 1, m = 8 inner grains, h = 1.
        PlanCase{"source_of_one_sample", {5, 5}, {6, 15}, 960, 576, 11, 1},
        // g = Ls / 4 = 200, m = 18, d = 4000 / 20 = 200.
        PlanCase{"grain_from_a_quarter_of_the_source", {0, 0}, {800, 4'000}, 960, 576, 21, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanSegmentTest, SmallRatioTakesTheNaturalContinuation) {
  // 2 % longer: the natural continuation stays within the radius for many grains,
  // so those grains follow the previous one exactly (same fraction, source + hop).
  const auto guide = noise(60'000, 3);
  OverlapAddPlan plan;
  // Each hop of 960 moves the natural continuation about 19 samples ahead of the straight map from
  // source to target, so a radius of 576 lasts for roughly 30 grains.
  plan_segment(guide, {0, 0}, {48'000, 48'960}, 960, 576, plan);
  std::size_t natural = 0;
  // Skips the first two grains and the last, whose positions are fixed by the knots, so size - 3
  // grains are compared.
  for (std::size_t i = 2; i + 1 < plan.frames.size(); ++i) {
    const Frame& p = plan.frames[i - 1];
    const Frame& f = plan.frames[i];
    if (f.source - p.source == f.target - p.target && f.frac == p.frac) ++natural;
  }
  EXPECT_GT(natural, (plan.frames.size() - 3) / 2);
}

TEST(PlanSegmentTest, SilenceRecordsSeamsAndStaysSilent) {
  const std::vector<float> silence(50'000, 0.0F);
  OverlapAddPlan plan;
  plan_segment(silence, {0, 0}, {20'000, 30'000}, 960, 576, plan);
  EXPECT_FALSE(plan.seams.empty());
  for (const Seam& s : plan.seams) EXPECT_EQ(s.correlation, 0.0F);
  const std::vector<std::vector<float>> channels{silence};
  const auto out = render_plan(plan, channels, 30'000);
  for (const float v : out[0]) ASSERT_EQ(v, 0.0F);
}

TEST(PlanSegmentTest, PeriodicSourceSplicesWithoutSeams) {
  // A steady tone always offers a matching position: no weak splice.
  const auto guide = sine(100'000, 96.0);
  OverlapAddPlan plan;
  // The radius of 576 spans six whole periods of 96, so an in-phase position is within reach of
  // the search.
  plan_segment(guide, {0, 0}, {48'000, 72'000}, 960, 576, plan);
  EXPECT_TRUE(plan.seams.empty());
}

// --- rendering ---

TEST(RenderPlanTest, OneGrainGivesTheSourceWhereTheWindowIsOpen) {
  std::vector<float> ramp(64);
  // Starting at 1 keeps every source sample different from the 0 of untouched output.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) + 1.0F;
  const OverlapAddPlan plan{{Frame{10, 0, 16, 0.0F}}, {}};
  const auto out = render_plan(plan, std::vector<std::vector<float>>{ramp}, 20);
  ASSERT_EQ(out[0].size(), 20U);
  EXPECT_EQ(out[0][0], 0.0F);  // window weight 0: left as it is
  // The window tapers, yet a lone grain returns the source at full level even at its edges, since
  // the sum is divided by the accumulated window weight.
  for (std::size_t i = 1; i < 16; ++i) EXPECT_NEAR(out[0][i], ramp[10 + i], 1e-4F) << i;
  for (std::size_t i = 16; i < 20; ++i) EXPECT_EQ(out[0][i], 0.0F) << i;
}

TEST(RenderPlanTest, SourceBeforeStartReadsSilenceAndOutputBeforeStartIsCut) {
  const std::vector<float> ones(100, 1.0F);
  // Reads source -8 .. 7 into output -4 .. 11.
  const OverlapAddPlan plan{{Frame{-8, -4, 16, 0.0F}}, {}};
  const auto out = render_plan(plan, std::vector<std::vector<float>>{ones}, 16);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[0][i], 0.0F) << i;  // source -4 .. -1
  for (std::size_t i = 4; i < 12; ++i) EXPECT_NEAR(out[0][i], 1.0F, 1e-5F) << i;
  for (std::size_t i = 12; i < 16; ++i) EXPECT_EQ(out[0][i], 0.0F) << i;
}

class RenderFracTest : public ::testing::TestWithParam<float> {};

TEST_P(RenderFracTest, FractionalGrainReadsBetweenSamples) {
  const float frac = GetParam();
  const auto src = sine(400, 37.0);
  const OverlapAddPlan plan{{Frame{100, 0, 64, frac}}, {}};
  const auto out = render_plan(plan, std::vector<std::vector<float>>{src}, 64);
  // Starts at 1 because the window weight at 0 is 0, so nothing is written there.
  for (std::size_t i = 1; i < 64; ++i) {
    const double want = std::sin(2.0 * std::numbers::pi * (100.0 + static_cast<double>(i) + frac) / 37.0);
    EXPECT_NEAR(out[0][i], want, 2e-3) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Fractions, RenderFracTest, ::testing::Values(0.0F, 0.25F, 0.5F, 0.9F));

struct SeamCase {
  float correlation;
  double centre_gain;  // the output at the centre of the overlap, for a source of ones
};

class RenderSeamTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(RenderSeamTest, SeamLiftsTheSplice) {
  const SeamCase& c = GetParam();
  const std::vector<float> ones(200, 1.0F);
  // Two grains of 16 overlapping by 8 (hop 8): at the centre of the overlap both windows are 0.5.
  OverlapAddPlan plan{{Frame{0, 0, 16, 0.0F}, Frame{50, 8, 16, 0.0F}}, {}};
  // The grains cover outputs 0 .. 15 and 8 .. 23, so they share 8 .. 15 with its centre at 12.
  // Both read ones and sum to 1 there, so the gain depends only on the stated correlation c: the
  // divisor is sqrt(0.5 + 0.5c), floored at 0.5. For c = 0 the output is 1.414.
  plan.seams.push_back({8, 8, 8, c.correlation});
  const auto out = render_plan(plan, std::vector<std::vector<float>>{ones}, 24);
  EXPECT_NEAR(out[0][12], c.centre_gain, 1e-5);
  EXPECT_NEAR(out[0][4], 1.0, 1e-5);  // outside the overlap: one grain alone
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderSeamTest,
                         ::testing::Values(
                             // W = 1, G = 0.5: divided by sqrt(w1² + w2²) = sqrt(0.5).
                             SeamCase{0.0F, 1.0 / std::sqrt(0.5)},
                             // G = 0.25: divided by sqrt(0.75).
                             SeamCase{0.5F, 1.0 / std::sqrt(0.75)},
                             // G = 1 would divide by 0: the floor W² / 4 divides by 0.5.
                             SeamCase{-1.0F, 2.0}));

TEST(RenderPlanTest, ChannelsShareTheGrainsAndKeepTheirLengths) {
  const auto left = noise(3'000, 11);
  std::vector<float> right(left.size());
  // The plan is built from `left` alone. An exact mirror image can only come out if both channels
  // use the same grains, fractions and gains, which is why the final comparison needs no
  // tolerance.
  for (std::size_t i = 0; i < left.size(); ++i) right[i] = -left[i];
  // Ends well before the last grains read, so those reads fall past its end, yet its output must
  // have the full length.
  const std::vector<float> shorter(1'000, 0.5F);
  OverlapAddPlan plan;
  plan_segment(left, {0, 0}, {3'000, 4'500}, 960, 576, plan);
  const auto out = render_plan(plan, std::vector<std::vector<float>>{left, right, shorter}, 4'500);
  ASSERT_EQ(out.size(), 3U);
  for (const auto& ch : out) EXPECT_EQ(ch.size(), 4'500U);
  for (std::size_t i = 0; i < 4'500; ++i) ASSERT_EQ(out[1][i], -out[0][i]) << i;
}

}  // namespace overlap_add_test
