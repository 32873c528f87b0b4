// The loudness meter's set-up, gates, readings and true peak on signals whose
// results are known in advance.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "loudness_oracle.h"

namespace davud_dsp_test::loudness_cases_test {
namespace loudness_cases_test_detail {

using davud_dsp::meter::LoudnessMeter;
using namespace davud_dsp_test::loudness_oracle;

constexpr float kFloor = LoudnessMeter::kFloor;

// `channels` channels, only `active` carrying a sine of amplitude `amplitude`.
Planar sine_in(std::size_t channels, std::size_t active, double rate, double seconds, double freq, double amplitude,
               double phase = 0.0) {
  // Rounded, not truncated, because callers may pass a frame count divided by the rate: 19199 /
  // 48000 * 48000 can come out just below 19199, and the lost frame would matter to tests that sit
  // on a step's edge.
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  Planar out(channels, std::vector<float>(frames, 0.0F));
  for (std::size_t i = 0; i < frames; ++i) {
    // The phase is computed afresh from the frame index in double precision, so no error builds up
    // over long signals. Only the stored sample is rounded to float.
    out[active][i] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate + phase));
  }
  return out;
}

// The length is taken from channel 0, so the audio needs at least one channel.
void feed_all(LoudnessMeter& meter, const Planar& audio) { feed(meter, audio, 0, audio[0].size()); }

// The number of gating blocks that passed the absolute gate, over all bins. The 64-bit start value
// sets the type of the sum; a plain 0 would add up in int.
std::uint64_t gated_blocks(const LoudnessMeter& meter) {
  return std::accumulate(meter.gate_counts.begin(), meter.gate_counts.end(), std::uint64_t{0});
}

// Rates below 1000 Hz, negative or not finite fall back to 48000, while one that is too high is
// capped at 1536000. Channel counts are held to 1 to 64. A step is a tenth of a second in whole
// frames: 22050.5 Hz gives 2205.
TEST(LoudnessMeterSetup, WorkingRateStepAndChannelCount) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rate;
    std::size_t channels;
    float working_rate;
    std::uint32_t step;
    std::size_t working_channels;
  } cases[] = {
      {44100.0F, 2, 44100.0F, 4410, 2},     {48000.0F, 1, 48000.0F, 4800, 1},
      {96000.0F, 6, 96000.0F, 9600, 6},     {1000.0F, 64, 1000.0F, 100, 64},
      {999.0F, 65, 48000.0F, 4800, 64},     {nan, 0, 48000.0F, 4800, 1},
      {inf, 3, 48000.0F, 4800, 3},          {-44100.0F, 2, 48000.0F, 4800, 2},
      {2000000.0F, 2, 1536000.0F, 153600, 2}, {22050.5F, 2, 22050.5F, 2205, 2},
  };
  for (const Case& c : cases) {
    const LoudnessMeter meter(c.rate, c.channels);
    EXPECT_EQ(meter.sample_rate, c.working_rate) << c.rate;
    EXPECT_EQ(meter.step, c.step) << c.rate;
    EXPECT_EQ(meter.channels(), c.working_channels) << c.channels;
    EXPECT_EQ(meter.filters.size(), c.working_channels);
    EXPECT_EQ(meter.peak_history.size(), c.working_channels);
    EXPECT_EQ(meter.gate_counts.size(), LoudnessMeter::kBins);
    EXPECT_EQ(meter.short_term_counts.size(), LoudnessMeter::kBins);
  }
}

// With six channels the fourth is left out of the loudness and the last two weigh 1.41. Five or
// eight channels get no such treatment, since their count is not the one that selects these
// weights.
TEST(LoudnessMeterSetup, ChannelWeightsOnlyForSixChannels) {
  struct Case {
    std::size_t channels;
    std::vector<float> weights;
  } cases[] = {
      {1, {1}},
      {2, {1, 1}},
      {5, {1, 1, 1, 1, 1}},
      {6, {1, 1, 1, 0, 1.41F, 1.41F}},
      {8, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(LoudnessMeter(48000.0F, c.channels).weights, c.weights) << c.channels;
}

TEST(LoudnessMeterSetup, KWeightingAt48kHzIsTheStandardsFilter) {
  const LoudnessMeter meter(48000.0F, 2);
  // Channel 1 is read, not channel 0, so the set-up has to reach past the first channel.
  const auto& shelf = meter.filters[1].shelf;
  const auto& high_pass = meter.filters[1].high_pass;
  const double published[] = {1.53512486, -2.69169619, 1.19839281, -1.69065929, 0.73248077,
                              1.0,        -2.0,        1.0,        -1.99004745, 0.99007225};
  const float got[] = {shelf.b0,     shelf.b1,     shelf.b2,     shelf.a1,     shelf.a2,
                       high_pass.b0, high_pass.b1, high_pass.b2, high_pass.a1, high_pass.a2};
  // The tolerance leaves room for storing the coefficients as floats: near 2.69 neighbouring
  // floats lie about 2.4e-7 apart, so rounding alone can cost 1.2e-7.
  for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_NEAR(got[i], published[i], 2e-7) << i;
}

TEST(LoudnessMeterSetup, EveryInterpolationPhasePassesDcAtUnity) {
  const LoudnessMeter meter(44100.0F, 1);
  for (std::size_t p = 0; p < 4; ++p) {
    double sum = 0.0;
    // Phase p uses every fourth tap from p on. Its taps have to sum to 1, or a constant signal
    // would read higher or lower between samples than on them.
    for (std::size_t i = p; i < LoudnessMeter::kPeakTaps; i += 4) sum += meter.peak_taps[i];
    EXPECT_NEAR(sum, 1.0, 1e-6) << p;
  }
  // The taps mirror about the middle, so the interpolator delays all frequencies alike and does
  // not distort the waveform whose peak it looks for.
  for (std::size_t i = 0; i < LoudnessMeter::kPeakTaps; ++i) {
    EXPECT_NEAR(meter.peak_taps[i], meter.peak_taps[LoudnessMeter::kPeakTaps - 1 - i], 1e-7) << i;
  }
}

// A full-scale sine has a mean square of 0.5, or -3.01 dB. Near 1 kHz the K-weighting adds about
// 0.691 dB, which the -0.691 in the loudness formula takes away again. The silent channel adds no
// power, and the tone is steady, so all three readings agree after one second.
TEST(LoudnessMeterReadings, FullScale997HzInOneOfTwoChannelsReadsMinus3Point01) {
  LoudnessMeter meter(48000.0F, 2);
  feed_all(meter, sine_in(2, 0, 48000.0, 1.0, 997.0, 1.0));
  EXPECT_NEAR(meter.momentary_lufs(), -3.01, 0.01);
  EXPECT_NEAR(meter.short_term_lufs(), -3.01, 0.01);
  EXPECT_NEAR(meter.integrated_lufs(), -3.01, 0.01);
}

// Loudness needs four complete steps, 4 * 4800 = 19200 frames. With 19199 the fourth is still open
// and the readings stay at the floor. The true peak does not wait for a step and is already there
// after three.
TEST(LoudnessMeterReadings, FloorsBeforeFourStepsAndOnSilence) {
  struct Case {
    const char* name;
    double amplitude;
    std::size_t frames;
    float momentary, integrated, range, true_peak;  // NaN: a real reading
  };
  const float real = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"three steps of a tone", 0.5, 3 * 4800, kFloor, kFloor, 0.0F, real},
      {"one frame short of four steps", 0.5, 4 * 4800 - 1, kFloor, kFloor, 0.0F, real},
      {"four steps of a tone", 0.5, 4 * 4800, real, real, 0.0F, real},
      {"five seconds of silence", 0.0, 5 * 48000, kFloor, kFloor, 0.0F, 0.0F},
  };
  for (const Case& c : cases) {
    LoudnessMeter meter(48000.0F, 2);
    const Planar audio = sine_in(2, 1, 48000.0, double(c.frames) / 48000.0, 1000.0, c.amplitude);
    feed_all(meter, audio);
    auto check = [&](float got, float want, const char* what) {
      if (std::isnan(want)) {
        // Enough to tell a reading from the floor: a sine of amplitude 0.5 in one channel lies
        // near -9 LUFS.
        EXPECT_GT(got, -20.0F) << c.name << ": " << what;
      } else {
        EXPECT_EQ(got, want) << c.name << ": " << what;
      }
    };
    check(meter.momentary_lufs(), c.momentary, "momentary");
    // Takes the momentary expectation on purpose: the short-term reading also starts at the fourth
    // step, working with what it has before its full window is filled.
    check(meter.short_term_lufs(), c.momentary, "short-term");
    check(meter.integrated_lufs(), c.integrated, "integrated");
    EXPECT_EQ(meter.loudness_range(), c.range) << c.name;
    if (std::isnan(c.true_peak)) {
      EXPECT_NEAR(meter.true_peak, 0.5F, 0.01F) << c.name;
    } else {
      EXPECT_EQ(meter.true_peak, c.true_peak) << c.name;
    }
  }
}

TEST(LoudnessMeterReadings, SixChannelWeightsAndEightChannelsEqual) {
  // The same tone in one channel at a time, against a mono meter.
  LoudnessMeter mono(48000.0F, 1);
  feed_all(mono, sine_in(1, 0, 48000.0, 1.0, 1000.0, 0.25));
  const float reference = mono.momentary_lufs();
  // A weight multiplies power, so 1.41 raises the reading by 10 log10(1.41), about 1.49 LU.
  const double surround = 10.0 * std::log10(1.41);
  struct Case {
    std::size_t channels, active;
    double offset;  // LU from the mono reading; NaN: not measured
  } cases[] = {
      {6, 0, 0.0},      {6, 1, 0.0}, {6, 2, 0.0}, {6, 3, std::numeric_limits<double>::quiet_NaN()},
      {6, 4, surround}, {6, 5, surround},
      {8, 3, 0.0},      {8, 5, 0.0}, {8, 7, 0.0}, {5, 4, 0.0}, {2, 1, 0.0},
  };
  for (const Case& c : cases) {
    LoudnessMeter meter(48000.0F, c.channels);
    feed_all(meter, sine_in(c.channels, c.active, 48000.0, 1.0, 1000.0, 0.25));
    // Channel 3 of six has weight 0, so its tone leaves the loudness at the floor but still shows
    // in the true peak.
    if (std::isnan(c.offset)) {
      EXPECT_EQ(meter.momentary_lufs(), kFloor) << c.channels << " channels, channel " << c.active;
      EXPECT_NEAR(meter.true_peak, 0.25F, 0.003F) << "the peak of an unmeasured channel still counts";
    } else {
      EXPECT_NEAR(meter.momentary_lufs(), reference + c.offset, 1e-4)
          << c.channels << " channels, channel " << c.active;
    }
  }
}

TEST(LoudnessMeterGates, LouderThanPlus20LufsGoesToAWiderBin) {
  // Amplitude 20 (+26 dBFS) in both channels: about +26 LUFS.
  Planar audio = sine_in(2, 0, 48000.0, 1.0, 1000.0, 20.0);
  audio[1] = audio[0];
  LoudnessMeter meter(48000.0F, 2);
  feed_all(meter, audio);
  // The first three steps complete no gating block, so the 10 steps of this second give 7 blocks.
  const std::uint64_t blocks = meter.blocks - 3;
  const auto& counts = meter.gate_counts;
  // The first bin in use. The two checks on counts that follow show it is also the only one, as it
  // holds all the blocks.
  const auto bin = static_cast<std::size_t>(std::find_if(counts.begin(), counts.end(), [](auto n) { return n > 0; }) -
                                            counts.begin());
  EXPECT_EQ(bin, LoudnessMeter::kFineBins + 6);
  EXPECT_EQ(counts[bin], blocks);
  EXPECT_EQ(gated_blocks(meter), blocks);
  // The bin keeps the exact power: the reading is the true loudness, not +20.
  EXPECT_NEAR(meter.integrated_lufs(), meter.momentary_lufs(), 0.01);
  EXPECT_GT(meter.integrated_lufs(), 25.0F);
}

TEST(LoudnessMeterGates, ExactlyMinus70LufsDoesNotPassTheAbsoluteGate) {
  // A steady tone measured once, then scaled so that its gating blocks read
  // -70 LUFS once rounded to single precision.
  const Planar probe = sine_in(1, 0, 48000.0, 2.0, 1000.0, 1e-3);
  LoudnessMeter first(48000.0F, 1);
  feed_all(first, probe);
  // Two seconds are 20 steps, so slots 16 to 19 of the ring hold the powers of the last four, long
  // after the filters' onset. Their mean is the power of the last gating block.
  const double measured = (first.ring[19] + first.ring[18] + first.ring[17] + first.ring[16]) / 4.0;
  // The loudness formula -0.691 + 10 log10(power) solved for power at -70 LUFS: about 1.17e-7.
  const double target = std::pow(10.0, (-70.0 + 0.691) / 10.0);
  // Power grows with the square of the amplitude, hence the root.
  const double rough = std::sqrt(target / measured);
  // The reading after two seconds at a given amplitude, from a new meter each time so that no
  // filter state or count carries over.
  auto momentary_at = [](double amplitude) {
    LoudnessMeter meter(48000.0F, 1);
    feed_all(meter, sine_in(1, 0, 48000.0, 2.0, 1000.0, amplitude));
    return meter.momentary_lufs();
  };
  // The amplitudes that read exactly -70.0F span a few parts in 10^7; take their middle.
  std::vector<double> exact;
  // Floats near 70 lie about 7.6e-6 apart, which is some 9e-7 of the amplitude. Steps of 1e-7 over
  // a range of 6e-6 either side therefore meet the value several times.
  for (int k = -60; k <= 60; ++k) {
    const double amplitude = 1e-3 * rough * (1.0 + 1e-7 * k);
    if (momentary_at(amplitude) == -70.0F) exact.push_back(amplitude);
  }
  ASSERT_FALSE(exact.empty());
  // The middle of the matches keeps the most distance from both edges, where rounding could tip a
  // block to the next float.
  const double scale = exact[exact.size() / 2];
  struct Case {
    double nudge;
    bool passes;
  } cases[] = {{1.0, false}, {1.0001, true}, {0.9999, false}};
  // A nudge of 1.0001 is only about 0.0009 dB, yet far wider than the span that reads exactly -70.
  // Twenty steps give 17 gating blocks; leaving out the first, either at least 16 pass or at most
  // one does.
  for (const Case& c : cases) {
    LoudnessMeter meter(48000.0F, 1);
    feed_all(meter, sine_in(1, 0, 48000.0, 2.0, 1000.0, scale * c.nudge));
    // Only the first gating block holds the filters' onset and may differ.
    if (c.passes) {
      EXPECT_GE(gated_blocks(meter), 16U) << c.nudge;
      EXPECT_NE(meter.integrated_lufs(), kFloor) << c.nudge;
    } else {
      EXPECT_LE(gated_blocks(meter), 1U) << c.nudge;
    }
  }
}

// Each half is 40 steps, longer than the 30 of a full short-term value, so some short-term values
// see the loud tone alone and some the quiet one alone. That is what lets the range show the whole
// distance between them.
TEST(LoudnessMeterGates, RelativeGateDropsQuietPassages) {
  // 4 s at about -20 LUFS, 4 s at about -40 LUFS: the quiet part lies more
  // than 10 LU under the mean, so integrated reads the loud part alone.
  Planar audio = sine_in(1, 0, 48000.0, 4.0, 1000.0, 0.1);
  const Planar quiet = sine_in(1, 0, 48000.0, 4.0, 1000.0, 0.01);
  audio[0].insert(audio[0].end(), quiet[0].begin(), quiet[0].end());
  LoudnessMeter loud_only(48000.0F, 1);
  // Feeds just the first four seconds of the same buffer, so the reference hears exactly the loud
  // samples the other meter does.
  feed(loud_only, audio, 0, 4 * 48000);
  LoudnessMeter both(48000.0F, 1);
  feed_all(both, audio);
  // The three gating blocks across the change hold 3/4, 2/4 and 1/4 of loud
  // power (the quiet steps add a hundredth of theirs) and pass; the rest of
  // the quiet part does not.
  const double kept = (37.0 + 0.75 + 0.5 + 0.25 + 0.01 * (0.25 + 0.5 + 0.75)) / 40.0;
  EXPECT_NEAR(both.integrated_lufs(), loud_only.integrated_lufs() + 10.0 * std::log10(kept), 0.01);
  // The range sees both levels: 20 LU apart.
  EXPECT_NEAR(both.loudness_range(), 20.0, 0.1);
  // 80 steps: a gating block at each from the fourth, a short-term value at
  // each from the thirtieth, all above the absolute gate.
  EXPECT_EQ(both.blocks, 80U);
  EXPECT_EQ(gated_blocks(both), 77U);
  EXPECT_EQ(std::accumulate(both.short_term_counts.begin(), both.short_term_counts.end(), std::uint64_t{0}), 51U);
}

TEST(LoudnessMeterReadings, ResetStartsOverWithFiltersAtRest) {
  LoudnessMeter meter(48000.0F, 3);
  const Planar audio = sine_in(3, 2, 48000.0, 4.0, 1000.0, 0.5);
  feed_all(meter, audio);
  // Makes sure there was something to clear; otherwise the floors after the reset would prove
  // nothing.
  ASSERT_NE(meter.integrated_lufs(), kFloor);
  ASSERT_GT(meter.loudness_range(), -1.0F);
  meter.reset();
  EXPECT_EQ(meter.momentary_lufs(), kFloor);
  EXPECT_EQ(meter.short_term_lufs(), kFloor);
  EXPECT_EQ(meter.integrated_lufs(), kFloor);
  EXPECT_EQ(meter.loudness_range(), 0.0F);
  EXPECT_EQ(meter.true_peak, 0.0F);
  EXPECT_EQ(meter.blocks, 0U);
  EXPECT_EQ(meter.step_fill, 0U);
  EXPECT_EQ(meter.ring_filled, 0U);
  EXPECT_EQ(gated_blocks(meter), 0U);
  // Filter memory has to be exactly zero, or the tail of the old signal would leak into the first
  // steps of the next measurement.
  for (const auto& f : meter.filters) {
    EXPECT_EQ(f.shelf.z1, 0.0F);
    EXPECT_EQ(f.shelf.z2, 0.0F);
    EXPECT_EQ(f.high_pass.z1, 0.0F);
    EXPECT_EQ(f.high_pass.z2, 0.0F);
  }
  // What was set up stays.
  const LoudnessMeter fresh(48000.0F, 3);
  EXPECT_EQ(meter.sample_rate, fresh.sample_rate);
  EXPECT_EQ(meter.weights, fresh.weights);
  EXPECT_EQ(meter.peak_taps, fresh.peak_taps);
  EXPECT_EQ(meter.filters[0].shelf.b0, fresh.filters[0].shelf.b0);
}

TEST(LoudnessMeterReadings, OnlyFramesPresentInEveryUsedBufferAreMeasured) {
  struct Case {
    std::size_t lengths[2];
    std::size_t frames;
    std::size_t measured;
  } cases[] = {{{1000, 600}, 1000, 600}, {{1000, 1000}, 700, 700}, {{0, 800}, 800, 0}, {{900, 950}, 5000, 900}};
  for (const Case& c : cases) {
    // A three-channel meter fed two buffers: the third channel is left alone.
    LoudnessMeter meter(48000.0F, 3);
    const std::vector<float> a(c.lengths[0], 0.25F);
    const std::vector<float> b(c.lengths[1], -0.5F);
    const std::span<const float> spans[] = {a, b};
    meter.process(spans, c.frames);
    // Every case stays below the 4800 frames of a step, so no step completes and step_fill is the
    // measured count itself.
    EXPECT_EQ(meter.step_fill, c.measured) << c.lengths[0] << "/" << c.lengths[1];
    // The channel without a buffer must not advance: neither its place in the peak history nor its
    // filter may move.
    EXPECT_EQ(meter.peak_pos[2], 0U);
    EXPECT_EQ(meter.filters[2].shelf.z1, 0.0F);
    EXPECT_EQ(meter.true_peak > 0.0F, c.measured > 0);
  }
}

TEST(LoudnessMeterReadings, NonFiniteSamplesCountAsSilence) {
  const float inf = std::numeric_limits<float>::infinity();
  Planar audio = sine_in(1, 0, 48000.0, 1.0, 1000.0, 0.5);
  LoudnessMeter clean(48000.0F, 1);
  feed_all(clean, audio);
  // An infinity or NaN let into a recursive filter would stay in its memory and spoil every later
  // step, so one bad sample could ruin the whole reading.
  audio[0][100] = inf;
  audio[0][2000] = -inf;
  audio[0][30000] = std::numeric_limits<float>::quiet_NaN();
  LoudnessMeter dirty(48000.0F, 1);
  feed_all(dirty, audio);
  EXPECT_TRUE(std::isfinite(dirty.momentary_lufs()));
  // Three samples set to zero out of 48000 hardly change the power, so the loudness has to stay
  // within 0.01 LU.
  EXPECT_NEAR(dirty.integrated_lufs(), clean.integrated_lufs(), 0.01);
  // A sample cut to zero inside the sine rings the interpolator a little.
  EXPECT_GE(dirty.true_peak, clean.true_peak);
  EXPECT_LT(dirty.true_peak, 0.6F);
}

TEST(LoudnessMeterTruePeak, InterSamplePeaksOfTheInterpolator) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    float true_peak, sample_peak;
  };
  // The samples of a full-scale sine at a quarter of the rate, taken 45 degrees off its crests.
  // They reach only 0.707 while the wave between them reaches 1; the interpolator finds 0.991 of
  // it.
  const float r = static_cast<float>(std::sqrt(0.5));
  std::vector<float> quarter;  // fs/4 at 45 degrees: +r +r -r -r ...
  for (int i = 0; i < 400; ++i) quarter.push_back((i / 2) % 2 == 0 ? r : -r);
  // Silence on both sides gives the interpolator room to ring. Between +1 and -1 the curve
  // overshoots, to 1.066.
  std::vector<float> pair(64, 0.0F);
  pair[30] = 1.0F;
  pair[31] = -1.0F;
  const Case cases[] = {
      {"quarter rate at 45 degrees", quarter, 0.991F, r},
      {"isolated +1 -1 pair", pair, 1.066F, 1.0F},
      {"a lone sample", {0.0F, 0.0F, -0.8F, 0.0F, 0.0F}, 0.8F, 0.8F},
  };
  for (const Case& c : cases) {
    LoudnessMeter meter(48000.0F, 1);
    feed(meter, Planar{c.samples}, 0, c.samples.size());
    EXPECT_NEAR(meter.true_peak, c.true_peak, 0.0015F) << c.name;
    // The true peak may not fall below the largest sample, even for the lone sample in a signal of
    // just five frames.
    EXPECT_GE(meter.true_peak, c.sample_peak) << c.name;
  }
}

// 20 log10 of the linear peak, kept finite at both ends: 1e-9 would be -180 dB and shows the
// floor, as zero and NaN do, while infinity shows the largest float.
TEST(LoudnessMeterTruePeak, DisplayedInDbtp) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float linear, dbtp;
  } cases[] = {
      {1.0F, 0.0F},           {0.5F, -6.0206F},  {2.0F, 6.0206F},
      {0.0F, kFloor},         {1e-9F, kFloor},   {std::numeric_limits<float>::quiet_NaN(), kFloor},
      {inf, std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) EXPECT_NEAR(davud_dsp::meter::true_peak_dbtp(c.linear), c.dbtp, 1e-4F) << c.linear;
}

}  // namespace loudness_cases_test_detail
}  // namespace davud_dsp_test::loudness_cases_test
