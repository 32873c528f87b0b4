/*
 * Tests the strip meter and the block levels that can replace a second pass over the samples.
 * StripMeter measures peaks and energy from a block, accumulates other meters into itself, and can
 * be reset or copied. BlockLevels gathers the same figures while checking a block against a limit,
 * and StripMeter::take then reads them, so check has to come before take. The BlockLevels tests
 * run both paths on equal samples and compare the results, mostly bit for bit.
 */
#include "davud/mix/meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "alloc_counter.h"

namespace meter_test_detail {

using davud_mix::meter::StripMeter;

// Owns the samples and keeps one span per channel into them. A copy would hold spans into the
// original's buffers, so a Block is built in place and not copied.
struct Block {
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> spans;
  explicit Block(std::vector<std::vector<float>> d) : data(std::move(d)) {
    for (auto& c : data) spans.emplace_back(c);
  }
  davud_dsp::Channels channels() const { return spans; }
};

std::vector<float> sine(std::size_t frames, std::size_t period, float amp) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i)
    out[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(period)));
  return out;
}

TEST(StripMeter, OneChannelStripReadsTheSameOnBothSides) {
  Block b({{0.5F, -0.25F, 0.1F}});
  StripMeter m;
  m.measure(b.channels(), 1, 3, -2.0F);
  EXPECT_EQ(m.peaks, std::vector<float>{0.5F});
  EXPECT_EQ(m.peak_left, 0.5F);
  EXPECT_EQ(m.peak_right, 0.5F);
  // 0.1F is widened before it is multiplied, because the meter sums in double and 0.1 as a double
  // literal is a slightly different number.
  EXPECT_DOUBLE_EQ(m.sum_sq_left, 0.25 + 0.0625 + static_cast<double>(0.1F) * 0.1F);
  EXPECT_EQ(m.sum_sq_right, m.sum_sq_left);
  EXPECT_EQ(m.frames, 3U);
  EXPECT_EQ(m.gain_reduction_db, -2.0F);
  EXPECT_EQ(m.average().first, m.average().second);
}

TEST(StripMeter, ShortChannelMeasuresNothingAndNonFiniteSamplesAreSkippedInPeaks) {
  // The second channel has 1 sample where 3 are asked for, so it reads 0 throughout, not 0.9. The
  // infinity in the first channel is passed over and its peak stays 0.5.
  Block b({{0.5F, std::numeric_limits<float>::infinity(), 0.2F}, {0.9F}});
  StripMeter m;
  m.measure(b.channels(), 2, 3, 0.0F);
  EXPECT_EQ(m.peaks, (std::vector<float>{0.5F, 0.0F}));
  EXPECT_EQ(m.peak_right, 0.0F);
  EXPECT_EQ(m.sum_sq_right, 0.0);
  // A count above the buffers given measures the missing channels as 0.
  m.measure(b.channels(), 4, 1, 0.0F);
  // With only 1 frame asked for, the second channel is long enough and its 0.9 counts now.
  // Channels three and four have no buffer.
  EXPECT_EQ(m.peaks, (std::vector<float>{0.5F, 0.9F, 0.0F, 0.0F}));
}

TEST(StripMeter, FullScaleSineAveragesToOne) {
  // 4800 frames hold exactly 100 periods of 48, so the mean square is amplitude² / 2 with no part
  // cycle to disturb it. For amplitude 0.5 that is 0.125, and sqrt(2 × 0.125) = 0.5, the level
  // expected.
  Block b({sine(4800, 48, 1.0F), sine(4800, 48, 0.5F)});
  StripMeter m;
  m.measure(b.channels(), 2, 4800, 0.0F);
  auto [l, r] = m.average();
  EXPECT_NEAR(l, 1.0F, 1e-5);
  EXPECT_NEAR(r, 0.5F, 1e-5);
  // The energy sums are still above zero here, so the average must answer 0 for zero frames
  // instead of dividing by them.
  m.frames = 0;
  EXPECT_EQ(m.average(), (std::pair<float, float>{0.0F, 0.0F}));
}

TEST(StripMeter, AccumulateKeepsMaximaAndSumsEnergyForEqualShapes) {
  Block a({{0.5F, 0.0F}, {0.1F, 0.0F}});
  Block b({{0.2F, 0.0F}, {0.3F, 0.0F}});
  StripMeter into, from;
  into.measure(a.channels(), 2, 2, -1.0F);
  from.measure(b.channels(), 2, 2, -3.0F);
  from.failures = 2;
  from.last_failed = -1;
  from.sends[3] = 0.7F;
  into.accumulate(from);
  // Peaks are joined channel by channel: max(0.5, 0.2) and max(0.1, 0.3). Energy and frames are
  // added instead, so that an average over the joined meter covers both blocks.
  EXPECT_EQ(into.peaks, (std::vector<float>{0.5F, 0.3F}));
  EXPECT_EQ(into.peak_left, 0.5F);
  EXPECT_EQ(into.peak_right, 0.3F);
  EXPECT_EQ(into.frames, 4U);
  EXPECT_NEAR(into.sum_sq_left, 0.25 + 0.04, 1e-7);
  EXPECT_EQ(into.failures, 2U);
  EXPECT_EQ(into.last_failed, -1);
  EXPECT_EQ(into.sends[3], 0.7F);
  // Of -1 and -3 the larger number stays.
  EXPECT_EQ(into.gain_reduction_db, -1.0F);
}

TEST(StripMeter, AccumulateOfOtherShapeReplacesPeaks) {
  StripMeter six, two;
  six.peaks.assign(6, 0.9F);
  six.peak_left = 0.9F;
  two.peaks = {0.1F, 0.2F};
  two.peak_left = 0.1F;
  two.peak_right = 0.2F;
  // Channels of different layouts cannot be matched up, so the incoming peaks replace all six old
  // ones and the left peak falls from 0.9 to 0.1 instead of keeping the maximum.
  six.accumulate(two);
  EXPECT_EQ(six.peaks, two.peaks);
  EXPECT_EQ(six.peak_left, 0.1F);
}

TEST(StripMeter, NonFiniteValuesGiveWayInAccumulate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN on either side loses to the finite value, and two NaNs give 0, so one bad block cannot
  // stick in the meter.
  struct Case {
    float kept, incoming, expected;
  } cases[] = {{nan, 0.4F, 0.4F}, {0.4F, nan, 0.4F}, {nan, nan, 0.0F}, {0.2F, 0.3F, 0.3F}};
  for (const Case& c : cases) {
    StripMeter into, from;
    into.peaks = {c.kept};
    into.peak_left = c.kept;
    into.console_reduction_db = c.kept;
    from.peaks = {c.incoming};
    from.peak_left = c.incoming;
    from.console_reduction_db = c.incoming;
    from.sum_sq_left = std::numeric_limits<double>::infinity();
    into.accumulate(from);
    EXPECT_EQ(into.peaks[0], c.expected);
    EXPECT_EQ(into.peak_left, c.expected);
    EXPECT_EQ(into.console_reduction_db, c.expected);
    // Infinite incoming energy leaves the sum at 0, for the same reason.
    EXPECT_EQ(into.sum_sq_left, 0.0);
  }
}

TEST(StripMeter, FramesSaturate) {
  StripMeter into, from;
  // A plain addition would wrap: (2^64 - 2) + 5 comes out as 3, and the average would then divide
  // by almost nothing.
  into.frames = std::numeric_limits<std::uint64_t>::max() - 1;
  from.frames = 5;
  into.accumulate(from);
  EXPECT_EQ(into.frames, std::numeric_limits<std::uint64_t>::max());
}

TEST(StripMeter, ResetKeepsFailuresAndPeaksLength) {
  Block b({{0.5F}, {0.5F}, {0.5F}});
  StripMeter m;
  m.measure(b.channels(), 3, 1, -4.0F);
  m.failures = 3;
  m.last_failed = 7;
  m.sends.fill(0.5F);
  m.limiter_reduction_db = 2.0F;
  m.reset_levels();
  // The levels go to 0 but the vector keeps its three entries.
  EXPECT_EQ(m.peaks, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(m.failures, 3U);
  EXPECT_EQ(m.last_failed, 7);
  StripMeter cleared;
  cleared.peaks = m.peaks;
  cleared.failures = 3;
  cleared.last_failed = 7;
  // Comparing with a new meter that has only the peaks and failure fields filled in shows that
  // every other compared field, such as sends and limiter reduction, is back at its default.
  EXPECT_EQ(m, cleared);
  StripMeter copy;
  copy.copy_from(m);
  EXPECT_EQ(copy, m);
}

TEST(StripMeter, MeasureAndAccumulateDoNotAllocateOnceSized) {
  Block b({sine(512, 64, 0.5F), sine(512, 32, 0.5F)});
  StripMeter m, total;
  // These two calls let both meters size their peaks before counting starts; the loop must then
  // get by with the storage they have.
  m.measure(b.channels(), 2, 512, 0.0F);
  total.copy_from(m);
  davud_testing::AllocationCounter counter;
  for (int i = 0; i < 8; ++i) {
    m.measure(b.channels(), 2, 512, -1.0F);
    total.accumulate(m);
    total.copy_from(m);
  }
  EXPECT_EQ(counter.allocations(), 0U);
}

// The levels read in the failure check stand in for `measure` on the same
// block: every field the meter takes must be the same bits, for every width
// the check may meet, with short channels, non-finite and huge samples.
TEST(BlockLevels, TakeGivesWhatMeasureGives) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> data;
    std::size_t frames;
    // Reaching the limit is already too much: -10 against a limit of 10 gives false. NaN and
    // infinity give false as well.
    bool below;  // no sample reaches the limit
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 517 is 4 × 129 + 1, so the odd-length case ends in a sample that fits no group of four. The
  // cases with 512 frames read only the front of this noise.
  std::vector<float> noise(517);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::sin(0.37F * static_cast<float>(i * i)) * 0.9F;
  const std::vector<Case> cases = {
      {"none", {}, 16, true},
      {"mono", {sine(512, 37, 0.7F)}, 512, true},
      {"stereo", {sine(512, 37, 0.7F), noise}, 512, true},
      {"stereo, odd length", {noise, sine(517, 11, 0.3F)}, 517, true},
      {"six channels", {noise, noise, sine(512, 5, 1.5F), noise, sine(512, 9, 0.1F), noise}, 512, true},
      {"short second channel", {noise, sine(100, 7, 0.5F)}, 512, true},
      {"NaN", {{0.5F, nan, -0.75F, 0.1F}, {0.2F, 0.2F, 0.2F, 0.2F}}, 4, false},
      {"infinity", {{0.5F, 0.1F}, {-inf, 0.25F}}, 2, false},
      {"at the limit", {{0.5F, -10.0F, 0.0F}}, 3, false},
      {"negative zero", {{-0.0F, -0.0F}, {0.0F, -0.0F}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<float>> data = c.data;
    davud_mix::meter::BlockLevels levels;
    EXPECT_EQ(levels.check(data, c.frames, 10.0F), c.below);
    // The levels are complete even when the check has returned false, so the NaN, infinity and
    // limit cases can be taken and compared too.
    EXPECT_TRUE(levels.fresh);
    Block block(data);
    StripMeter measured;
    measured.measure(block.channels(), data.size(), c.frames, -3.0F);
    StripMeter taken;
    taken.take(levels, -3.0F);
    EXPECT_EQ(taken.peaks, measured.peaks);
    // Bits are compared because == treats -0 and +0 as equal, which would hide a difference in the
    // negative zero case.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(taken.peak_left), std::bit_cast<std::uint32_t>(measured.peak_left));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(taken.peak_right), std::bit_cast<std::uint32_t>(measured.peak_right));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_left), std::bit_cast<std::uint64_t>(measured.sum_sq_left));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_right), std::bit_cast<std::uint64_t>(measured.sum_sq_right));
    EXPECT_EQ(taken.frames, measured.frames);
    EXPECT_EQ(taken.gain_reduction_db, measured.gain_reduction_db);
  }
}

// Blocks of several shapes (stereo, mono, other lengths, one silenced
// after its check) each take the levels that measuring them gives.
TEST(BlockLevels, CheckedBlocksOfSeveralShapesTakeWhatMeasureGives) {
  std::vector<std::vector<std::vector<float>>> blocks;
  for (std::size_t i = 0; i < 6; ++i) blocks.push_back({sine(512, 17 + i, 0.1F * i), sine(512, 29 + 3 * i, 0.7F)});
  blocks.push_back({sine(512, 13, 0.5F)});
  blocks.push_back({sine(300, 13, 0.5F), sine(300, 7, 0.25F)});
  for (std::size_t i = 0; i < 3; ++i) blocks.push_back({sine(512, 41 + i, 0.3F), sine(512, 5 + i, 0.2F)});
  // Four of a length that is no multiple of four: the last samples of each
  // channel come after the ones taken four at a time.
  for (std::size_t i = 0; i < 4; ++i) blocks.push_back({sine(301, 23 + i, 0.6F), sine(301, 3 + i, 0.9F)});
  std::vector<davud_mix::meter::BlockLevels> levels(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // No sample here goes above 0.9, so each block passes the limit of 10 and has levels to take.
    ASSERT_TRUE(levels[i].check(blocks[i], blocks[i].front().size(), 10.0F));
  }
  // Clears levels already gathered, without another check, so taking them must give zero energy as
  // if the block had been silent.
  levels[2].silence();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::vector<float>> data = blocks[i];
    if (i == 2) {
      for (auto& c : data) std::fill(c.begin(), c.end(), 0.0F);
    }
    Block block(data);
    StripMeter measured;
    measured.measure(block.channels(), data.size(), data.front().size(), 0.0F);
    StripMeter taken;
    taken.take(levels[i], 0.0F);
    if (i == 2) {
      EXPECT_EQ(taken.sum_sq_left, 0.0);
      EXPECT_EQ(taken.sum_sq_right, 0.0);
      continue;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_left), std::bit_cast<std::uint64_t>(measured.sum_sq_left));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_right), std::bit_cast<std::uint64_t>(measured.sum_sq_right));
    EXPECT_EQ(taken.peaks, measured.peaks);
  }
}

TEST(BlockLevels, ABlockWiderThanTheRecordIsOnlyChecked) {
  // One channel more than the levels have room for.
  std::vector<std::vector<float>> wide(davud_mix::meter::kLevelChannels + 1, std::vector<float>(8, 0.5F));
  davud_mix::meter::BlockLevels levels;
  EXPECT_TRUE(levels.check(wide, 8, 10.0F));
  // Nothing was recorded for this block, so the caller has to measure it instead of taking the
  // levels.
  EXPECT_FALSE(levels.fresh);
  // The loud sample sits in the last channel, the one beyond the record, which shows that the
  // limit is still checked on every channel.
  wide.back()[3] = 20.0F;
  EXPECT_FALSE(levels.check(wide, 8, 10.0F));
}

}  // namespace meter_test_detail
