/*
 * Checks that ids of different kinds stay apart at compile time, and that they print, compare,
 * hash and convert to JSON as plain unsigned 64-bit numbers.
 */
#include "davud/model/ids.h"

#include <gtest/gtest.h>

#include <concepts>
#include <limits>
#include <unordered_set>

namespace ids_test_detail {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;

// Checked while compiling, so a conversion or shared comparison added to the ids stops the build
// of this test.
static_assert(!std::equality_comparable_with<TrackId, ClipId>, "ids of different kinds must not compare");
static_assert(!std::convertible_to<std::uint64_t, TrackId>, "a plain number is not an id");

TEST(Ids, DisplayAndDebugForms) {
  EXPECT_EQ(davud_model::ids::to_string(ClipId{12}), "12");
  EXPECT_EQ(davud_model::ids::debug_string(TrackId{7}), "TrackId(7)");
  EXPECT_EQ(davud_model::ids::debug_string(SourceId{3}), "SourceId(3)");
}

TEST(Ids, CompareAndHashByNumber) {
  // 2 and 10 tell number order from text order, in which "10" would come first.
  EXPECT_LT(TrackId{2}, TrackId{10});
  EXPECT_EQ(TrackId{5}, TrackId{5});
  std::unordered_set<ClipId> set{ClipId{1}, ClipId{1}, ClipId{2}};
  EXPECT_EQ(set.size(), 2U);
}

TEST(Ids, JsonForm) {
  EXPECT_EQ(davud_json::to_text(TrackId{7}), "7");
  // The largest 64-bit value, which neither a signed integer nor a double could carry exactly.
  EXPECT_EQ(davud_json::from_text<TrackId>("18446744073709551615"),
            TrackId{std::numeric_limits<std::uint64_t>::max()});
  const auto negative = davud_json::from_text<TrackId>("-1");
  ASSERT_FALSE(negative);
  EXPECT_TRUE(negative.error().message.starts_with("invalid value: integer `-1`")) << negative.error().message;
  const auto fraction = davud_json::from_text<ClipId>("2.5");
  ASSERT_FALSE(fraction);
  EXPECT_TRUE(fraction.error().message.starts_with("invalid type: floating point `2.5`")) << fraction.error().message;
  // A number in quotes is refused too.
  EXPECT_FALSE(davud_json::from_text<ClipId>("\"3\""));
}

}  // namespace ids_test_detail
