// A mapped source's checks: each stretch is checked once, the first failed
// check (or a mark from elsewhere) makes the audio damaged for good, and the
// user is told once.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "davud/model/integrity.h"

namespace davud_model::source {
namespace integrity_test_detail {

struct Recorded {
  std::vector<std::uint64_t> checked;
  std::set<std::uint64_t> spoiled;
  bool overview_whole = true;
  int told = 0;
};

Integrity made(Recorded& seen, std::uint64_t frames) {
  Integrity::Checks checks{
      .stretch = [&seen](std::uint64_t s) {
        seen.checked.push_back(s);
        return !seen.spoiled.contains(s);
      },
      .overview = [&seen] { return seen.overview_whole; }};
  return Integrity(frames, std::move(checks), "tone.wav", 48'000, [&seen] { ++seen.told; });
}

TEST(Integrity, EachStretchIsCheckedOnceAndAFailureDamagesForGood) {
  Recorded seen;
  seen.spoiled = {5};
  const Integrity integrity = made(seen, 10 * Integrity::kStretch + 1);
  EXPECT_TRUE(integrity.verify(0, 2 * Integrity::kStretch));
  EXPECT_TRUE(integrity.verify(100, Integrity::kStretch + 1));  // nothing new to check
  EXPECT_EQ(seen.checked, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(integrity.verify(10 * Integrity::kStretch, 20 * Integrity::kStretch)) << "the short last stretch";
  EXPECT_FALSE(integrity.damaged());
  EXPECT_FALSE(integrity.verify(4 * Integrity::kStretch, 6 * Integrity::kStretch));
  EXPECT_TRUE(integrity.damaged());
  EXPECT_EQ(seen.told, 1);
  // Damaged stays damaged, even where every stretch checked passed, and the user is told once.
  EXPECT_FALSE(integrity.verify(0, 1));
  EXPECT_FALSE(integrity.verify_all());
  integrity.mark_damaged();
  EXPECT_EQ(seen.told, 1);
}

TEST(Integrity, TheWholeAudioIncludesItsOverviewAndAMarkFromElsewhereCounts) {
  Recorded seen;
  seen.overview_whole = false;
  const Integrity wiped = made(seen, 3 * Integrity::kStretch);
  EXPECT_TRUE(wiped.verify(0, 3 * Integrity::kStretch));
  EXPECT_FALSE(wiped.verify_all());
  EXPECT_EQ(seen.told, 1);

  Recorded other;
  const Integrity whole = made(other, 3 * Integrity::kStretch);
  EXPECT_TRUE(whole.verify_all());
  EXPECT_EQ(other.checked.size(), 3u);
  whole.mark_damaged();  // pages of its file found gone
  EXPECT_TRUE(whole.damaged());
  EXPECT_FALSE(whole.verify_all());
  EXPECT_EQ(other.told, 1);
  EXPECT_EQ(whole.source(), "tone.wav");
}

}  // namespace integrity_test_detail
}  // namespace davud_model::source
