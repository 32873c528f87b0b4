#include "davud/plugin_guard/memory_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace memory_growth_test {

using davud_mix::guardian::MemoryGrowth;

struct GrowthCase {
  const char* what;
  std::vector<std::pair<double, std::uint64_t>> samples;  // seconds, bytes
  double rate;
};

// The rate is taken between the oldest and the newest sample the window
// keeps: a jump that left the window no longer counts, shrinking is no growth.
TEST(MemoryGrowth, RateOverTheKeptWindow) {
  const std::vector<GrowthCase> cases = {
      {"no sample", {}, 0.0},
      {"one sample", {{0.0, 1000}}, 0.0},
      {"steady growth", {{0.0, 0}, {0.5, 25'000'000}, {1.0, 50'000'000}}, 50.0e6},
      {"shrinking", {{0.0, 50'000'000}, {1.0, 10'000'000}}, 0.0},
      {"flat", {{0.0, 7}, {0.5, 7}, {1.0, 7}}, 0.0},
      // Seven samples: the first two left the five-sample window, with the jump between them.
      {"old jump forgotten",
       {{0.0, 0}, {0.5, 500'000'000}, {1.0, 500'000'000}, {1.5, 500'000'000}, {2.0, 500'000'000},
        {2.5, 500'000'000}, {3.0, 502'000'000}},
       1.0e6},
      {"same instant", {{1.0, 0}, {1.0, 100}}, 0.0},
  };
  for (const auto& c : cases) {
    MemoryGrowth growth;
    for (const auto& [seconds, bytes] : c.samples) growth.sample(seconds, bytes);
    EXPECT_DOUBLE_EQ(growth.bytes_per_second(), c.rate) << c.what;
  }
}

// The count is the process's own: memory written to shows in it.
TEST(MemoryGrowth, AnonymousResidentMemoryCountsWrittenMemory) {
  const auto before = davud_mix::guardian::anon_resident_bytes();
  ASSERT_TRUE(before.has_value());
  constexpr std::size_t kBytes = 64U << 20U;
  const auto held = std::make_unique<char[]>(kBytes);
  std::memset(held.get(), 1, kBytes);
  const auto after = davud_mix::guardian::anon_resident_bytes();
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, *before + kBytes / 2);
  EXPECT_EQ(held[kBytes - 1], 1);
}

}  // namespace memory_growth_test
