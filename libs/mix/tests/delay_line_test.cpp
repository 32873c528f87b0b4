/*
 * Checks a delay that works in place on blocks of samples, with one ring for each channel. `set`
 * fixes the delay and the channel count, and `process` then replaces each input sample with one
 * sent earlier. History lives on between calls, so the numbers a test expects depend on the blocks
 * before. Counted inputs let each output name the sample it came from. The last tests fill a ring
 * stock by hand, because a provisioned line must live on that memory alone.
 */
#include "davud/mix/delay_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.h"

namespace davud_mix::strip {
namespace delay_line_test_detail {

// Feeds 1, 2, 3, ... in blocks of four through one channel.
struct Counting {
  DelayLine line;
  // Runs on across blocks and changes of delay, so an output of 9 is the ninth sample sent.
  float next = 1.0F;
  std::vector<float> block() {
    std::vector<std::vector<float>> buffers{std::vector<float>(4)};
    for (float& s : buffers[0]) s = next++;
    line.process(buffers, 1, 4);
    return buffers[0];
  }
};

// The ring is the next power of two strictly above the delay: 1000 fits in 1024, but 1024 needs
// 2048. A delay of 2'000'000 is cut to 1'048'576, and there the ring is just one place longer than
// the delay.
TEST(DelayLine, RingLengthsFollowTheDelay) {
  struct Case {
    std::size_t delay;
    std::size_t stored;
    std::size_t ring;
  };
  for (const Case c : {Case{1000, 1000, 1024}, Case{1024, 1024, 2048}, Case{2'000'000, 1'048'576, 1'048'577},
                       Case{3, 3, 4}}) {
    DelayLine line;
    line.set(c.delay, 2);
    EXPECT_EQ(line.delay, c.stored) << c.delay;
    ASSERT_EQ(line.rings.size(), 2U);
    EXPECT_EQ(line.rings[0].size(), c.ring) << c.delay;
    EXPECT_EQ(line.rings[1].size(), c.ring) << c.delay;
  }
}

TEST(DelayLine, GrowingKeepsHistoryAndShrinkingSkips) {
  Counting c;
  c.line.set(3, 1);
  EXPECT_EQ(c.block(), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(c.block(), (std::vector<float>{2, 3, 4, 5}));
  EXPECT_EQ(c.block(), (std::vector<float>{6, 7, 8, 9}));
  c.line.set(5, 1);
  EXPECT_EQ(c.line.rings[0].size(), 8U);
  // The next input is 13, which a delay of 5 pairs with 8. The old ring of four places held only 9
  // to 12, so the first output is silence and the history resumes at 9.
  EXPECT_EQ(c.block(), (std::vector<float>{0, 9, 10, 11}));
  EXPECT_EQ(c.block(), (std::vector<float>{12, 13, 14, 15}));
  c.line.set(3, 1);
  // Shrinking gives no memory back: the ring stays at eight places though a delay of 3 would fit
  // in four.
  EXPECT_EQ(c.line.rings[0].size(), 8U);
  // Input 21 now meets 18. The last output was 15, so 16 and 17 are dropped.
  EXPECT_EQ(c.block(), (std::vector<float>{18, 19, 20, 21}));
}

TEST(DelayLine, ShrinkingSkipsTwoSamples) {
  Counting c;
  c.line.set(5, 1);
  // Eight inputs at a delay of 5 give five zeros, then 1, 2 and 3.
  c.block();
  c.block();  // outputs ... 3
  c.line.set(3, 1);
  // Input 9 now meets 6: the samples 4 and 5 are never heard.
  EXPECT_EQ(c.block(), (std::vector<float>{6, 7, 8, 9}));
}

// Every sample comes out exactly `delay` samples later, silence before the
// first, on each channel: for delays that fill their ring all but one place
// and ones that leave it half empty, and blocks from one sample to longer
// than the ring, in turn.
TEST(DelayLine, EverySampleComesOutItsDelayLater) {
  // The block of 1500 is longer than even the 1024 places that a delay of 512 needs, so one call
  // has to run round each ring at least once.
  const std::size_t blocks[] = {1, 7, 64, 333, 1500, 2, 511};
  for (const std::size_t delay : {std::size_t{1}, std::size_t{3}, std::size_t{255}, std::size_t{256}, std::size_t{300},
                                  std::size_t{511}, std::size_t{512}}) {
    SCOPED_TRACE(delay);
    DelayLine line;
    line.set(delay, 2);
    std::size_t sent = 0;
    for (int round = 0; round < 3; ++round) {
      for (const std::size_t frames : blocks) {
        std::vector<std::vector<float>> buffers(2, std::vector<float>(frames));
        for (std::size_t j = 0; j < frames; ++j) {
          buffers[0][j] = static_cast<float>(sent + j + 1);
          // The negated count makes a mix-up of the two channels' rings show as a wrong sign.
          buffers[1][j] = -static_cast<float>(sent + j + 1);
        }
        line.process(buffers, 2, frames);
        for (std::size_t j = 0; j < frames; ++j) {
          const std::size_t n = sent + j;
          // Sample n carries n + 1, so with a delay of 3 sample 5 must come out as 3. The
          // comparison comes first because the unsigned subtraction would wrap for n below the
          // delay.
          const float want = n < delay ? 0.0F : static_cast<float>(n - delay + 1);
          ASSERT_EQ(buffers[0][j], want) << "sample " << n;
          ASSERT_EQ(buffers[1][j], -want) << "sample " << n;
        }
        sent += frames;
      }
    }
  }
}

TEST(DelayLine, ZeroDelayPassesThrough) {
  DelayLine line;
  line.set(0, 1);
  std::vector<std::vector<float>> buffers{{1, 2, 3}};
  line.process(buffers, 1, 3);
  EXPECT_EQ(buffers[0], (std::vector<float>{1, 2, 3}));

}

TEST(DelayLine, ClearSilencesHistoryButKeepsDelay) {
  Counting c;
  c.line.set(2, 1);
  c.block();
  c.line.clear();
  EXPECT_EQ(c.line.delay, 2U);
  // Samples 3 and 4 were still waiting in the ring; two zeros take their places before 5 and 6
  // come through.
  EXPECT_EQ(c.block(), (std::vector<float>{0, 0, 5, 6}));
}


// A line provisioned from a stock delays exactly like one that allocates as
// it goes, through growing delays and changing channel counts, and never
// allocates or frees once provisioned.
TEST(DelayLine, ProvisionedLinesGrowInPlaceAndSoundTheSame) {
  struct Step {
    std::size_t delay;
    std::size_t channels;
  };
  const Step steps[] = {{0, 1}, {3, 1}, {3, 3}, {100, 3}, {0, 2}, {250, 2}, {40, 3}, {255, 1}, {7, 3}};
  // 255 is the longest delay among the steps, so rings of this size serve them all without
  // growing.
  const std::size_t room = ring_length_for(255);
  RingStock stock;
  for (int i = 0; i < 4; ++i) stock.lists.emplace_back().reserve(kStockedChannels);
  for (int i = 0; i < 3; ++i) stock.rings.emplace_back().reserve(room);
  // Room for what the line hands back is reserved too, as adding to a full vector would allocate.
  stock.spent_rings.reserve(3);
  stock.spent_lists.reserve(4);

  DelayLine growing;
  DelayLine provisioned;
  growing.set(2, 2);
  provisioned.set(2, 2);
  ASSERT_TRUE(provisioned.provision(3, room, stock));
  EXPECT_EQ(stock.spent_rings.size(), 2U) << "the two rings in use were replaced, keeping their content";

  std::vector<std::vector<float>> a(3, std::vector<float>(64));
  std::vector<std::vector<float>> b = a;
  float next = 1.0F;
  std::size_t allocations = 0;
  std::size_t frees = 0;
  for (const Step step : steps) {
    growing.set(step.delay, step.channels);
    // Six blocks of 64 make 384 samples, more than the longest delay, so each step runs until its
    // own input comes out.
    for (int block = 0; block < 6; ++block) {
      for (std::size_t c = 0; c < 3; ++c) {
        for (float& x : a[c]) x = next++;
      }
      // Copied before `growing` overwrites `a`, and before the counter starts.
      b = a;
      growing.process(a, step.channels, 64);
      const davud_testing::AllocationCounter counter;
      // The change of delay falls inside the counted stretch, since that is where a line might
      // need new memory.
      if (block == 0) provisioned.set(step.delay, step.channels);
      provisioned.process(b, step.channels, 64);
      allocations += counter.allocations();
      frees += counter.frees();
      ASSERT_EQ(a, b) << "delay " << step.delay << ", " << step.channels << " channels";
    }
  }
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(frees, 0U);
}

// Each stage adds only what the call before lacked, so a failed call must leave the line and the
// stock fit for another try.
TEST(DelayLine, AShortStockIsReported) {
  RingStock stock;
  DelayLine line;
  EXPECT_FALSE(line.provision(2, 64, stock)) << "no channel lists";
  stock.lists.emplace_back().reserve(kStockedChannels);
  stock.lists.emplace_back().reserve(kStockedChannels);
  stock.spent_lists.reserve(2);
  EXPECT_FALSE(line.provision(2, 64, stock)) << "no rings";
  stock.rings.emplace_back().reserve(64);
  stock.rings.emplace_back().reserve(64);
  EXPECT_TRUE(line.provision(2, 64, stock));
  EXPECT_TRUE(line.provision(2, 64, stock)) << "a provisioned line needs nothing more";
}

}  // namespace delay_line_test_detail
}  // namespace davud_mix::strip
