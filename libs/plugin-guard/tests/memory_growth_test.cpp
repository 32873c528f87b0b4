#include "davud/plugin_guard/memory_growth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace memory_growth_test {

using davud_plugin_guard::MemoryGrowth;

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

struct BlameCase {
  const char* what;
  // Memory bytes at each sample, half a second apart, and the heap counts
  // of names 0 to 3 at the same samples.
  std::vector<std::uint64_t> bytes;
  std::vector<std::vector<std::int64_t>> counts;
  std::vector<std::size_t> blamed;
};

// The growth is blamed on the counts that grew by at least a quarter of it
// over the window, the largest first; none where no count explains it.
TEST(MemoryGrowth, GrowthIsBlamedOnTheCountsThatExplainIt) {
  constexpr std::int64_t kMb = 1'000'000;
  const std::vector<BlameCase> cases = {
      {"one sample", {0}, {{0, 0, 0, 100 * kMb}}, {}},
      {"one leaks among steady ones",
       {0, 50 * kMb, 100 * kMb},
       {{5, 7, 0, 0}, {5, 7, 0, 50 * kMb}, {5, 7, 1, 99 * kMb}},
       {3}},
      {"grown outside the calls (no count grew)", {0, 50 * kMb, 100 * kMb}, {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}}, {}},
      {"every count too small", {0, 100 * kMb}, {{0, 0, 0, 0}, {20 * kMb, 20 * kMb, 20 * kMb, 20 * kMb}}, {}},
      {"two leak, the larger first", {0, 100 * kMb}, {{0, 0, 0, 0}, {0, 30 * kMb, 0, 60 * kMb}}, {3, 1}},
      {"taken but never written", {0, 10 * kMb}, {{0, 0, 0, 0}, {0, 0, 500 * kMb, 0}}, {2}},
      {"a count that went down", {0, 100 * kMb}, {{0, 90 * kMb, 0, 0}, {0, 0, 0, 0}}, {}},
      {"memory shrank", {100 * kMb, 0}, {{0, 0, 0, 0}, {0, 0, 0, 100 * kMb}}, {}},
      // Seven samples: the leak in the first two left the window.
      {"an old leak forgotten",
       {0, 100 * kMb, 100 * kMb, 100 * kMb, 100 * kMb, 100 * kMb, 140 * kMb},
       {{0, 0, 0, 0},
        {100 * kMb, 0, 0, 0},
        {100 * kMb, 0, 0, 0},
        {100 * kMb, 0, 0, 0},
        {100 * kMb, 0, 0, 0},
        {100 * kMb, 0, 0, 0},
        {100 * kMb, 0, 40 * kMb, 0}},
       {2}},
  };
  for (const auto& c : cases) {
    MemoryGrowth growth;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      growth.sample(0.5 * static_cast<double>(i), c.bytes[i], c.counts[i]);
    }
    EXPECT_EQ(growth.grown_by(), c.blamed) << c.what;
  }
}

// The count is the process's own: memory written to shows in it.
TEST(MemoryGrowth, AnonymousResidentMemoryCountsWrittenMemory) {
  const auto before = davud_plugin_guard::anon_resident_bytes();
  ASSERT_TRUE(before.has_value());
  constexpr std::size_t kBytes = 64U << 20U;
  const auto held = std::make_unique<char[]>(kBytes);
  std::memset(held.get(), 1, kBytes);
  const auto after = davud_plugin_guard::anon_resident_bytes();
  ASSERT_TRUE(after.has_value());
  EXPECT_GE(*after, *before + kBytes / 2);
  EXPECT_EQ(held[kBytes - 1], 1);
}

}  // namespace memory_growth_test
