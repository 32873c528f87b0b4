/*
 * Checks time_stretch, pitch_shift and speed_ramp on synthetic signals, through output lengths,
 * measured pitch and the values of single samples. The table-driven suites run one call for each
 * case struct and compare the result with the numbers written there. Separate tests cover the copy
 * paths, non-finite samples and channels of uneven length. Pitch is measured in a window clear of
 * the ends, or where the ramp's speed is known, and compared in cents.
 */
#include "davud/dsp/offline/stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "signals.h"

namespace stretch_test {

using namespace davud_dsp::offline;
using namespace test_signals;
using Channels = std::vector<std::vector<float>>;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// --- time stretch ---

struct LengthCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::size_t in_len;
  double ratio;
  std::size_t out_len;
};

class StretchLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(StretchLengthTest, EveryChannelGetsTheRoundedLength) {
  const LengthCase& c = GetParam();
  // The second channel is half as long, yet both results must have out_len: the longest channel
  // sets the length.
  const Channels in{tone(c.in_len, 440.0, 48'000.0), tone(c.in_len / 2, 660.0, 48'000.0)};
  const auto out = time_stretch(in, c.ratio, 48'000.0F);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].size(), c.out_len);
  EXPECT_EQ(out[1].size(), c.out_len);
}

// The expected length is in_len times the ratio in force, rounded: 1,001 x 0.5 = 500.5 gives 501.
// A ratio of 20 counts as 10, and 0.01 or -3 as 0.1, while NaN and infinity count as 1 and leave
// the length at 1,000.
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchLengthTest,
    ::testing::Values(LengthCase{"longer", 1'000, 1.5, 1'500},
                      LengthCase{"half_rounds_away_from_zero", 1'001, 0.5, 501},
                      LengthCase{"above_ten_is_ten", 1'000, 20.0, 10'000},
                      LengthCase{"below_a_tenth_is_a_tenth", 1'000, 0.01, 100},
                      LengthCase{"nan_is_one", 1'000, std::numeric_limits<double>::quiet_NaN(), 1'000},
                      LengthCase{"infinity_is_one", 1'000, std::numeric_limits<double>::infinity(), 1'000},
                      LengthCase{"negative_is_a_tenth", 1'000, -3.0, 100},
                      LengthCase{"empty", 0, 2.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeStretchTest, NoChannelsGiveNothing) { EXPECT_TRUE(time_stretch({}, 2.0, 48'000.0F).empty()); }

TEST(TimeStretchTest, RatioOfOneCopiesAndPads) {
  const Channels in{{0.1F, kNan, 0.3F}, {0.5F}};
  // Ratios this close to one must take the copy path too. The surviving NaN shows it, as a real
  // stretch would silence it.
  for (const double ratio : {1.0, 1.0 + 5e-10, 1.0 - 5e-10}) {
    const auto out = time_stretch(in, ratio, 48'000.0F);
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(out[0][0], 0.1F);
    EXPECT_TRUE(std::isnan(out[0][1]));  // the copy keeps what it was given
    EXPECT_EQ(out[1], (std::vector<float>{0.5F, 0.0F, 0.0F}));
  }
}

TEST(TimeStretchTest, NonFiniteSamplesAreSilencedBeforeStretching) {
  auto ch = tone(20'000, 440.0, 48'000.0);
  ch[5'000] = kNan;
  ch[9'000] = std::numeric_limits<float>::infinity();
  const auto out = time_stretch(Channels{ch}, 1.3, 48'000.0F);
  for (const float v : out[0]) ASSERT_TRUE(std::isfinite(v));
}

TEST(TimeStretchTest, KeepsThePitch) {
  // 48,000 samples at 1.7 give 81,600, so the window from 8,000 to 70,000 stays clear of both
  // ends. Five cents are about 1.3 Hz at 440 Hz.
  const auto out = time_stretch(Channels{tone(48'000, 440.0, 48'000.0)}, 1.7, 48'000.0F);
  EXPECT_NEAR(cents(measured_hz(out[0], 8'000, 70'000, 48'000.0), 440.0), 0.0, 5.0);
}

// --- pitch shift ---

struct PitchCase {
  const char* name;
  float semitones;
  double in_hz;
  double out_hz;
};

class PitchShiftTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchShiftTest, MovesThePitchAndKeepsTheLength) {
  const PitchCase& c = GetParam();
  const auto out = pitch_shift(Channels{tone(48'000, c.in_hz, 48'000.0)}, c.semitones, 48'000.0F);
  ASSERT_EQ(out[0].size(), 48'000U);
  EXPECT_NEAR(cents(measured_hz(out[0], 6'000, 42'000, 48'000.0), c.out_hz), 0.0, 5.0);
}

// Each semitone multiplies the pitch by 2^(1/12), so +7 on 330 Hz wants about 494.4 Hz. 60
// semitones would take 110 Hz to 3,520 Hz; wanting 1,760 Hz shows the clamp at 48.
INSTANTIATE_TEST_SUITE_P(Cases, PitchShiftTest,
                         ::testing::Values(PitchCase{"octave_up", 12.0F, 440.0, 880.0},
                                           PitchCase{"octave_down", -12.0F, 440.0, 220.0},
                                           PitchCase{"fifth_up", 7.0F, 330.0, 330.0 * std::exp2(7.0 / 12.0)},
                                           PitchCase{"quarter_tone_down", -0.5F, 500.0, 500.0 * std::exp2(-0.5 / 12.0)},
                                           // beyond the stretch limit: two stretches by 4, one conversion by 1/16
                                           PitchCase{"four_octaves_up", 48.0F, 110.0, 1'760.0},
                                           PitchCase{"clamped_to_four_octaves", 60.0F, 110.0, 1'760.0},
                                           PitchCase{"four_octaves_down", -48.0F, 1'760.0, 110.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PitchShiftTest, TinyOrInvalidShiftsCopy) {
  const Channels in{{0.1F, kNan, 0.3F}, {0.5F}};
  // Only the second channel can be compared whole, because the NaN in the first makes even
  // identical vectors unequal.
  EXPECT_EQ(pitch_shift(in, 0.00005F, 48'000.0F)[1], in[1]);
  EXPECT_TRUE(std::isnan(pitch_shift(in, 0.00005F, 48'000.0F)[0][1]));
  EXPECT_TRUE(std::isnan(pitch_shift(in, kNan, 48'000.0F)[0][1]));
}

TEST(PitchShiftTest, EveryChannelKeepsItsOwnLength) {
  // Unlike time_stretch, which pads to the longest channel, pitch_shift keeps the length of each
  // one, and an empty channel stays empty.
  const Channels in{tone(30'000, 440.0, 48'000.0), tone(12'000, 440.0, 48'000.0), {}};
  const auto out = pitch_shift(in, 3.0F, 48'000.0F);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0].size(), 30'000U);
  EXPECT_EQ(out[1].size(), 12'000U);
  EXPECT_EQ(out[2].size(), 0U);
  const Channels empty{{}, {}};
  EXPECT_EQ(pitch_shift(empty, 3.0F, 48'000.0F), empty);
}

// --- speed ramp ---

struct RampCase {
  const char* name;
  bool speed_up, extend;
  std::size_t out_len;
  // Source positions read at the first and the last output sample.
  double first, last;
};

class SpeedRampTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(SpeedRampTest, ReadsAlongTheCurve) {
  // A slow ramp shows the position read: value = position / 48000.
  const RampCase& c = GetParam();
  std::vector<float> ramp(48'000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 48'000.0F;
  const auto out = speed_ramp(Channels{ramp}, c.speed_up, c.extend, false);
  ASSERT_EQ(out[0].size(), c.out_len);
  // The factor 48,000 turns a sample value back into a source position, which may be off by 60
  // samples.
  EXPECT_NEAR(out[0].front() * 48'000.0, c.first, 60.0);
  EXPECT_NEAR(out[0].back() * 48'000.0, c.last, 60.0);
  // Monotonic: the tape never runs backwards.
  for (std::size_t i = 1'000; i + 1'000 < out[0].size(); i += 500) ASSERT_LE(out[0][i], out[0][i + 500] + 1e-4F);
}

// The curve's mean speed is 2/3, so 48,000 output samples cover 32,000 source samples. With extend
// the output grows by half, and 72,000 x 2/3 covers the whole source.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedRampTest,
                         ::testing::Values(
                             // slowing down plays the first two thirds, speeding up the last two thirds
                             RampCase{"slow_down", false, false, 48'000, 0.0, 32'000.0},
                             RampCase{"speed_up", true, false, 48'000, 16'000.0, 48'000.0},
                             RampCase{"slow_down_extended", false, true, 72'000, 0.0, 48'000.0},
                             RampCase{"speed_up_extended", true, true, 72'000, 0.0, 48'000.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedRampTest, FastEndPlaysAtNormalSpeed) {
  const Channels in{tone(48'000, 440.0, 48'000.0)};
  const auto down = speed_ramp(in, false, false, false);
  // The speed 1 - t² has only fallen to about 0.9973 at sample 2,500 of 48,000, some 4.7 cents, so
  // the window as a whole stays within 5. The speed-up uses the mirrored window, 45,500 to 47,900.
  EXPECT_NEAR(cents(measured_hz(down[0], 100, 2'500, 48'000.0), 440.0), 0.0, 5.0);
  const auto up = speed_ramp(in, true, false, false);
  EXPECT_NEAR(cents(measured_hz(up[0], 45'500, 47'900, 48'000.0), 440.0), 0.0, 5.0);
  // Halfway through a slow-down the speed is 1 - 0.5² = 0.75.
  EXPECT_NEAR(cents(measured_hz(down[0], 23'000, 25'000, 48'000.0), 330.0), 0.0, 10.0);
}

TEST(SpeedRampTest, FadesFollowTheSpeed) {
  // With a constant input the output level shows the fade's gain alone, whatever position is read.
  const Channels in{std::vector<float>(48'000, 0.5F)};
  const auto down = speed_ramp(in, false, false, true);
  EXPECT_NEAR(down[0].front(), 0.5F, 0.01F);
  EXPECT_NEAR(down[0].back(), 0.0F, 1e-4F);
  const auto up = speed_ramp(in, true, false, true);
  EXPECT_EQ(up[0].front(), 0.0F);
  EXPECT_NEAR(up[0].back(), 0.5F, 0.01F);
}

TEST(SpeedRampTest, ChannelsAndEdges) {
  EXPECT_TRUE(speed_ramp({}, false, false, false).empty());
  const Channels in{tone(9'000, 440.0, 48'000.0), tone(3'000, 440.0, 48'000.0)};
  // Extended, 9,000 samples become 13,500 in both channels, though the second has only 3,000 of
  // its own.
  const auto out = speed_ramp(in, false, true, false);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].size(), 13'500U);
  EXPECT_EQ(out[1].size(), 13'500U);
  // The shorter channel ends early: past its material only silence is read.
  EXPECT_EQ(out[1].back(), 0.0F);
}

}  // namespace stretch_test
