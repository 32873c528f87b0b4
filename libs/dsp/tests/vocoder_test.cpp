/*
 * Checks the phase vocoder from its parts up to the time warp that uses it. The first tests cover
 * the frame size for a rate and the step in Bins that carries phases from one output frame to the
 * next. Later ones stretch and shrink test tones with vocode, then write spans between two knots
 * into existing channel buffers. The last group goes through time_warp_with, whose final argument
 * lets segments that are long enough use the vocoder. Pitch and level are measured away from the
 * ends of the output, while span ends and untouched samples are compared exactly.
 */
#include "davud/dsp/warp/vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "davud/dsp/warp.h"

#include "signals.h"

namespace vocoder_test {

using namespace davud_dsp::warp;
using namespace test_signals;

constexpr float kRate = 8'000.0F;  // N = 1024 keeps these cases quick
constexpr float kTwoPi = 6.2831855F;

struct SizeCase {
  float rate;
  std::size_t size;
};

class SpectralSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SpectralSizeTest, ReachesEightyMilliseconds) {
  EXPECT_EQ(Spectral::size_for(GetParam().rate), GetParam().size);
}

// The size is the smallest power of two that holds 80 ms, kept within 256 .. 16384. At 44.1 kHz,
// 3528 samples give 4096; at 3200 Hz exactly 256 fit, while 3300 Hz needs 264 and moves up to 512.
// A rate of 0 or NaN gets the size of 48 kHz.
INSTANTIATE_TEST_SUITE_P(
    Rates, SpectralSizeTest,
    ::testing::Values(SizeCase{8'000.0F, 1'024}, SizeCase{22'050.0F, 2'048}, SizeCase{44'100.0F, 4'096},
                      SizeCase{48'000.0F, 4'096}, SizeCase{88'200.0F, 8'192}, SizeCase{96'000.0F, 8'192},
                      SizeCase{192'000.0F, 16'384}, SizeCase{1'536'000.0F, 16'384}, SizeCase{1'000.0F, 256},
                      SizeCase{3'200.0F, 256}, SizeCase{3'300.0F, 512}, SizeCase{0.0F, 4'096},
                      SizeCase{std::numeric_limits<float>::quiet_NaN(), 4'096}));

TEST(SpectralTest, HopAndLagAreAnEighth) {
  const Spectral s(kRate);
  EXPECT_EQ(s.hop(), 128U);
  EXPECT_EQ(s.lag(), 128U);
}

// --- carrying the phases on ---

Bins bins_of(std::vector<float> magnitude, std::vector<float> phase, std::vector<float> frequency,
             std::vector<float> carried) {
  // The four vectors must have equal lengths, since the magnitude alone sizes the bins. On entry
  // to carry_on, carried holds the output phases of the previous frame; the call replaces them
  // with the new ones and fills peaks.
  Bins b(magnitude.size());
  b.magnitude = std::move(magnitude);
  b.phase = std::move(phase);
  b.frequency = std::move(frequency);
  b.carried = std::move(carried);
  return b;
}

TEST(BinsTest, WithoutPeaksEveryBinTurnsByItsOwnFrequency) {
  // A peak must be greater than the bin before it, so nine equal magnitudes have none. The
  // analysis phase of 0.3 then plays no part in the result.
  Bins b = bins_of(std::vector<float>(9, 1.0F), std::vector<float>(9, 0.3F),
                   {0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 3.0F}, std::vector<float>(9, 3.0F));
  b.carry_on(2.0F);
  EXPECT_TRUE(b.peaks.empty());
  for (std::size_t k = 0; k < 9; ++k) {
    float want = 3.0F + b.frequency[k] * 2.0F;
    want -= kTwoPi * std::round(want / kTwoPi);
    EXPECT_NEAR(b.carried[k], want, 1e-6F) << k;
  }
  EXPECT_NEAR(b.carried[8], 9.0F - kTwoPi, 1e-5F);  // wrapped into -pi .. pi
}

// Input magnitudes with the peaks and the bin ownership expected from them; owner has one entry
// per bin, and each entry is one of the peaks.
struct RegionCase {
  const char* name;
  std::vector<float> magnitude;
  std::vector<std::size_t> peaks;
  std::vector<std::size_t> owner;  // the peak whose turn every bin follows
};

class BinsRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(BinsRegionTest, BinsFollowTheirPeak) {
  const RegionCase& c = GetParam();
  const std::size_t n = c.magnitude.size();
  std::vector<float> phase(n), frequency(n), carried(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The values differ from bin to bin so that a wrong owner shows: a bin's expected phase is its
    // own plus 0.65 - 0.15 p for peak p, so each bin of error in p shifts it by 0.15.
    phase[k] = 0.1F * static_cast<float>(k) - 0.5F;
    frequency[k] = 0.05F * static_cast<float>(k + 1);
    carried[k] = -0.2F * static_cast<float>(k);
  }
  Bins b = bins_of(c.magnitude, phase, frequency, carried);
  const float step = 3.0F;
  b.carry_on(step);
  EXPECT_EQ(b.peaks, c.peaks);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t p = c.owner[k];
    float turned = carried[p] + frequency[p] * step;
    turned -= kTwoPi * std::round(turned / kTwoPi);
    // Only the peak advances by its frequency; the others keep their phase distance to it, which
    // preserves the shape of the partial. In one_peak, peak 2 turns to -0.4 + 0.15 * 3 = 0.05, and
    // bin 0 lies 0.2 below it, at -0.15.
    EXPECT_NEAR(b.carried[k], phase[k] + turned - phase[p], 1e-5F) << k;
  }
}

// The trailing lambda turns the name field into the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinsRegionTest,
    ::testing::Values(
        RegionCase{"one_peak", {0.1F, 0.5F, 2.0F, 0.5F, 0.1F}, {2}, {2, 2, 2, 2, 2}},
        // Peaks 2 and 6 split at (2 + 6) / 2 = 4: bins 0..4 follow 2, 5..8 follow 6.
        RegionCase{"two_peaks", {0.1F, 1.0F, 3.0F, 1.0F, 0.5F, 1.0F, 4.0F, 1.0F, 0.1F}, {2, 6}, {2, 2, 2, 2, 2, 6, 6, 6, 6}},
        // A plateau: the first of two equal bins is a peak (greater than the one
        // before, not less than the one after), the second is not.
        RegionCase{"plateau", {0.1F, 2.0F, 2.0F, 0.1F, 0.1F}, {1}, {1, 1, 1, 1, 1}},
        // Bins 0 and N/2 never count as peaks.
        RegionCase{"edges_are_not_peaks", {5.0F, 1.0F, 2.0F, 1.0F, 5.0F}, {2}, {2, 2, 2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- vocoding one signal ---

TEST(VocodeTest, ShortSignalsGiveSilence) {
  // Input and output must each hold at least two frames, 2N = 2048 samples. One sample less on
  // either side gives zeros of the requested length.
  Spectral s(kRate);
  const auto in = tone(4'000, 440.0, kRate);
  EXPECT_EQ(s.vocode(std::span(in).first(2'047), 6'000), std::vector<float>(6'000, 0.0F));
  EXPECT_EQ(s.vocode(in, 2'047), std::vector<float>(2'047, 0.0F));
  EXPECT_EQ(s.vocode(in, 2'048).size(), 2'048U);
}

TEST(VocodeTest, StartsAsTheInputUntilTheSecondFrame) {
  Spectral s(kRate);
  const auto in = tone(6'000, 440.0, kRate);
  const auto out = s.vocode(in, 9'000);
  ASSERT_EQ(out.size(), 9'000U);
  // F = ceil((9000 - 1024) / 128) = 63; frame 1 starts at round(7976 / 63) = 127.
  for (std::size_t n = 0; n < 127; ++n) ASSERT_EQ(out[n], in[n]) << n;
}

TEST(VocodeTest, EqualLengthsGiveTheInputBack) {
  Spectral s(kRate);
  const auto in = tone(8'000, 523.25, kRate);
  const auto out = s.vocode(in, in.size());
  // The comparison leaves out 1024 samples at the start and 1000 at the end, where fewer frames
  // overlap.
  for (std::size_t n = 1'024; n < 7'000; ++n) ASSERT_NEAR(out[n], in[n], 0.01F) << n;
}

struct VocodePitchCase {
  double hz;
  std::size_t out_len;  // of 8000 input samples
};

class VocodePitchTest : public ::testing::TestWithParam<VocodePitchCase> {};

TEST_P(VocodePitchTest, KeepsThePitchAndTheLevel) {
  Spectral s(kRate);
  const auto in = tone(8'000, GetParam().hz, kRate);
  const std::size_t out_len = GetParam().out_len;
  const auto out = s.vocode(in, out_len);
  ASSERT_EQ(out.size(), out_len);
  // One frame is skipped at each end, so the shortest output, 4800 samples, is still measured over
  // 1024 .. 3776.
  const double hz = measured_hz(out, 1'024, out_len - 1'024, kRate);
  // The deviation is in cents, so the limit is equally strict at each pitch; 5 cents at 440 Hz are
  // about 1.3 Hz.
  EXPECT_NEAR(1200.0 * std::log2(hz / GetParam().hz), 0.0, 5.0) << hz;
  float peak = 0.0F;
  for (std::size_t n = 1'024; n < out_len - 1'024; ++n) peak = std::max(peak, std::abs(out[n]));
  EXPECT_NEAR(peak, 0.5F, 0.05F);
}

// The lengths give ratios of 1.5, 0.6, 2.0 and 1.408. Bins are 7.8125 Hz apart, so 300 Hz falls at
// bin 38.4 and 1000 Hz exactly on bin 128.
INSTANTIATE_TEST_SUITE_P(Cases, VocodePitchTest,
                         ::testing::Values(VocodePitchCase{440.0, 12'000}, VocodePitchCase{440.0, 4'800},
                                           // 300 Hz lies between two bins at N = 1024, 8 kHz
                                           VocodePitchCase{300.0, 16'000},
                                           // out_len - N a multiple of the hop: every step is N / 8
                                           VocodePitchCase{1'000.0, 1'024 + 128 * 80}));

// --- writing a span ---

TEST(SpectralWriteTest, StereoOfEqualChannelsStaysEqualAndEndsOnTheSource) {
  Spectral s(kRate);
  const auto ch = tone(10'000, 440.0, kRate);
  const std::vector<std::vector<float>> channels{ch, ch};
  // The filler value 7 makes a write outside the target span 2000 .. 11999 visible.
  std::vector<std::vector<float>> out(2, std::vector<float>(16'000, 7.0F));
  const Knot a{1'000, 2'000}, b{7'000, 12'000};
  s.write(channels, a, b, out);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[0][1'999], 7.0F);  // outside the span: untouched
  EXPECT_EQ(out[0][12'000], 7.0F);
  // Both ends must match the source exactly, so that a neighbouring span can join without a step.
  EXPECT_EQ(out[0][2'000], ch[1'000]);   // the start is the source itself
  EXPECT_EQ(out[0][11'999], ch[6'999]);  // the last sample is the one before knot b
}

TEST(SpectralWriteTest, OtherChannelCountsAreVocodedOneByOne) {
  Spectral s(kRate);
  const std::vector<std::vector<float>> three{tone(10'000, 440.0, kRate), std::vector<float>(10'000, 0.0F),
                                              tone(10'000, 660.0, kRate)};
  std::vector<std::vector<float>> out(3, std::vector<float>(15'000, 0.0F));
  s.write(three, {0, 0}, {10'000, 15'000}, out);
  // The silent channel sits between two tones and must stay exactly zero, so nothing may leak
  // across channels.
  for (const float v : out[1]) ASSERT_EQ(v, 0.0F);
  EXPECT_NEAR(measured_hz(out[0], 2'000, 13'000, kRate), 440.0, 1.5);
  EXPECT_NEAR(measured_hz(out[2], 2'000, 13'000, kRate), 660.0, 2.0);

  // Channel 0 written alone by a fresh Spectral must match bit for bit, which shows that the other
  // two channels have no influence on it.
  Spectral mono(kRate);
  std::vector<std::vector<float>> one(1, std::vector<float>(15'000, 0.0F));
  mono.write(std::span(three).first(1), {0, 0}, {10'000, 15'000}, one);
  EXPECT_EQ(one[0], out[0]);
}

TEST(SpectralWriteTest, OutputShorterThanTheSpanIsFilledToItsEnd) {
  Spectral s(kRate);
  const std::vector<std::vector<float>> channels{tone(10'000, 440.0, kRate)};
  // Knot b lies at 12000, past the 9000 samples available: the write has to stop at the end of the
  // buffer without resizing it, yet still reach the last sample.
  std::vector<std::vector<float>> out(1, std::vector<float>(9'000, 0.0F));
  s.write(channels, {0, 0}, {10'000, 12'000}, out);
  EXPECT_EQ(out[0].size(), 9'000U);
  EXPECT_NE(out[0][8'999], 0.0F);
}

// --- through the time warp ---

TEST(PolyphonicWarpTest, LongSegmentsKeepThePitchOfAChord) {
  // A chord of three tones stretched by 1.6: the strongest partial of each
  // stays where it was (measured by a plain DFT at the three frequencies and
  // their neighbours 20 cents away).
  const std::size_t n = 16'000;
  std::vector<float> chord(n, 0.0F);
  const double notes[] = {261.63, 329.63, 392.0};
  for (const double hz : notes) {
    const auto t = tone(n, hz, kRate);
    for (std::size_t i = 0; i < n; ++i) chord[i] += t[i] / 3.0F;
  }
  const auto out = time_warp_with(std::vector<std::vector<float>>{chord}, {}, 25'600, {}, kRate, true);
  ASSERT_EQ(out[0].size(), 25'600U);
  // Squared DFT magnitude at one frequency. The 16000 samples last 2 s and resolve about 0.5 Hz,
  // while 20 cents at the lowest note are about 3 Hz, so the neighbours are clearly separated. The
  // ends of the output are left out.
  const auto power = [&](double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 4'000; i < 20'000; ++i) {
      const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
      re += out[0][i] * std::cos(w);
      im += out[0][i] * std::sin(w);
    }
    return re * re + im * im;
  };
  for (const double hz : notes) {
    const double at = power(hz);
    // Four times the power is twice the amplitude, so a partial that drifted towards a neighbour
    // would fail.
    EXPECT_GT(at, 4.0 * power(hz * std::exp2(20.0 / 1200.0))) << hz;
    EXPECT_GT(at, 4.0 * power(hz * std::exp2(-20.0 / 1200.0))) << hz;
  }
}

TEST(PolyphonicWarpTest, ShortSegmentsStayWithOverlapAdd) {
  // min(Ls, Lt) below 2N = 2048 at 8 kHz: the polyphonic switch changes nothing.
  const std::vector<std::vector<float>> in{tone(2'000, 440.0, kRate)};
  EXPECT_EQ(time_warp_with(in, {}, 3'000, {}, kRate, true), time_warp_with(in, {}, 3'000, {}, kRate, false));
}

TEST(PolyphonicWarpTest, LongSegmentsGoThroughTheVocoder) {
  // Here min(6000, 9000) is well above 2048, so the switch must change the output. Only the
  // difference is checked, not its quality.
  const std::vector<std::vector<float>> in{tone(6'000, 440.0, kRate)};
  EXPECT_NE(time_warp_with(in, {}, 9'000, {}, kRate, true), time_warp_with(in, {}, 9'000, {}, kRate, false));
}

}  // namespace vocoder_test
