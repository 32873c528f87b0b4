// Offline rate conversion: the filter design, the polyphase layout, output
// lengths, edge behaviour and the quality of converted tones.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "davud/dsp/offline/resample.h"

namespace davud_dsp::offline::resample_test {
namespace resample_test_detail {

// Sample i is taken at time i / rate from phase zero, so the tone built at an output rate is
// exactly what a perfect conversion of the input tone would hold. The sum runs in double and only
// the result is narrowed to float.
std::vector<float> tone(std::size_t length, double frequency, double rate, double amplitude = 0.5) {
  std::vector<float> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return out;
}

// Error of `got` against the ideal tone in dB relative to the tone, over the
// samples at least `margin` away from either end.
double error_db(const std::vector<float>& got, double frequency, double rate, std::size_t margin, double amplitude = 0.5) {
  // The reference has a fixed phase, so a converted tone that is shifted in time counts as noise
  // here even when its level is right.
  const std::vector<float> ideal = tone(got.size(), frequency, rate, amplitude);
  double signal = 0.0;
  double noise = 0.0;
  // Adding the margin on the left avoids the unsigned wrap that got.size() - margin would give for
  // a short signal. If no sample remains, the quotient below is 0 / 0, and a NaN fails the
  // EXPECT_LT of the callers.
  for (std::size_t i = margin; i + margin < got.size(); ++i) {
    signal += static_cast<double>(ideal[i]) * ideal[i];
    const double e = static_cast<double>(got[i]) - ideal[i];
    noise += e * e;
  }
  // Both sums are energies, hence the factor 10: -80 dB means noise energy of 1e-8 of the tone, an
  // error amplitude of about one ten-thousandth.
  return 10.0 * std::log10(noise / signal);
}

struct FilterCase {
  double ratio;
  double cutoff;
  double half_width;
  std::size_t entries;
};

TEST(SincTableTest, DesignFollowsTheRatio) {
  const FilterCase cases[] = {
      {1.0, 0.97, 32.98969072164949, 16'893},
      {48'000.0 / 44'100.0, 0.97, 32.98969072164949, 16'893},
      {2.0, 0.97, 32.98969072164949, 16'893},
      {44'100.0 / 48'000.0, 0.863625, 32.0 / 0.863625, 18'974},
      {8'000.0 / 768'000.0, 0.01, 3'200.0, 512 * 3'200 + 2},  // 0.94 x ratio would fall below the floor
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.ratio);
    EXPECT_NEAR(filter_cutoff(c.ratio), c.cutoff, 1e-12);
    const SincTable filter = SincTable::for_ratio(c.ratio);
    EXPECT_NEAR(filter.half_width, c.half_width, 1e-9);
    EXPECT_EQ(filter.table.size(), c.entries);
  }
}

TEST(SincTableTest, EntriesAreTheKaiserWindowedSinc) {
  // An independent evaluation of I0 (the standard library's) judges the series.
  const double cutoff = 0.97;
  const SincTable filter = SincTable::make(cutoff);
  // Dividing by I0 at the full argument scales the window to 1 at the centre, so entry 0 equals
  // the cutoff itself.
  const double i0_beta = std::cyl_bessel_i(0.0, 9.0);
  // The indices cover the centre, its neighbour, whole and fractional distances, and 16,890, the
  // last entry within the half width (16,890 / 512 = 32.988 against 32.990). One further and the
  // square root below would get a negative argument.
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{256}, std::size_t{512}, std::size_t{777},
                              std::size_t{5'000}, std::size_t{16'000}, std::size_t{16'890}}) {
    SCOPED_TRACE(i);
    const double x = static_cast<double>(i) / 512.0;
    const double a = x / filter.half_width;
    const double u = std::numbers::pi * cutoff * x;
    // At the centre sin(u) / u is 0 / 0, so its limit of 1 is put in by hand.
    const double sinc = i == 0 ? 1.0 : std::sin(u) / u;
    const double expected = cutoff * sinc * std::cyl_bessel_i(0.0, 9.0 * std::sqrt(1.0 - a * a)) / i0_beta;
    EXPECT_NEAR(filter.table[i], expected, 1e-7);
  }
  EXPECT_EQ(filter.table[16'891], 0.0F);  // past the half width
  EXPECT_EQ(filter.table[16'892], 0.0F);
}

// The argument is a distance in input samples, and times 512 it becomes a table position. A
// distance of 10 + 3.5 / 512 lands at 5,123.5, half-way between entries 5,123 and 5,124.
TEST(SincTableTest, LookupInterpolatesBetweenEntries) {
  const SincTable filter = SincTable::make(0.97);
  const auto& t = filter.table;
  EXPECT_FLOAT_EQ(filter.lookup(0.0), 0.97F);
  EXPECT_FLOAT_EQ(filter.lookup(1.0), t[512]);
  EXPECT_NEAR(filter.lookup(0.25 / 512.0), t[0] + (t[1] - t[0]) * 0.25F, 1e-7);
  EXPECT_NEAR(filter.lookup(3.5 / 512.0 + 10.0), t[5'123] + (t[5'124] - t[5'123]) * 0.5F, 1e-7);
  // The last entry has no right neighbour to blend with, yet it must still come back exactly; one
  // step further is already zero.
  EXPECT_EQ(filter.lookup(static_cast<double>(t.size() - 1) / 512.0), t.back());
  EXPECT_EQ(filter.lookup(static_cast<double>(t.size()) / 512.0), 0.0F);
  // This distance is far too large for any integer index, so the range has to be settled before a
  // conversion to one.
  EXPECT_EQ(filter.lookup(1e300), 0.0F);
}

// When built is false the four layout fields are not compared.
struct PolyphaseCase {
  std::uint32_t from;
  std::uint32_t to;
  bool built;
  std::uint32_t up;
  std::uint32_t down;
  std::uint32_t taps;
  std::int64_t offset;
};

// Dividing both rates by their greatest common divisor gives up and down: 48,000 and 44,100 share
// 300, hence 160 and 147. With the half width rounded up to h, the offset is -h and there are 2 x
// (h + 1) taps: 32.99 gives h = 33, offset -33 and 68 taps.
TEST(PolyphaseTest, LayoutForRatePairs) {
  const PolyphaseCase cases[] = {
      {44'100, 48'000, true, 160, 147, 68, -33},
      {48'000, 44'100, true, 147, 160, 78, -38},
      {48'000, 96'000, true, 2, 1, 68, -33},
      {96'000, 48'000, true, 1, 2, 140, -69},  // cutoff 0.47: half width 68.09
      {44'100, 96'001, false, 0, 0, 0, 0},    // 96,001 phases: too many values, converts directly
      {0, 48'000, false, 0, 0, 0, 0},
  };
  for (const PolyphaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // A zero source rate would make the quotient infinite. Ratio 1 yields an ordinary filter, so
    // the refusal must come from design looking at the rates.
    const double ratio = c.from == 0 ? 1.0 : static_cast<double>(c.to) / c.from;
    const std::optional<Polyphase> poly = Polyphase::design(c.from, c.to, SincTable::for_ratio(ratio));
    ASSERT_EQ(poly.has_value(), c.built);
    if (!poly) continue;
    EXPECT_EQ(poly->up, c.up);
    EXPECT_EQ(poly->down, c.down);
    EXPECT_EQ(poly->taps, c.taps);
    EXPECT_EQ(poly->offset, c.offset);
    // One row of taps per phase: 160 phases of 68 taps make 10,880 entries.
    EXPECT_EQ(poly->table.size(), std::size_t{c.up} * c.taps);
  }
}

TEST(PolyphaseTest, DoublingReadsWholeAndHalfSampleDistances) {
  // Even outputs sit on an input sample (phase 0), odd ones half-way between
  // two (phase 1): an impulse shows both rows of taps.
  std::vector<std::vector<float>> impulse{std::vector<float>(200, 0.0F)};
  // Sample 100 is further from both ends than the filter reaches, so no tap looked at below is cut
  // off.
  impulse[0][100] = 1.0F;
  const std::vector<std::vector<float>> out = resample(impulse, 48'000, 96'000);
  const SincTable filter = SincTable::for_ratio(2.0);
  ASSERT_EQ(out[0].size(), 400u);
  for (int m = -5; m <= 5; ++m) {
    SCOPED_TRACE(m);
    // Output 200 + 2m lies at input position 100 + m, and 201 + 2m at 100.5 + m. For m = -1 these
    // are outputs 198 and 199, at distances 1 and 0.5. Negative and positive m together also show
    // that the response is symmetric.
    EXPECT_FLOAT_EQ(out[0][static_cast<std::size_t>(200 + 2 * m)], filter.lookup(std::abs(m)));
    EXPECT_FLOAT_EQ(out[0][static_cast<std::size_t>(201 + 2 * m)], filter.lookup(std::fabs(m + 0.5)));
  }
}

TEST(PolyphaseTest, MatchesTheDirectPath) {
  // The table and the per-sample lookup give the same filter response, so a
  // wrong phase or base index in the table path shows as a mismatch.
  const std::vector<float> input = tone(3'000, 3'000.0, 44'100.0);
  for (const auto& [from, to] : {std::pair{44'100u, 48'000u}, std::pair{48'000u, 44'100u}, std::pair{22'050u, 96'000u}}) {
    SCOPED_TRACE(testing::Message() << from << " -> " << to);
    const double ratio = static_cast<double>(to) / from;
    const SincTable filter = SincTable::for_ratio(ratio);
    const std::optional<Polyphase> poly = Polyphase::design(from, to, filter);
    ASSERT_TRUE(poly.has_value());
    // Both paths get the same filter and the same output length, which leaves the way they find
    // positions and taps as the only difference.
    const auto out_len = static_cast<std::size_t>(resampled_length(input.size(), from, to));
    const std::vector<float> fast = poly->run(input, out_len);
    const std::vector<float> direct = resample_channel(input, ratio, out_len, filter);
    ASSERT_EQ(fast.size(), direct.size());
    // The direct path works from a double ratio and the table path from whole-number phases, so
    // the values agree closely but need not be identical.
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_NEAR(fast[i], direct[i], 2e-6) << i;
  }
}

// The one-output loop, as the table path first ran it: each output is the
// sum, in tap order, of row x input over the samples the input holds.
std::vector<float> one_at_a_time(const Polyphase& poly, std::span<const float> input, std::size_t out_len) {
  std::vector<float> out(out_len, 0.0F);
  const auto length = static_cast<std::int64_t>(input.size());
  for (std::size_t i = 0; i < out_len; ++i) {
    // The position counts in steps of 1 / up input samples, so it stays a whole number and no
    // rounding builds up over a long signal. The 64-bit type keeps the product from wrapping.
    const std::uint64_t pos = static_cast<std::uint64_t>(i) * poly.down;
    // The quotient is the input sample at or before the output, the remainder picks the row. At
    // 44,100 to 48,000, output 5 has pos 735: sample 4, row 95, and with offset -33 the base is
    // -29.
    const std::int64_t base = static_cast<std::int64_t>(pos / poly.up) + poly.offset;
    const float* row = poly.table.data() + static_cast<std::size_t>(pos % poly.up) * poly.taps;
    float sum = 0.0F;
    // Taps that fall outside the input are skipped, which amounts to silence around it. With base
    // -29 the first tap used is 29. Base is signed because it is negative near the start, and an
    // empty range leaves the sum at zero.
    for (std::int64_t j = std::max<std::int64_t>(0, -base); j < std::min<std::int64_t>(poly.taps, length - base); ++j) {
      // Float addition depends on the order of the terms, so both the tap order and the float
      // accumulator are part of the expected result.
      sum += row[j] * input[static_cast<std::size_t>(base + j)];
    }
    out[i] = sum;
  }
  return out;
}

// run may compute its outputs in any arrangement as long as each one rounds exactly like the plain
// loop above.
TEST(PolyphaseTest, EveryOutputIsTheOneOutputLoopsFloatToTheBit) {
  // A fixed seed makes a failing index come up again on the next run.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> sample(-1.0F, 1.0F);
  for (const auto& [from, to] : {std::pair{44'100u, 48'000u}, std::pair{48'000u, 44'100u}, std::pair{48'000u, 96'000u},
                                 std::pair{96'000u, 48'000u}, std::pair{22'050u, 96'000u}, std::pair{8'000u, 11'025u}}) {
    // No input gives no output. With 5 samples each window hangs over both ends at once, while
    // 20,011 samples give mostly whole windows with cut ones at the edges.
    for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{100}, std::size_t{20'011}}) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to << ", " << length << " samples");
      std::vector<float> input(length);
      for (float& x : input) x = sample(random);
      // Runs of silence, where products of either sign meet.
      for (std::size_t k = length / 3; k < length / 2; ++k) input[k] = 0.0F;
      const std::optional<Polyphase> poly =
          Polyphase::design(from, to, SincTable::for_ratio(static_cast<double>(to) / from));
      ASSERT_TRUE(poly.has_value());
      const auto out_len = static_cast<std::size_t>(resampled_length(length, from, to));
      const std::vector<float> got = poly->run(input, out_len);
      const std::vector<float> want = one_at_a_time(*poly, input, out_len);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        // Comparing bits tells -0.0 from 0.0, which == treats as equal. In the silent stretch a
        // negative tap times zero is -0.0, and a sum that started from the first product instead
        // of 0.0F could end up with the other sign.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << i;
      }
    }
  }
}

struct LengthCase {
  std::uint32_t from;
  std::uint32_t to;
  std::uint64_t in;
  std::uint64_t out;
};

// The length is in x to / from, rounded to the nearest whole sample: 1,000 x 48,000 / 44,100 =
// 1,088.4 gives 1,088. A zero rate on either side leaves the length as it is.
TEST(ResampleTest, OutputLengths) {
  const LengthCase cases[] = {
      {44'100, 48'000, 1'000, 1'088},
      {48'000, 44'100, 1'088, 1'000},  // 999.6 rounds up
      {48'000, 96'000, 7, 14},
      {96'000, 48'000, 7, 4},          // 3.5: halves round away from zero
      {44'100, 96'001, 441, 960},      // 960.01
      {44'100, 48'000, 0, 0},
      {48'000, 48'000, 123, 123},
      {0, 48'000, 123, 123},
      {48'000, 0, 123, 123},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << c.in);
    EXPECT_EQ(resampled_length(c.in, c.from, c.to), c.out);
    const std::vector<std::vector<float>> input{std::vector<float>(c.in, 0.25F)};
    // The predicted length and the size really produced must agree, since callers can only size or
    // refuse a conversion by the prediction.
    EXPECT_EQ(resample(input, c.from, c.to)[0].size(), c.out);
  }
  // The lengths past the cut are what callers check before converting.
  EXPECT_GT(resampled_length(kMaxResampleLength, 44'100, 48'000), kMaxResampleLength);
  // The length is returned unclamped: doubling the limit gives 2^29, so the limit itself is 2^28
  // samples.
  EXPECT_EQ(resampled_length(kMaxResampleLength, 48'000, 96'000), std::uint64_t{1} << 29);
}

// Each channel is converted by its own length: 500 samples become 544 (544.2 rounded). An empty
// channel stays as an empty slot, so later channels keep their index.
TEST(ResampleTest, ChannelsKeepTheirOwnLengthsAndOrder) {
  const std::vector<std::vector<float>> input{std::vector<float>(1'000, 1.0F), {}, std::vector<float>(500, -1.0F)};
  const std::vector<std::vector<float>> out = resample(input, 44'100, 48'000);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].size(), 1'088u);
  EXPECT_TRUE(out[1].empty());
  EXPECT_EQ(out[2].size(), 544u);
  // Output 500 reads around input 459, far from both ends, where the filter passes a constant at
  // unity gain.
  EXPECT_NEAR(out[0][500], 1.0F, 1e-4);
  EXPECT_NEAR(out[2][250], -1.0F, 1e-4);
  EXPECT_TRUE(resample({}, 44'100, 48'000).empty());
}

// The samples must be copied, not filtered: a filter would spread the NaN and the infinity over
// their neighbours.
TEST(ResampleTest, EqualOrZeroRatesCopyEveryBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> input{{0.5F, nan, -inf, -0.0F}, {1.0F}};
  for (const auto& [from, to] : {std::pair{48'000u, 48'000u}, std::pair{0u, 44'100u}, std::pair{44'100u, 0u}}) {
    const std::vector<std::vector<float>> out = resample(input, from, to);
    ASSERT_EQ(out.size(), input.size());
    for (std::size_t c = 0; c < input.size(); ++c) {
      ASSERT_EQ(out[c].size(), input[c].size());
      for (std::size_t i = 0; i < input[c].size(); ++i) {
        // NaN is unequal to itself and -0.0 equals 0.0, so only the bit patterns can show an exact
        // copy.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[c][i]), std::bit_cast<std::uint32_t>(input[c][i]));
      }
    }
  }
}

TEST(ResampleTest, ConstantShowsRippleOnlyNearTheEnds) {
  const std::vector<std::vector<float>> ones{std::vector<float>(1'000, 1.0F)};
  const std::vector<float> out = resample(ones, 48'000, 96'000)[0];
  ASSERT_EQ(out.size(), 2'000u);
  // At output 0 the taps before the input find nothing. The whole row sums to about 1 with 0.97 at
  // its centre, so one side holds 0.015 and 0.97 + 0.015 = 0.985 remains.
  EXPECT_NEAR(out[0], 0.985, 0.002);
  // Output 1 sits at 0.5: half the row gives 0.5, and the tap for sample 0 on the other side adds
  // about 0.635.
  EXPECT_NEAR(out[1], 1.135, 0.002);
  // The 68 outputs skipped at each end span 34 input samples, just over the half width of 32.99,
  // so every window checked lies inside the input.
  for (std::size_t i = 2 * 34; i + 2 * 34 < out.size(); ++i) ASSERT_NEAR(out[i], 1.0F, 1e-5) << i;
  // The filter is symmetric: the last input samples mirror the first.
  EXPECT_NEAR(out[1'998], out[0], 1e-5);
  // Output 1,997 is at input 998.5, half a sample before the last one, as output 1 is half a
  // sample after the first. Output 1,999 lies past the last sample and has no counterpart.
  EXPECT_NEAR(out[1'997], out[1], 1e-5);
}

TEST(ResampleTest, NonFiniteSamplesReachOnlyTheOutputsThatReadThem) {
  std::vector<std::vector<float>> input{std::vector<float>(1'000, 0.1F)};
  input[0][500] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> out = resample(input, 44'100, 48'000)[0];
  // Output 544 reads at input 499.8, right beside the NaN. Outputs 100 and 1,000 read near 92 and
  // 919, beyond the reach of the filter. Even a zero tap times NaN is NaN, so the window itself
  // has to leave the sample out.
  EXPECT_TRUE(std::isnan(out[544]));
  EXPECT_TRUE(std::isfinite(out[100]));
  EXPECT_TRUE(std::isfinite(out[1'000]));
}

struct ToneCase {
  std::uint32_t from;
  std::uint32_t to;
  double frequency;
};

TEST(ResampleTest, TonesInThePassbandSurviveClean) {
  const ToneCase cases[] = {
      {44'100, 48'000, 1'000.0}, {48'000, 44'100, 1'000.0}, {44'100, 48'000, 15'000.0},
      {48'000, 44'100, 17'000.0}, {48'000, 96'000, 20'000.0}, {44'100, 96'001, 5'000.0},  // direct path
      {768'000, 8'000, 1'000.0},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.frequency);
    // A tenth of a second of input: 4,410 samples at 44.1 kHz, 76,800 at 768 kHz.
    const std::size_t length = c.from / 10;
    const std::vector<std::vector<float>> input{tone(length, c.frequency, c.from)};
    const std::vector<float> out = resample(input, c.from, c.to)[0];
    // The filter reaches half_width input samples, half_width x ratio outputs.
    const double ratio = static_cast<double>(c.to) / c.from;
    // From 48 to 96 kHz the reach is 32.99 x 2 = 65.98 outputs, rounded up to 66, and with the 2
    // spare ones the margin is 68.
    const auto margin = static_cast<std::size_t>(std::ceil(SincTable::for_ratio(ratio).half_width * ratio)) + 2;
    EXPECT_LT(error_db(out, c.frequency, c.to, margin), -80.0);
  }
}

// The cutoff for this pair is 0.863625 of the input's 24 kHz Nyquist frequency, about 20.7 kHz, so
// the tone lies in the stopband.
TEST(ResampleTest, ToneAboveTheNewNyquistIsRemoved) {
  // 23 kHz cannot exist at 44.1 kHz; it must not fold back as a 21.1 kHz alias.
  const std::vector<std::vector<float>> input{tone(4'800, 23'000.0, 48'000.0)};
  const std::vector<float> out = resample(input, 48'000, 44'100)[0];
  double power = 0.0;
  std::size_t counted = 0;
  for (std::size_t i = 100; i + 100 < out.size(); ++i, ++counted) power += static_cast<double>(out[i]) * out[i];
  // With no ideal tone to compare against, the mean power left over is set against that of the
  // input: a sine of amplitude 0.5 has 0.5 x 0.5 / 2 = 0.125.
  EXPECT_LT(10.0 * std::log10(power / static_cast<double>(counted) / 0.125), -80.0);
}

// The result keeps the number of channels and gives each the requested 77 samples, whatever its
// input length.
TEST(ResampleRatioTest, InvalidRatioGivesSilenceOfTheRequestedLength) {
  const std::vector<std::vector<float>> input{std::vector<float>(100, 1.0F), std::vector<float>(50, 1.0F)};
  // NaN is false in every ordered comparison, so a test for ratio <= 0 alone would not catch it.
  for (const double ratio : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(ratio);
    const std::vector<std::vector<float>> out = resample_ratio(input, ratio, 77);
    ASSERT_EQ(out.size(), 2u);
    for (const std::vector<float>& channel : out) EXPECT_EQ(channel, std::vector<float>(77, 0.0F));
  }
}

TEST(ResampleRatioTest, ReadsTheInputAtTheRatio) {
  // A ratio of 0.8 steps 1.25 input samples per output sample: played at
  // the input's rate, a 1 kHz tone comes out at 1.25 kHz.
  const std::vector<std::vector<float>> input{tone(6'000, 1'000.0, 48'000.0), tone(3'000, 1'000.0, 48'000.0)};
  // Unlike resample, the caller picks one output length for all channels. The first would last
  // 4,800 outputs and is cut at 4,000.
  const std::vector<std::vector<float>> out = resample_ratio(input, 0.8, 4'000);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 4'000u);
  ASSERT_EQ(out[1].size(), 4'000u);
  EXPECT_LT(error_db(out[0], 1'250.0, 48'000.0, 50), -80.0);
  // The shorter channel runs out at 3,000 x 0.8 outputs; after that, silence.
  EXPECT_EQ(out[1][3'999], 0.0F);
  // Only the part backed by input is compared, as the silent tail would count as error. The margin
  // of 50 covers the filter's reach of about 34 outputs at each end.
  EXPECT_LT(error_db(std::vector<float>(out[1].begin(), out[1].begin() + 2'400), 1'250.0, 48'000.0, 50), -80.0);
}

}  // namespace resample_test_detail
}  // namespace davud_dsp::offline::resample_test
