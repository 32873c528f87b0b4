/*
 * Checks the function that cuts a rectangle into a first part, a divider and a second part. The
 * gap comes off the extent first, the size rule is applied to what remains, and the result is then
 * held to the minimum side and the available room. A table fixes exact results, a second test
 * lists input that gives no result at all, and a third checks that the parts meet edge to edge for
 * many ratios on both axes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/kit/layout/split_rect.h"

namespace split_rect_test_detail {

using davud_kit::layout::Rect;
using davud_kit::layout::geometry::split_rect;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

// One row of the table: the arguments of the call, then the three rectangles and two extents
// expected back. Rows are filled by position, so the field order matters.
struct SplitCase {
  const char* name;
  Rect rect;
  SplitAxis axis;
  SplitSize size;
  float gap;
  float min_side;
  Rect first;
  Rect divider;
  Rect second;
  float first_extent;
  float available;
};

TEST(SplitRect, CutsARectangleIntoThreeParts) {
  const Rect r{0, 0, 100, 50};
  // With a width of 100 and a gap of 4 there are 96 to share. A second side fixed at 30 leaves 66
  // for the first. Two minimum sides of 60 do not fit, so both get 48. A gap of 300 is cut to the
  // full width and leaves 0 to share. A ratio of -1 is accepted and lifted to the minimum side of
  // 10.
  const SplitCase cases[] = {
      {"half", r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0, {0, 0, 48, 50}, {48, 0, 52, 50},
       {52, 0, 100, 50}, 48, 96},
      {"fixed second", r, SplitAxis::Horizontal, SplitSize::fixed_second(30), 4, 0, {0, 0, 66, 50},
       {66, 0, 70, 50}, {70, 0, 100, 50}, 66, 96},
      {"fixed first too big", r, SplitAxis::Horizontal, SplitSize::fixed_first(500), 4, 0, {0, 0, 96, 50},
       {96, 0, 100, 50}, {100, 0, 100, 50}, 96, 96},
      {"min side beats the rule", r, SplitAxis::Horizontal, SplitSize::fixed_first(5), 4, 60, {0, 0, 48, 50},
       {48, 0, 52, 50}, {52, 0, 100, 50}, 48, 96},
      {"gap wider than extent", r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 300, 0, {0, 0, 0, 50},
       {0, 0, 100, 50}, {100, 0, 100, 50}, 0, 0},
      {"zero width", {10, 0, 10, 50}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0, {10, 0, 10, 50},
       {10, 0, 10, 50}, {10, 0, 10, 50}, 0, 0},
      {"negative ratio", r, SplitAxis::Horizontal, SplitSize::ratio(-1), 4, 10, {0, 0, 10, 50}, {10, 0, 14, 50},
       {14, 0, 100, 50}, 10, 96},
      {"fixed second beyond room", r, SplitAxis::Horizontal, SplitSize::fixed_second(1000), 4, 0, {0, 0, 0, 50},
       {0, 0, 4, 50}, {4, 0, 100, 50}, 0, 96},
      {"vertical", {0, 0, 50, 100}, SplitAxis::Vertical, SplitSize::ratio(0.25F), 4, 0, {0, 0, 50, 24},
       {0, 24, 50, 28}, {0, 28, 50, 100}, 24, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = split_rect(c.rect, c.axis, c.size, c.gap, c.min_side);
    // The checks below dereference s, so a missing result has to end the test here.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->first, c.first);
    EXPECT_EQ(s->divider, c.divider);
    EXPECT_EQ(s->second, c.second);
    EXPECT_FLOAT_EQ(s->first_extent, c.first_extent);
    EXPECT_FLOAT_EQ(s->available, c.available);
  }
}

TEST(SplitRect, RefusesUnusableInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Rect r{0, 0, 100, 50};
  // The right edge lies left of the left edge. An empty rectangle is accepted in the table above;
  // a reversed one is refused.
  EXPECT_FALSE(split_rect({10, 0, 5, 50}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0));
  EXPECT_FALSE(split_rect({0, 10, 50, 5}, SplitAxis::Vertical, SplitSize::ratio(0.5F), 4, 0));
  EXPECT_FALSE(split_rect(r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), -1, 0));
  EXPECT_FALSE(split_rect(r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), nan, 0));
  EXPECT_FALSE(split_rect(r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, -1));
  // A finite size out of range is clamped, as the table shows, but NaN and infinity give no
  // result.
  EXPECT_FALSE(split_rect(r, SplitAxis::Horizontal, SplitSize::ratio(nan), 4, 0));
  EXPECT_FALSE(split_rect(r, SplitAxis::Horizontal, SplitSize::fixed_first(inf), 4, 0));
  EXPECT_FALSE(split_rect({0, 0, inf, 50}, SplitAxis::Horizontal, SplitSize::ratio(0.5F), 4, 0));
  // Negative zero compares equal to zero, so it has to pass the checks that refuse a negative gap
  // or minimum.
  EXPECT_TRUE(split_rect(r, SplitAxis::Horizontal, SplitSize::ratio(0.5F), -0.0F, -0.0F));
}

TEST(SplitRect, PartsCoverTheRectangleWithoutOverlap) {
  // The list includes both ends and a ratio beyond 1, where one of the parts has no extent left.
  for (float ratio : {0.0F, 0.1F, 0.33F, 0.5F, 0.9F, 1.0F, 2.0F}) {
    for (auto axis : {SplitAxis::Horizontal, SplitAxis::Vertical}) {
      const Rect r{3.5F, 7.25F, 211.0F, 97.0F};
      const auto s = split_rect(r, axis, SplitSize::ratio(ratio), 4, 0);
      ASSERT_TRUE(s);
      if (axis == SplitAxis::Horizontal) {
        EXPECT_EQ(s->first.left, r.left);
        // Neighbouring parts must share exactly the same float, hence EXPECT_EQ and not a
        // tolerance. A rounding difference here would leave a sliver or an overlap between them.
        EXPECT_EQ(s->first.right, s->divider.left);
        EXPECT_EQ(s->divider.right, s->second.left);
        EXPECT_EQ(s->second.right, r.right);
      } else {
        EXPECT_EQ(s->first.top, r.top);
        EXPECT_EQ(s->first.bottom, s->divider.top);
        EXPECT_EQ(s->divider.bottom, s->second.top);
        EXPECT_EQ(s->second.bottom, r.bottom);
      }
    }
  }
}

}  // namespace split_rect_test_detail
