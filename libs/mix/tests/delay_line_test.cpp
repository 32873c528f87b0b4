#include "davud/mix/delay_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace davud_mix::strip {
namespace {

// Feeds 1, 2, 3, ... in blocks of four through one channel.
struct Counting {
  DelayLine line;
  float next = 1.0F;
  std::vector<float> block() {
    std::vector<std::vector<float>> buffers{std::vector<float>(4)};
    for (float& s : buffers[0]) s = next++;
    line.process(buffers, 1, 4);
    return buffers[0];
  }
};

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
  EXPECT_EQ(c.block(), (std::vector<float>{0, 9, 10, 11}));
  EXPECT_EQ(c.block(), (std::vector<float>{12, 13, 14, 15}));
  c.line.set(3, 1);
  EXPECT_EQ(c.line.rings[0].size(), 8U);
  EXPECT_EQ(c.block(), (std::vector<float>{18, 19, 20, 21}));
}

TEST(DelayLine, ShrinkingSkipsTwoSamples) {
  Counting c;
  c.line.set(5, 1);
  c.block();
  c.block();  // outputs ... 3
  c.line.set(3, 1);
  // Input 9 now meets 6: the samples 4 and 5 are never heard.
  EXPECT_EQ(c.block(), (std::vector<float>{6, 7, 8, 9}));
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
  EXPECT_EQ(c.block(), (std::vector<float>{0, 0, 5, 6}));
}

}  // namespace
}  // namespace davud_mix::strip
