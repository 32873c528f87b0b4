// Waveform peaks: the pyramid, range sums against a brute-force reference,
// columns, and NaN and infinity handling.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "davud/audio-io/peaks.h"

namespace davud_audio_io::peaks {
namespace peaks_test_detail {

// Compares the block pyramid made by Peaks::build, and the queries answered from it, with
// Block::of run directly over the same samples. Queries take the samples again beside the peaks,
// because range edges and narrow columns need values the blocks do not keep, so both must describe
// the same signal. Minima and maxima are compared exactly; sums of squares get a tolerance where
// the two sides may add in a different order. The helper here supplies a repeatable sine whose
// amplitude steps from 1.0 to 2.2 every 13 samples.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * 0.37f) * (1.0f + static_cast<float>(i % 13) / 10.0f);
  return v;
}

TEST(Peaks, LevelStructure) {
  struct Case {
    std::size_t samples;
    std::vector<std::size_t> level_sizes;
  };
  // Level 0 has one block per 32 samples, rounded up, and each later level one per 4 blocks, until
  // a single block is left. 129 samples give 5, then 2, then 1; 2049 give 65, 17, 5, 2, 1. No
  // samples means no levels, not one empty block.
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {32, {1}},
      {33, {2, 1}},
      {128, {4, 1}},
      {129, {5, 2, 1}},
      {32 * 4 * 4 * 4 + 1, {65, 17, 5, 2, 1}},
  };
  for (const auto& c : cases) {
    const auto samples = ramp(c.samples);
    const Peaks peaks = Peaks::build(samples);
    EXPECT_EQ(peaks.len, c.samples);
    std::vector<std::size_t> sizes;
    for (const auto& level : peaks.levels) sizes.push_back(level.size());
    EXPECT_EQ(sizes, c.level_sizes) << c.samples;
    // level_sizes works from the count alone, so it has to follow the same rounding as build.
    EXPECT_EQ(Peaks::level_sizes(c.samples), c.level_sizes) << c.samples;
    // With zero samples there is no top level, and back() on an empty vector is undefined.
    if (!peaks.levels.empty()) {
      // The top block covers everything.
      const Block top = peaks.levels.back()[0];
      const Block direct = Block::of(samples);
      EXPECT_EQ(top.min, direct.min) << c.samples;
      EXPECT_EQ(top.max, direct.max) << c.samples;
      // The top block adds partial sums from below, so its rounding may differ from one straight
      // pass. Minimum and maximum do not depend on grouping and are compared exactly.
      EXPECT_NEAR(top.sum_squares, direct.sum_squares, 1e-9 * direct.sum_squares) << c.samples;
    }
  }
}

// Level 0 is built several blocks at a time and in batches; every block must
// still be exactly the block of its own samples, at every length around the
// group and batch edges and with NaN and infinities among the samples.
TEST(Peaks, EveryFirstLevelBlockEqualsTheBlockOfItsSamples) {
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.0f,
                            std::numeric_limits<float>::denorm_min()};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.5f, 1.5f);
  for (const std::size_t blocks : {1u, 3u, 4u, 5u, 255u, 256u, 257u, 1030u}) {
    for (const std::size_t tail : {0u, 1u, 31u}) {
      std::vector<float> samples(blocks * BLOCK_SAMPLES + tail);
      // 53 and 5 share no factor, so successive special positions 7, 60, 113, 166 and 219 pick
      // five different entries.
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 53 == 7 ? specials[i % 5] : value(random);
      const Peaks peaks = Peaks::build(samples);
      ASSERT_FALSE(peaks.levels.empty());
      const auto& level0 = peaks.levels[0];
      // A tail of 1 or 31 samples gets a short block of its own.
      ASSERT_EQ(level0.size(), blocks + (tail > 0 ? 1 : 0)) << blocks << "+" << tail;
      for (std::size_t b = 0; b < level0.size(); ++b) {
        const std::size_t from = b * BLOCK_SAMPLES;
        // The last block may be short, so its length is cut to the samples that remain.
        const Block direct = Block::of(std::span(samples).subspan(from, std::min(BLOCK_SAMPLES, samples.size() - from)));
        // No tolerance, even for the sum of squares: the batched build must add in an order that
        // rounds just as Block::of does.
        ASSERT_EQ(level0[b], direct) << blocks << "+" << tail << " block " << b;
      }
    }
  }
}

TEST(Peaks, RangeSumsMatchBruteForce) {
  const auto samples = ramp(40000);
  const Peaks peaks = Peaks::build(samples);
  // The published example: [10, 100) is samples 10-31, blocks 1 and 2, 96-99.
  const Block example = peaks.sum(samples, 10, 100);
  const Block direct = Block::of(std::span(samples).subspan(10, 90));
  EXPECT_EQ(example.min, direct.min);
  EXPECT_EQ(example.max, direct.max);
  EXPECT_NEAR(example.sum_squares, direct.sum_squares, 1e-9 * direct.sum_squares);

  std::mt19937 random(3);
  for (int i = 0; i < 2000; ++i) {
    // Goes up to 100 past the 40,000 samples, so some ranges end, or lie wholly, beyond the data.
    std::uint64_t a = random() % 40100;
    std::uint64_t b = random() % 40100;
    if (a > b) std::swap(a, b);
    const Block fast = peaks.sum(samples, a, b);
    const std::uint64_t e = std::min<std::uint64_t>(b, samples.size());
    // The reference clips the end first. If nothing is left it uses an empty Block, since subspan
    // with a start past the end is undefined.
    const Block slow = a < e ? Block::of(std::span(samples).subspan(a, e - a)) : Block{};
    ASSERT_EQ(fast.min, slow.min) << a << ".." << b;
    ASSERT_EQ(fast.max, slow.max) << a << ".." << b;
    // The 1 in the tolerance keeps it above zero when the range is empty or nearly silent.
    ASSERT_NEAR(fast.sum_squares, slow.sum_squares, 1e-9 * (1 + slow.sum_squares)) << a << ".." << b;
  }
  // A reversed range counts as empty; its length must not be computed as an unsigned 400 - 500.
  EXPECT_EQ(peaks.sum(samples, 500, 400), Block{});
  EXPECT_EQ(peaks.minmax(samples, 500, 500), (MinMax{0.0f, 0.0f}));
  // `end` is limited to what the peaks were built from.
  EXPECT_EQ(peaks.sum(samples, 39990, UINT64_MAX), Block::of(std::span(samples).subspan(39990)));
}

TEST(Peaks, NanIsIgnoredAndInfinityWidensWithoutEnergy) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> samples(100, 0.5f);
  samples[40] = inf;
  samples[70] = nan;
  // A NaN in first place catches code that starts its minimum and maximum from the first sample.
  samples[0] = nan;
  const Peaks peaks = Peaks::build(samples);
  const Block all = peaks.sum(samples, 0, 100);
  EXPECT_EQ(all.max, inf);
  EXPECT_EQ(all.min, 0.5f);
  // 100 samples less one infinity and two NaNs leave 97, each adding 0.5 squared.
  EXPECT_DOUBLE_EQ(all.sum_squares, 97 * 0.25);
  const Block nan_only = Block::of(std::vector<float>{nan, nan});
  EXPECT_EQ(nan_only, Block{});
  EXPECT_EQ(peaks.minmax(samples, 70, 71), (MinMax{0.0f, 0.0f}));  // only a NaN: empty
  // The columns are 60 to 80 and 80 to 100. The NaN at 70 lies inside the first and must not empty
  // it, and the infinity at 40 lies outside both.
  const auto spans = peaks.spans(samples, 60.0, 20.0, 0.0, 2);
  ASSERT_TRUE(spans[0] && spans[1]);
  EXPECT_EQ(*spans[0], (MinMax{0.5f, 0.5f}));
}

TEST(Peaks, EmptyInput) {
  const std::vector<float> none;
  const Peaks peaks = Peaks::build(none);
  EXPECT_TRUE(peaks.levels.empty());
  EXPECT_EQ(peaks.sum(none, 0, 10), Block{});
  EXPECT_EQ(peaks.minmax(none, 0, 10), (MinMax{0.0f, 0.0f}));
  for (const auto& entry : peaks.spans(none, 0, 1, 0, 5)) EXPECT_FALSE(entry);
  for (const auto& entry : peaks.rms_spans(none, 0, 1, 0, 5)) EXPECT_FALSE(entry);
}

TEST(Peaks, InvalidColumnCallsAreAllAbsent) {
  const auto samples = ramp(1000);
  const Peaks peaks = Peaks::build(samples);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, step, extra;
  };
  // In turn: zero step, negative step, negative extra, NaN start, NaN step and infinite extra.
  // Each must give the requested number of columns, all absent, so a caller can still index by
  // column.
  for (const Case c : {Case{0, 0, 0}, Case{0, -1, 0}, Case{0, 1, -0.5}, Case{nan, 1, 0}, Case{0, nan, 0},
                       Case{0, 1, std::numeric_limits<double>::infinity()}}) {
    const auto spans = peaks.spans(samples, c.start, c.step, c.extra, 7);
    const auto rms = peaks.rms_spans(samples, c.start, c.step, c.extra, 7);
    ASSERT_EQ(spans.size(), 7u);
    ASSERT_EQ(rms.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_FALSE(spans[k]);
      EXPECT_FALSE(rms[k]);
    }
  }
  // A request above MAX_COLUMNS is cut to that many entries, so the result can be shorter than the
  // count asked for.
  EXPECT_EQ(peaks.spans(samples, 0, 1, 0, 2000000).size(), MAX_COLUMNS);
  EXPECT_EQ(peaks.rms_spans(samples, 0, 1, 0, 2000000).size(), MAX_COLUMNS);
}

TEST(Peaks, Columns) {
  std::vector<float> samples = {0.0f, 1.0f, -1.0f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const Peaks peaks = Peaks::build(samples);
  // Columns of 2 samples from -3: the first lies wholly before 0, the last
  // starts after the last sample.
  const auto spans = peaks.spans(samples, -3.0, 2.0, 0.0, 8);
  // Column k runs from -3 + 2k to -1 + 2k.
  EXPECT_FALSE(spans[0]);  // -3 .. -1
  ASSERT_TRUE(spans[1]);   // -1 .. 1: samples 0 and 1
  EXPECT_EQ(*spans[1], (MinMax{0.0f, 1.0f}));
  ASSERT_TRUE(spans[2]);  // 1 .. 3
  EXPECT_EQ(*spans[2], (MinMax{-1.0f, 1.0f}));
  // The last sample is at 9, so a column starting at 11 has nothing to show.
  EXPECT_FALSE(spans[7]);  // 11 .. 13
  // A column narrower than one sample gives the interpolated edges.
  const auto narrow = peaks.spans(samples, 1.25, 0.5, 0.0, 1);
  ASSERT_TRUE(narrow[0]);
  // Between sample 1 (1.0) and sample 2 (-1.0) the line falls by 2, so 1.75 gives 1 - 1.5 = -0.5
  // and 1.25 gives 1 - 0.5 = 0.5. No whole sample lies inside.
  EXPECT_FLOAT_EQ(narrow[0]->first, -0.5f);  // at 1.75
  EXPECT_FLOAT_EQ(narrow[0]->second, 0.5f);  // at 1.25
  // `extra` widens each column to the right.
  const auto wide = peaks.spans(samples, 3.0, 1.0, 1.0, 1);
  EXPECT_EQ(*wide[0], (MinMax{0.0f, 0.5f}));  // samples 3 to 5

  const std::vector<float> constant(1000, 0.5f);
  const Peaks flat = Peaks::build(constant);
  // The last of the 26 columns starts at 937.5 and ends at 978 with the extra, so each one lies
  // within the data and must be present.
  for (const auto& rms : flat.rms_spans(constant, 0.0, 37.5, 3.0, 26)) {
    ASSERT_TRUE(rms);
    EXPECT_FLOAT_EQ(*rms, 0.5f);
  }
  // The first column starts before the last sample, at 999, and runs past it; only the part with
  // data counts. The second starts at 1008.5 and is absent.
  const auto last = flat.rms_spans(constant, 998.5, 10.0, 0.0, 2);
  ASSERT_TRUE(last[0]);
  EXPECT_FLOAT_EQ(*last[0], 0.5f);
  EXPECT_FALSE(last[1]);
}

TEST(Peaks, ColumnsAgreeWithTheSamplesAtEveryZoom) {
  const auto samples = ramp(100000);
  const Peaks peaks = Peaks::build(samples);
  for (const double step : {0.3, 1.0, 7.5, 333.3, 20000.0}) {
    const auto spans = peaks.spans(samples, 12.5, step, 0.0, 300);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const double lo = 12.5 + static_cast<double>(k) * step;
      const double hi = std::min(lo + step, 99999.0);
      // Only the 20000 step gets this far: column 4 starts at 80012.5 and is present, column 5 at
      // 100012.5 and is absent.
      if (lo > 99999.0) {
        EXPECT_FALSE(spans[k]);
        continue;
      }
      ASSERT_TRUE(spans[k]);
      // Every whole sample inside the column lies within the span.
      for (auto i = static_cast<std::size_t>(std::ceil(lo)); i <= static_cast<std::size_t>(std::floor(hi)); ++i) {
        // A one-way check, because interpolated edges may widen a span beyond the whole samples.
        // At step 0.3 many columns hold no whole sample, such as 12.5 to 12.8, and there only
        // presence is tested.
        ASSERT_GE(samples[i], spans[k]->first);
        ASSERT_LE(samples[i], spans[k]->second);
      }
    }
  }
}

// A channel of interleaved frames, read through its view, answers every
// query exactly as the same samples in a span of their own.
TEST(Peaks, ViewsOfInterleavedChannelsAnswerAsTheirSpans) {
  constexpr std::size_t kChannels = 3;
  constexpr std::size_t kFrames = 9'000;
  std::vector<std::vector<float>> planar;
  std::vector<float> frames(kChannels * kFrames);
  for (std::size_t c = 0; c < kChannels; ++c) {
    std::vector<float> one = ramp(kFrames + c * 7);
    one.resize(kFrames);
    // Scales each channel differently, so a wrong stride or offset in the view changes the
    // answers.
    for (float& x : one) x *= static_cast<float>(c + 1);
    // The NaN and the infinity sit at different frames in each channel, so a value read from a
    // neighbouring channel shows up here too.
    one[100 + c] = std::numeric_limits<float>::quiet_NaN();
    one[4'000 - c] = std::numeric_limits<float>::infinity();
    for (std::size_t f = 0; f < kFrames; ++f) frames[f * kChannels + c] = one[f];
    planar.push_back(std::move(one));
  }
  std::mt19937 random(7);
  for (std::size_t c = 0; c < kChannels; ++c) {
    const std::span<const float> samples = planar[c];
    // The view starts at the channel's first sample and steps by the channel count: for c = 1 it
    // reads elements 1, 4, 7 and so on. It points into frames, which must stay alive and
    // unresized.
    const ChannelView view{frames.data() + c, kFrames, kChannels};
    const Peaks peaks = Peaks::build(samples);
    for (int i = 0; i < 500; ++i) {
      std::uint64_t a = random() % (kFrames + 50);
      std::uint64_t b = random() % (kFrames + 50);
      if (a > b) std::swap(a, b);
      // Equality here includes the sum of squares without tolerance, so the view has to add
      // samples in the same order as the span.
      ASSERT_EQ(peaks.sum(view, a, b), peaks.sum(samples, a, b)) << c << ": " << a << ".." << b;
      ASSERT_EQ(peaks.minmax(view, a, b), peaks.minmax(samples, a, b)) << c << ": " << a << ".." << b;
    }
    for (const double step : {0.3, 1.0, 7.5, 333.3, 5000.0}) {
      // The steps run from narrower than a sample to thousands of samples, so the view is tested
      // both for interpolated edges and for ranges covering many blocks.
      EXPECT_EQ(peaks.spans(view, 12.5, step, 0.5, 300), peaks.spans(samples, 12.5, step, 0.5, 300)) << step;
      EXPECT_EQ(peaks.rms_spans(view, 12.5, step, 0.5, 300), peaks.rms_spans(samples, 12.5, step, 0.5, 300)) << step;
    }
  }
}

}  // namespace peaks_test_detail
}  // namespace davud_audio_io::peaks
