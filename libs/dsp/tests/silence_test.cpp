#include "davud/dsp/offline/silence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace silence_test {

using davud_dsp::offline::FrameSpan;
using davud_dsp::offline::SilenceScan;

// Loud frames (value 1) at the listed runs, silence elsewhere.
struct Burst {
  std::int64_t start, end;
};

struct ScanCase {
  const char* name;
  std::int64_t frames;
  std::vector<Burst> bursts;
  std::int64_t min_length, pad_before, pad_after;
  std::vector<FrameSpan> want;
};

const ScanCase kCases[] = {
    {"silence", 1'000, {}, 10, 0, 0, {}},
    {"one_sound", 1'000, {{100, 200}}, 10, 0, 0, {{100, 200}}},
    {"gap_equal_to_min_joins", 1'000, {{100, 200}, {210, 300}}, 11, 0, 0, {{100, 300}}},
    {"gap_longer_than_min_splits", 1'000, {{100, 200}, {212, 300}}, 11, 0, 0, {{100, 200}, {212, 300}}},
    // Two sounds 40 ms apart at 48 kHz with a 50 ms minimum stay one; 60 ms apart they split.
    {"forty_ms", 20'000, {{1'000, 2'000}, {3'920, 5'000}}, 2'400, 0, 0, {{1'000, 5'000}}},
    {"sixty_ms", 20'000, {{1'000, 2'000}, {4'880, 5'000}}, 2'400, 0, 0, {{1'000, 2'000}, {4'880, 5'000}}},
    {"pads", 20'000, {{1'000, 2'000}}, 10, 240, 960, {{760, 2'960}}},
    {"pads_clipped_to_scan", 1'000, {{10, 20}, {990, 1'000}}, 5, 240, 960, {{0, 1'000}}},
    {"pads_merge", 1'000, {{100, 200}, {300, 400}}, 10, 60, 60, {{40, 460}}},
    {"zero_min_counts_as_one", 100, {{10, 11}, {11, 12}, {13, 14}}, 0, 0, 0, {{10, 12}, {13, 14}}},
    {"negative_pads_are_zero", 100, {{10, 20}}, 0, -5, -5, {{10, 20}}},
};

class SilenceScanTable : public testing::TestWithParam<ScanCase> {};

std::vector<float> signal(const ScanCase& c) {
  std::vector<float> out(static_cast<std::size_t>(c.frames), 0.0F);
  for (const Burst& b : c.bursts) {
    for (std::int64_t f = b.start; f < b.end; ++f) out[static_cast<std::size_t>(f)] = 1.0F;
  }
  return out;
}

TEST_P(SilenceScanTable, FindsTheSoundsWhateverTheChunking) {
  const ScanCase& c = GetParam();
  const std::vector<float> loud = signal(c);
  const std::vector<float> quiet(loud.size(), 0.0F);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SilenceScan scan(0.5F, c.min_length);
    for (std::size_t at = 0; at < loud.size(); at += chunk) {
      const std::size_t n = std::min(chunk, loud.size() - at);
      // The sound sits on the second channel only: any channel counts.
      const std::span<const float> chans[] = {std::span(quiet).subspan(at, n), std::span(loud).subspan(at, n)};
      scan.push(chans);
    }
    EXPECT_EQ(scan.position(), c.frames);
    EXPECT_EQ(scan.finish(c.pad_before, c.pad_after), c.want) << "chunk " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SilenceScanTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilenceScanTest, ThresholdIsStrictAndNonFiniteSamplesAreQuiet) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> samples = {0.5F, -0.5F, nan, inf, -inf, -0.51F, 0.0F};
  SilenceScan scan(0.5F, 0);
  const std::span<const float> chans[] = {samples};
  scan.push(chans);
  EXPECT_EQ(scan.finish(0, 0), (std::vector<FrameSpan>{{5, 6}}));
}

TEST(SilenceScanTest, AdvancedFramesCountAsSilence) {
  const std::vector<float> one = {1.0F};
  const std::span<const float> chans[] = {one};
  SilenceScan scan(0.0F, 100);
  scan.push(chans);
  scan.advance(99);  // 99 silent frames: the next loud frame lies 100 after the last
  scan.push(chans);
  scan.advance(-5);  // ignored
  SilenceScan split(0.0F, 100);
  split.push(chans);
  split.advance(100);
  split.push(chans);
  EXPECT_EQ(scan.finish(0, 0), (std::vector<FrameSpan>{{0, 101}}));
  EXPECT_EQ(split.finish(0, 0), (std::vector<FrameSpan>{{0, 1}, {101, 102}}));
  SilenceScan none(0.0F, 1);
  EXPECT_TRUE(none.finish(10, 10).empty());
}

}  // namespace silence_test
