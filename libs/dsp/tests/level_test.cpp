// In-place level operations: gain, sign inversion, reversal, sample peaks
// and peak normalisation, with their limits and non-finite samples.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/offline/level.h"

namespace davud_dsp::offline::level_test {
namespace level_test_detail {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Planar = std::vector<std::vector<float>>;

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The factor is 10^(db/20) between the limits: 6.0206 dB gives 10^0.30103, about 2.
struct GainCase {
  float db;
  float factor;  // expected multiplier of a sample
};

TEST(GainTest, FactorFollowsTheLevelWithinItsLimits) {
  const GainCase cases[] = {
      {0.0F, 1.0F},
      {kNaN, 1.0F},                     // not a number: no change
      {6.0206F, 2.0F},
      {-6.0206F, 0.5F},
      {96.0F, 63'095.734F},
      {120.0F, 63'095.734F},            // capped at +96 dB
      {kInf, 63'095.734F},
      {-143.0F, 7.0794578e-8F},         // just above silence: still a factor
      {-144.0F, 0.0F},
      {-200.0F, 0.0F},
      {-kInf, 0.0F},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.db);
    // Channels of different lengths, so each has to be walked by its own size. The lone 1.0F in
    // the second one reads back the factor itself.
    Planar audio{{0.5F, -0.25F}, {1.0F}};
    gain(audio, c.db);
    // The tolerances scale with the factor. At -143 dB only about 4e-13 is allowed here, and at a
    // factor of 0 nothing is, so silence has to be exactly zero.
    EXPECT_NEAR(audio[0][0], 0.5F * c.factor, 0.5F * c.factor * 1e-5F);
    EXPECT_NEAR(audio[0][1], -0.25F * c.factor, 0.25F * c.factor * 1e-5F);
    EXPECT_NEAR(audio[1][0], c.factor, c.factor * 1e-5F);
    EXPECT_EQ(audio[0].size(), 2u);
  }
}

TEST(GainTest, NonFiniteSamplesAreMultipliedLikeOthers) {
  Planar audio{{kNaN, kInf, -kInf}};
  // -6 dB is a positive factor of about 0.5, so an infinity keeps its size and sign. With a factor
  // of 0 the product would be NaN instead.
  gain(audio, -6.0F);
  EXPECT_TRUE(std::isnan(audio[0][0]));
  EXPECT_EQ(audio[0][1], kInf);
  EXPECT_EQ(audio[0][2], -kInf);
}

TEST(InvertTest, FlipsTheSignBitAndTwiceRestoresEveryBit) {
  const Planar original{{0.0F, -0.0F, 0.5F, -1e-40F, kInf, -kInf, kNaN, -kNaN}, {}, {3.0F}};
  Planar audio = original;
  invert(audio);
  for (std::size_t c = 0; c < original.size(); ++c) {
    ASSERT_EQ(audio[c].size(), original[c].size());
    // The XOR changes bit 31 alone: 0.5F is 0x3F000000 and has to become 0xBF000000. The subnormal
    // -1e-40F, the zeros and the NaNs show that no other bit is lost on the way.
    for (std::size_t i = 0; i < original[c].size(); ++i) EXPECT_EQ(bits(audio[c][i]), bits(original[c][i]) ^ 0x8000'0000U);
  }
  invert(audio);
  for (std::size_t c = 0; c < original.size(); ++c) {
    for (std::size_t i = 0; i < original[c].size(); ++i) EXPECT_EQ(bits(audio[c][i]), bits(original[c][i]));
  }
}

TEST(ReverseTest, EveryChannelReversedOnItsOwn) {
  // Lengths 0, 1, odd and even: nothing to swap, a lone sample, a middle sample that stays in
  // place, and pairs only.
  Planar audio{{}, {7.0F}, {1.0F, 2.0F, 3.0F}, {1.0F, 2.0F, 3.0F, 4.0F}};
  reverse(audio);
  EXPECT_EQ(audio, (Planar{{}, {7.0F}, {3.0F, 2.0F, 1.0F}, {4.0F, 3.0F, 2.0F, 1.0F}}));
}

struct PeakCase {
  std::vector<float> samples;
  float peak;
};

// The peak is the magnitude of one of the samples, with no arithmetic that rounds, so it is
// compared exactly, down to a subnormal and up to the largest float. With no finite sample the
// answer is 0.
TEST(PeakTest, LargestFiniteMagnitude) {
  const PeakCase cases[] = {
      {{0.5F, -0.75F, kNaN, kInf}, 0.75F},
      {{}, 0.0F},
      {{kNaN, -kInf}, 0.0F},
      {{-0.0F}, 0.0F},
      {{-2.0F, 1.0F}, 2.0F},
      {{1e-45F}, 1e-45F},
      {{std::numeric_limits<float>::max(), kInf}, std::numeric_limits<float>::max()},
  };
  for (const PeakCase& c : cases) {
    EXPECT_EQ(channel_peak(c.samples), c.peak);
  }
  // No channels at all also reads 0. In the next check the largest value is negative and shares
  // its channel with a NaN, after an empty channel.
  EXPECT_EQ(peak({}), 0.0F);
  EXPECT_EQ(peak(Planar{{0.1F}, {}, {kNaN, -0.3F}, {0.2F}}), 0.3F);
}

// Magnitudes are compared several lanes at a time: the largest one, and a
// non-finite sample beside it, count the same at every place of a block of
// any length (lanes and the tail after them).
TEST(PeakTest, TheLargestIsFoundAtEveryPlace) {
  for (std::size_t n = 1; n <= 40; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<float> samples(n);
      // The filler has both signs but stays at 0.12 or below (0.02 times 6), so the 0.9 placed
      // next is the sole maximum.
      for (std::size_t k = 0; k < n; ++k) samples[k] = (k % 3 == 0 ? -0.01F : 0.02F) * static_cast<float>(k % 7);
      // The sign alternates with the place, so a search that forgot to take magnitudes would miss
      // every even place.
      samples[at] = at % 2 == 0 ? -0.9F : 0.9F;
      EXPECT_EQ(channel_peak(samples), 0.9F) << "at " << at << " of " << n;
      // Half a block away from the peak, wrapping round: n = 8 and at = 6 give 10 % 8 = 2. Only
      // for n = 1 does it land on the peak itself, which must not be overwritten, so that case is
      // skipped.
      const std::size_t bad = (at + n / 2) % n;
      if (bad == at) continue;
      for (const float other : {kNaN, kInf, -kInf}) {
        std::vector<float> with_bad = samples;
        with_bad[bad] = other;
        EXPECT_EQ(channel_peak(with_bad), 0.9F) << "at " << at << " of " << n << ", a bad sample at " << bad;
      }
    }
  }
}

TEST(PeakTest, AllocatesNothing) {
  const Planar audio{std::vector<float>(4'096, 0.25F), {kNaN, -0.5F}};
  // Declared once the vectors are built, so that their own allocations do not count. The two
  // results are stored and compared after the counts are read.
  davud_testing::AllocationCounter counter;
  const float one = channel_peak(audio[0]);
  const float all = peak(audio);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  EXPECT_EQ(one, 0.25F);
  EXPECT_EQ(all, 0.5F);
}

// The expected samples are the input times 10^(target_db/20) divided by the peak. Without
// per_channel one peak serves all channels: for 0.25 and -0.5 it is 0.5, so both double.
struct NormalizeCase {
  const char* what;
  Planar input;
  float target_db;
  bool per_channel;
  Planar expected;
};

TEST(NormalizeTest, ScalesThePeakToTheTarget) {
  // 10^1.2, about 15.85: the level that a full-scale peak reaches when +30 dB is asked for and +24
  // dB is granted.
  const float g24 = std::pow(10.0F, 24.0F / 20.0F);
  // In the tiny peak case 1e-45F is stored as the smallest subnormal, about 1.4e-45. Its factor of
  // some 7e44 is beyond the largest float, 3.4e38, so in single precision it would overflow to
  // infinity.
  const NormalizeCase cases[] = {
      {"silence stays", {{0.0F, 0.0F}, {}}, 0.0F, false, {{0.0F, 0.0F}, {}}},
      {"0 dB from 0.5 doubles", {{0.5F, -0.25F}, {0.1F}}, 0.0F, false, {{1.0F, -0.5F}, {0.2F}}},
      {"joint keeps the balance", {{0.25F}, {-0.5F}}, 0.0F, false, {{0.5F}, {-1.0F}}},
      {"per channel peaks each", {{0.25F, 0.125F}, {-0.5F}}, 0.0F, true, {{1.0F, 0.5F}, {-1.0F}}},
      {"per channel leaves a silent one", {{0.0F}, {0.5F}}, 0.0F, true, {{0.0F}, {1.0F}}},
      {"not a number means 0 dB", {{0.5F}}, kNaN, false, {{1.0F}}},
      {"above +24 dB is +24 dB", {{1.0F}}, 30.0F, false, {{g24}}},
      {"-6.0206 dB", {{2.0F}}, -6.0206F, false, {{0.5F}}},
      {"-144 dB silences", {{0.5F, -0.1F}}, -144.0F, true, {{0.0F, -0.0F}}},
      {"below -144 dB silences", {{0.5F}}, -300.0F, false, {{0.0F}}},
      {"tiny peak through double precision", {{1e-45F, -1e-45F}}, 0.0F, false, {{1.0F, -1.0F}}},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Planar audio = c.input;
    normalize(audio, c.target_db, c.per_channel);
    ASSERT_EQ(audio.size(), c.expected.size());
    for (std::size_t ch = 0; ch < audio.size(); ++ch) {
      ASSERT_EQ(audio[ch].size(), c.expected[ch].size());
      for (std::size_t i = 0; i < audio[ch].size(); ++i) {
        // The tolerance is relative, so an expected zero has to be met exactly; either sign of
        // zero passes.
        EXPECT_NEAR(audio[ch][i], c.expected[ch][i], std::fabs(c.expected[ch][i]) * 1e-5F) << ch << ", " << i;
      }
    }
  }
  EXPECT_NEAR(g24, 15.85F, 0.01F);
}

TEST(NormalizeTest, NonFiniteSamplesIgnoredForThePeakButScaled) {
  Planar audio{{0.5F, kNaN, -kInf}};
  // The peak is the finite 0.5, so the factor is 2. Had the infinity counted as the peak, the
  // factor would be 0 and the first sample would vanish.
  normalize(audio, 0.0F, false);
  EXPECT_EQ(audio[0][0], 1.0F);
  EXPECT_TRUE(std::isnan(audio[0][1]));
  EXPECT_EQ(audio[0][2], -kInf);
}

}  // namespace level_test_detail
}  // namespace davud_dsp::offline::level_test
