#include "davud/dsp/offline/transients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace transients_test {

using davud_dsp::offline::detect_transients;
using davud_dsp::offline::log_bands;

// Decaying 440 Hz plucks starting at the given frames, at 48 kHz.
std::vector<float> plucks(std::size_t frames, const std::vector<std::size_t>& at, float peak) {
  std::vector<float> out(frames, 0.0F);
  for (std::size_t start : at) {
    for (std::size_t f = start; f < frames; ++f) {
      const double t = static_cast<double>(f - start) / 48'000.0;
      out[f] += static_cast<float>(peak * std::exp(-t * 12.0) * std::sin(2.0 * M_PI * 440.0 * t));
    }
  }
  return out;
}

std::vector<std::uint64_t> detect_mono(const std::vector<float>& mono, float rate, float sensitivity) {
  const std::span<const float> chans[] = {mono};
  return detect_transients(chans, rate, sensitivity);
}

TEST(DetectTransientsTest, FindsEachPluckWithinAHop) {
  const std::vector<std::size_t> starts = {4'800, 30'000, 60'123};
  const auto mono = plucks(96'000, starts, 0.5F);
  const std::span<const float> chans[] = {mono, mono};
  const auto onsets = detect_transients(chans, 48'000.0F, 0.5F);
  ASSERT_EQ(onsets.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(onsets[i]), static_cast<double>(starts[i]), 240.0);
  }
}

TEST(DetectTransientsTest, SilenceSteadyToneAndEmptyInputGiveNothing) {
  const std::vector<float> silence(48'000, 0.0F);
  std::vector<float> tone(48'000);
  for (std::size_t f = 0; f < tone.size(); ++f) tone[f] = 0.3F * static_cast<float>(std::sin(f * 0.05));
  EXPECT_TRUE(detect_mono(silence, 48'000.0F, 1.0F).empty());
  // The first frame has no flux and the tone never rises after it.
  for (const float sensitivity : {0.0F, 0.5F, 1.0F}) {
    EXPECT_TRUE(detect_mono(tone, 48'000.0F, sensitivity).empty()) << sensitivity;
  }
  EXPECT_TRUE(detect_transients({}, 48'000.0F, 0.5F).empty());
}

// A single non-zero sample at `click` in silence lands on click - D05 + 1:
// the first sample whose next D05 samples reach the click.
struct ClickCase {
  const char* name;
  float rate;
  std::size_t length;
  std::size_t click;
  std::uint64_t want;
};

const ClickCase kClicks[] = {
    {"at_48k", 48'000.0F, 48'000, 10'000, 10'000 - 23},
    {"at_44k1", 44'100.0F, 44'100, 10'000, 10'000 - 21},
    {"at_96k", 96'000.0F, 96'000, 20'000, 20'000 - 47},
    {"at_8k", 8'000.0F, 8'000, 3'000, 3'000 - 3},
    {"rate_nan_as_48k", std::numeric_limits<float>::quiet_NaN(), 48'000, 10'000, 10'000 - 23},
    {"rate_999_as_48k", 999.0F, 48'000, 10'000, 10'000 - 23},
    {"rate_infinite_as_48k", std::numeric_limits<float>::infinity(), 48'000, 10'000, 10'000 - 23},
    {"near_the_start", 48'000.0F, 48'000, 1'100, 1'100 - 23},
    {"near_the_end", 48'000.0F, 48'000, 47'500, 47'500 - 23},
};

class ClickTable : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickTable, OneClickOnePosition) {
  const ClickCase& c = GetParam();
  std::vector<float> mono(c.length, 0.0F);
  mono[c.click] = 0.8F;
  EXPECT_EQ(detect_mono(mono, c.rate, 0.5F), std::vector<std::uint64_t>{c.want});
}

INSTANTIATE_TEST_SUITE_P(Table, ClickTable, testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

// The FFT size N follows the rate (0.012 s raised to a power of two within
// 64..8192) and the hop is N / 4. A click in the second frame is found once
// there are two frames (N + H samples) and never with one (N + H - 1); audio
// of N - 1 samples has no frame at all.
struct LengthCase {
  float rate;
  std::size_t n;
};

TEST(DetectTransientsTest, NeedsTwoWholeFrames) {
  for (const LengthCase c : {LengthCase{48'000.0F, 1024}, LengthCase{44'100.0F, 1024}, LengthCase{96'000.0F, 2048},
                             LengthCase{192'000.0F, 4096}, LengthCase{1'536'000.0F, 8192},
                             LengthCase{2'000.0F, 64}, LengthCase{5'000.0F, 64}, LengthCase{6'000.0F, 128}}) {
    const std::size_t hop = c.n / 4;
    std::vector<float> mono(c.n + hop, 0.0F);
    mono[c.n] = 1.0F;
    EXPECT_EQ(detect_mono(mono, c.rate, 0.5F).size(), 1u) << c.rate << " with " << mono.size() << " samples";
    mono.pop_back();
    mono[c.n - 1] = 1.0F;
    mono[c.n] = 0.0F;
    EXPECT_TRUE(detect_mono(mono, c.rate, 0.5F).empty()) << c.rate << " with " << mono.size() << " samples";
    mono.resize(c.n - 1);
    mono[c.n / 2] = 1.0F;
    EXPECT_TRUE(detect_mono(mono, c.rate, 0.5F).empty()) << c.rate << " with " << mono.size() << " samples";
  }
}

// Two clicks 20 ms apart fall within one peak-picking neighbourhood.
TEST(DetectTransientsTest, AttacksTwentyMillisecondsApartGiveAtMostOne) {
  std::vector<float> mono(48'000, 0.0F);
  mono[10'000] = 0.8F;
  mono[10'000 + 960] = 0.8F;
  EXPECT_LE(detect_mono(mono, 48'000.0F, 1.0F).size(), 1u);
  const auto burst = plucks(48'000, {10'000, 10'960}, 0.5F);
  EXPECT_LE(detect_mono(burst, 48'000.0F, 1.0F).size(), 1u);
}

// Plucks of falling strength over a sustained bed: the more sensitive, the
// more of them count, never fewer.
TEST(DetectTransientsTest, HigherSensitivityFindsMoreAttacks) {
  std::vector<float> mono(48'000 * 6, 0.0F);
  for (std::size_t f = 0; f < mono.size(); ++f) mono[f] = 0.2F * static_cast<float>(std::sin(f * 0.031));
  const float peaks[] = {0.5F, 0.05F, 0.005F, 0.002F, 0.001F, 0.0005F, 0.0002F, 0.0001F, 0.00003F, 0.00001F};
  std::size_t start = 12'000;
  for (const float peak : peaks) {
    const auto p = plucks(mono.size(), {start}, peak);
    for (std::size_t f = 0; f < mono.size(); ++f) mono[f] += p[f];
    start += 24'000;
  }
  std::size_t previous = 0;
  std::vector<std::size_t> counts;
  for (const float sensitivity : {0.0F, 0.25F, 0.5F, 0.75F, 1.0F}) {
    const std::size_t n = detect_mono(mono, 48'000.0F, sensitivity).size();
    EXPECT_GE(n, previous) << "sensitivity " << sensitivity;
    previous = n;
    counts.push_back(n);

  }
  EXPECT_LT(counts.front(), counts.back());
  EXPECT_GE(counts.front(), 1u);
  // Out-of-range sensitivities clamp, NaN counts as 0.5.
  EXPECT_EQ(detect_mono(mono, 48'000.0F, -3.0F).size(), counts.front());
  EXPECT_EQ(detect_mono(mono, 48'000.0F, 7.0F).size(), counts.back());
  EXPECT_EQ(detect_mono(mono, 48'000.0F, std::numeric_limits<float>::quiet_NaN()).size(), counts[2]);
}

// Channels of different lengths: the longest sets the length, the others
// read silence past their end; a click in either is found.
TEST(DetectTransientsTest, ChannelsOfDifferentLengths) {
  std::vector<float> short_quiet(5'000, 0.0F);
  std::vector<float> long_click(30'000, 0.0F);
  long_click[20'000] = 0.8F;
  const std::span<const float> a[] = {short_quiet, long_click};
  EXPECT_EQ(detect_transients(a, 48'000.0F, 0.5F), std::vector<std::uint64_t>{20'000 - 23});

  std::vector<float> short_click(12'000, 0.0F);
  short_click[10'000] = 0.8F;
  std::vector<float> long_quiet(30'000, 0.0F);
  const std::span<const float> b[] = {short_click, long_quiet};
  EXPECT_EQ(detect_transients(b, 48'000.0F, 0.5F), std::vector<std::uint64_t>{10'000 - 23});
}

// Non-finite samples count as 0 and channels past the 64th are ignored.
TEST(DetectTransientsTest, NonFiniteSamplesAndExtraChannelsAreIgnored) {
  std::vector<float> mono(48'000, 0.0F);
  mono[10'000] = 0.8F;
  std::vector<float> junk(48'000, 0.0F);
  junk[3'000] = std::numeric_limits<float>::quiet_NaN();
  junk[30'000] = std::numeric_limits<float>::infinity();
  junk[40'000] = -std::numeric_limits<float>::infinity();
  const std::span<const float> a[] = {junk, mono};
  EXPECT_EQ(detect_transients(a, 48'000.0F, 0.5F), std::vector<std::uint64_t>{10'000 - 23});

  std::vector<float> silence(48'000, 0.0F);
  std::vector<float> late(48'000, 0.0F);
  late[30'000] = 0.8F;
  std::vector<std::span<const float>> many(64, std::span<const float>(silence));
  many[0] = mono;
  many.push_back(late);  // the 65th channel
  EXPECT_EQ(detect_transients(many, 48'000.0F, 0.5F), std::vector<std::uint64_t>{10'000 - 23});
}

struct BandCase {
  float rate;
  std::size_t fft_size;
  std::size_t bands;
  std::size_t first_lo_bin;  // first bin with weight in the lowest band
  std::size_t last_bin;      // highest bin of the highest band
};

class BandTable : public testing::TestWithParam<BandCase> {};

TEST_P(BandTable, QuarterToneBandsUpToTheTopFrequency) {
  const BandCase& c = GetParam();
  const auto bands = log_bands(c.rate, c.fft_size);
  ASSERT_EQ(bands.size(), c.bands);
  EXPECT_EQ(bands.front().front().bin, c.first_lo_bin);
  EXPECT_EQ(bands.back().back().bin, c.last_bin);
  for (const auto& band : bands) {
    ASSERT_FALSE(band.empty());
    float total = 0.0F;
    for (std::size_t i = 0; i < band.size(); ++i) {
      EXPECT_GT(band[i].weight, 0.0F);
      if (i > 0) {
        EXPECT_EQ(band[i].bin, band[i - 1].bin + 1);
      }
      total += band[i].weight;
    }
    EXPECT_NEAR(total, 1.0F, 1e-5F);
  }
  // Each band starts one edge above the one before.
  for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_GT(bands[i].front().bin, bands[i - 1].front().bin);
}

// 48 kHz, N = 1024: 121 edges from bin 1 (30 Hz) to bin 425 (19.9 kHz); the
// first band spans edges 1, 2, 3, so only bin 2 has weight, and the last
// spans 401, 413, 425. At 44.1 kHz 123 edges end with 424, 437, 449. At
// 8 kHz (N = 128) 30 Hz rounds to bin 0 and 52 edges end with 53, 55, 56.
INSTANTIATE_TEST_SUITE_P(Table, BandTable,
                         testing::Values(BandCase{48'000.0F, 1024, 119, 2, 424},
                                         BandCase{44'100.0F, 1024, 121, 2, 448},
                                         BandCase{8'000.0F, 128, 50, 1, 55}));

TEST(LogBandsTest, SingleBandWeightsTriangle) {
  // Edges of distinct bins at 48 kHz above 1.6 kHz are more than one bin
  // apart, so high bands weigh their middle bin most.
  const auto bands = log_bands(48'000.0F, 1024);
  const auto& top = bands.back();
  ASSERT_GE(top.size(), 3u);
  const auto peak = std::max_element(top.begin(), top.end(), [](auto a, auto b) { return a.weight < b.weight; });
  EXPECT_NE(peak, top.begin());
  EXPECT_NE(peak, top.end() - 1);
}

}  // namespace transients_test
