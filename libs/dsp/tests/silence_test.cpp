/*
 * Checks that SilenceScan turns blocks of multichannel audio into the frame ranges that hold
 * sound. A scan is fed with push, or with skip for frames known to be silent; both advance its
 * position, and finish then consumes the scan, pads the ranges and returns them. The table drives
 * joining, splitting and padding with several block sizes, since block borders must not change the
 * result. The separate tests cover the threshold, skipped frames, channels of unequal length and
 * the end of the 64-bit range.
 */
#include "davud/dsp/offline/silence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace silence_test {

using davud_dsp::offline::FrameRange;
using davud_dsp::offline::SilenceScan;

// Loud frames (value 1) at the listed runs, silence elsewhere.
struct Burst {
  // Half-open: end is the first frame after the sound, so {100, 200} is 100 loud frames.
  std::int64_t start, end;
};

// gap goes into the scan itself, while the pads are given to finish, after the sounds have been
// found.
struct ScanCase {
  const char* name;
  std::int64_t frames;
  std::vector<Burst> bursts;
  std::uint64_t gap, pad_before, pad_after;
  std::vector<FrameRange> want;
};

// Sounds join when fewer than gap silent frames lie between them: with gap 11, 10 silent frames
// join and 12 split. Pads widen each range afterwards, are clipped to 0 and the scan's position,
// and merge ranges that overlap or touch: {10, 20} and {30, 40} padded by 5 become {5, 25} and
// {25, 45}, hence {5, 45}.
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
    {"gap_zero_joins_neighbours_only", 100, {{10, 13}, {14, 15}, {16, 17}}, 0, 0, 0, {{10, 13}, {14, 15}, {16, 17}}},
    {"pads_reach_neither_below_zero_nor_past_position", 100, {{3, 5}, {97, 98}}, 1, 10, 10, {{0, 15}, {87, 100}}},
    {"pads_merge_touching_ranges", 100, {{10, 20}, {30, 40}}, 1, 5, 5, {{5, 45}}},
    {"pads_one_short_of_touching_stay_apart", 100, {{10, 20}, {30, 40}}, 1, 4, 5, {{6, 25}, {26, 45}}},
    {"loud_to_the_last_frame", 50, {{40, 50}}, 1, 0, 100, {{40, 50}}},
};

class SilenceScanTable : public testing::TestWithParam<ScanCase> {};

// Bursts must lie inside [0, frames), as they index the buffer directly.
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
  // Blocks of one frame put a border inside every sound and gap, 7 puts borders at uneven places,
  // and 4096 takes the short cases in a single push.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SilenceScan scan{.gap = c.gap, .threshold = 0.5F};
    for (std::size_t at = 0; at < loud.size(); at += chunk) {
      const std::size_t n = std::min(chunk, loud.size() - at);
      // The sound sits on the second channel only: any channel counts.
      const std::span<const float> chans[] = {std::span(quiet).subspan(at, n), std::span(loud).subspan(at, n)};
      scan.push(chans);
    }
    // The position is read before finish, which is called on an rvalue and uses the scan up; each
    // block size therefore gets its own scan.
    EXPECT_EQ(scan.position, static_cast<std::uint64_t>(c.frames));
    EXPECT_EQ(std::move(scan).finish(c.pad_before, c.pad_after), c.want) << "chunk " << chunk;
  }
}

// gtest requires these names to be unique and made of letters, digits and underscores, so a new
// case needs such a name.
INSTANTIATE_TEST_SUITE_P(Table, SilenceScanTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only -0.51 at index 5 exceeds 0.5 in magnitude; samples equal to the threshold do not count.
TEST(SilenceScanTest, ThresholdIsStrictAndNonFiniteSamplesAreQuiet) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> samples = {0.5F, -0.5F, nan, inf, -inf, -0.51F, 0.0F};
  SilenceScan scan{.threshold = 0.5F};
  const std::span<const float> chans[] = {samples};
  scan.push(chans);
  EXPECT_EQ(std::move(scan).finish(0, 0), (std::vector<FrameRange>{{5, 6}}));
}

TEST(SilenceScanTest, SkippedFramesCountAsSilence) {
  const std::vector<float> one = {1.0F};
  const std::span<const float> chans[] = {one};
  SilenceScan scan{.gap = 100, .threshold = 0.0F};
  scan.push(chans);
  scan.skip(99);  // 99 silent frames: the next loud frame lies 100 after the last
  scan.push(chans);
  SilenceScan split{.gap = 100, .threshold = 0.0F};
  split.push(chans);
  // One more skipped frame makes the silence as long as gap: the second sound lands on frame 101
  // and starts its own range.
  split.skip(100);
  split.push(chans);
  EXPECT_EQ(std::move(scan).finish(0, 0), (std::vector<FrameRange>{{0, 101}}));
  EXPECT_EQ(std::move(split).finish(0, 0), (std::vector<FrameRange>{{0, 1}, {101, 102}}));
  // Pads widen sounds but never create one, so a scan that was fed nothing stays empty.
  SilenceScan none{.gap = 1};
  EXPECT_TRUE(std::move(none).finish(10, 10).empty());
}

// A block whose channels differ in length: a frame past a channel's end is
// quiet for that channel, and the position moves by the longest channel.
TEST(SilenceScanTest, ChannelsOfDifferentLengths) {
  const std::vector<float> short_loud = {1.0F, 1.0F};
  const std::vector<float> long_quiet_then_loud = {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  SilenceScan scan{.gap = 1, .threshold = 0.5F};
  const std::span<const float> block[] = {short_loud, long_quiet_then_loud};
  scan.push(block);
  EXPECT_EQ(scan.position, 6u);
  // Swapping the channels shows that neither the first nor the last one sets the block's length.
  // This block covers frames 6 to 11, with 6, 7 and 11 loud; frame 5 of the first block joins 6
  // and 7 across the border, giving {5, 8}.
  const std::span<const float> reversed[] = {long_quiet_then_loud, short_loud};
  scan.push(reversed);
  EXPECT_EQ(scan.position, 12u);
  EXPECT_EQ(std::move(scan).finish(0, 0), (std::vector<FrameRange>{{0, 2}, {5, 8}, {11, 12}}));
}

// Positions saturate rather than wrap, at the top of the 64-bit range.
TEST(SilenceScanTest, PositionSaturates) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<float> loud = {1.0F, 1.0F};
  const std::span<const float> chans[] = {loud};
  SilenceScan scan{.gap = 1, .threshold = 0.5F};
  // Leaves room for one frame of the two pushed next. The sound starts at kMax - 1, so the front
  // pad moves it to kMax - 4, and the back pad must stop at kMax instead of wrapping to a small
  // number.
  scan.skip(kMax - 1);
  scan.push(chans);
  EXPECT_EQ(scan.position, kMax);
  scan.skip(5);
  EXPECT_EQ(scan.position, kMax);
  EXPECT_EQ(std::move(scan).finish(3, 3), (std::vector<FrameRange>{{kMax - 4, kMax}}));
}

}  // namespace silence_test
