/*
 * Moves, stretches and quantizes points of a re-time map and checks where the limits stop them.
 * The points start on the diagonal; map, clip and point ids or goals go to a function that returns
 * an edited copy, so one map can serve several calls. Moves and stretches also report the shift
 * really applied, quantizing the number of points that moved. When the clip shows only part of the
 * source, its visible edges may gain anchors first.
 */
#include <gtest/gtest.h>

#include "davud/engine/retime/time_points.h"

namespace retime_time_points_test {

namespace rt = davud_engine::retime;
using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::Clip;
using davud_model::retime::Retime;

constexpr std::int64_t kFrames = 100'000;

// A map of the whole source onto itself with points on the diagonal, and a
// clip that shows all of it (so no edge needs holding).
struct MapCase {
  Retime map = Retime::plain(SourceId{1}, kFrames);
  Clip clip = Clip::audio(ClipId{1}, "c", SourceId{1}, 0, 0, kFrames);

  // The position has to be one that add accepts, since its result is dereferenced at once.
  std::uint32_t point(std::int64_t source, std::int64_t at, bool anchor = false) {
    return *map.add(source, at, anchor);
  }
};

struct MoveCase {
  const char* name;
  std::int64_t delta;
  std::int64_t applied;
};

TEST(TimePointMoveTest, LimitsFromBothNeighbours) {
  // Point 1,000 after its left knot on both axes, its right neighbour far away.
  const MoveCase cases[] = {
      {"far_left", -10'000, -750},   // min step 250
      {"far_right", 10'000, 3'000},  // max step 4,000
      {"inside", 123, 123},
      {"zero", 0, 0},
  };
  for (const MoveCase& c : cases) {
    MapCase m;
    const auto id = m.point(1'000, 1'000);
    // Too far away to matter: its source step of 49,000 may shrink to 12,250, which would let the
    // point go up to 37,750, well past the left limit of 4,000.
    m.point(50'000, 50'000);
    const std::uint32_t ids[] = {id};
    const auto got = rt::moved(m.map, m.clip, ids, c.delta);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->second, c.applied) << c.name;
    EXPECT_EQ(got->first.point(id)->at, 1'000 + c.applied) << c.name;
    EXPECT_TRUE(got->first.sound()) << c.name;
  }
}

TEST(TimePointMoveTest, MinStepIsAtLeast64) {
  MapCase m;
  const auto id = m.point(100, 100);
  const std::uint32_t ids[] = {id};
  const auto got = rt::moved(m.map, m.clip, ids, -1'000);
  ASSERT_TRUE(got.has_value());
  // A quarter of 100 would be 25, but the floor of 64 wins, so the point stops at 64 and has moved
  // by -36.
  EXPECT_EQ(got->second, 64 - 100);
  EXPECT_EQ(rt::min_step(100), 64);
  EXPECT_EQ(rt::min_step(1'000), 250);
  EXPECT_EQ(rt::max_step(1'000), 4'000);
  EXPECT_EQ(rt::max_step(10), 64);
}

TEST(TimePointMoveTest, AnchorsStayAndSelectionsFollowPointOrder) {
  MapCase m;
  const auto anchor = m.point(10'000, 10'000, true);
  const auto a = m.point(20'000, 20'000);
  const auto b = m.point(30'000, 30'000);
  const std::uint32_t only_anchor[] = {anchor};
  EXPECT_FALSE(rt::moved(m.map, m.clip, only_anchor, 100).has_value());
  const std::uint32_t with_anchor[] = {anchor, a};
  const auto got = rt::moved(m.map, m.clip, with_anchor, 100);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->first.point(anchor)->at, 10'000);
  EXPECT_EQ(got->first.point(a)->at, 20'100);
  const std::uint32_t forward[] = {a, b};
  // Out of order and with b twice: the result must equal the plain selection, so b ends at 29,500,
  // not 29,000.
  const std::uint32_t shuffled[] = {b, a, b};
  EXPECT_EQ(rt::moved(m.map, m.clip, forward, -500), rt::moved(m.map, m.clip, shuffled, -500));
}

TEST(HoldEndsTest, AnchorsTheVisibleStartBeforeMovingAnInnerPoint) {
  MapCase m;
  m.clip = Clip::audio(ClipId{1}, "c", SourceId{1}, 10'000, 0, 60'000);  // shows 10,000 .. 70,000
  const auto id = m.point(20'000, 20'000);
  const std::uint32_t ids[] = {id};
  const auto got = rt::moved(m.map, m.clip, ids, 500);
  ASSERT_TRUE(got.has_value());
  // Without an anchor at 10,000, a straight line from 0 to the point, now at 20,500, would carry
  // source frame 10,000 to 10,250, and the visible start would slip.
  ASSERT_EQ(got->first.points.size(), 3U);
  EXPECT_TRUE(got->first.points[0].anchor);
  EXPECT_EQ(got->first.points[0].at, 10'000);
  EXPECT_TRUE(got->first.points[2].anchor);
  EXPECT_EQ(got->first.points[2].at, 70'000);

  MapCase near;
  // Shows 10,000 .. 99,970: the start is 30 frames from the point, the end 30 frames from the end
  // of the source.
  near.clip = Clip::audio(ClipId{1}, "c", SourceId{1}, 10'000, 0, 90'000 - 30);
  near.point(10'030, 10'030);
  Retime held = near.map;
  rt::hold_ends(held, near.clip, 10'030, 10'030);
  EXPECT_EQ(held.points.size(), 1U) << "less than 64 frames inside either edge";
}

TEST(StretchedTest, ScalesTheRunAroundThePivot) {
  MapCase m;
  const auto pivot = m.point(10'000, 10'000);
  const auto mid = m.point(10'400, 10'400);
  const auto handle = m.point(11'000, 11'000);
  const std::uint32_t ids[] = {pivot, mid, handle};
  // With true the last point is dragged and the first is the pivot: the span grows from 1,000 to
  // 1,500, so mid goes from 400 to 600 after the pivot.
  const auto got = rt::stretched(m.map, m.clip, ids, true, 500);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->second, 500);
  EXPECT_EQ(got->first.point(pivot)->at, 10'000);
  EXPECT_EQ(got->first.point(mid)->at, 10'600);
  EXPECT_EQ(got->first.point(handle)->at, 11'500);
  // Dragging the first point instead pivots on the last.
  const auto left = rt::stretched(m.map, m.clip, ids, false, 200);
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->second, 200);
  EXPECT_EQ(left->first.point(pivot)->at, 10'200);
  EXPECT_EQ(left->first.point(handle)->at, 11'000);
  // Squeezing is limited to a quarter of each source step.
  const auto squeezed = rt::stretched(m.map, m.clip, ids, true, -100'000);
  ASSERT_TRUE(squeezed.has_value());
  EXPECT_EQ(squeezed->first.point(handle)->at, 10'250);
}

TEST(StretchedTest, RefusesOnePointAndInnerAnchors) {
  MapCase m;
  const auto a = m.point(10'000, 10'000);
  m.point(10'500, 10'500, true);  // an anchor between the two ends
  const auto b = m.point(11'000, 11'000);
  const std::uint32_t one[] = {a};
  EXPECT_FALSE(rt::stretched(m.map, m.clip, one, true, 100).has_value());
  // The anchor is not selected but lies inside the span; growing 1,000 to 1,100 would push it to
  // 10,550, so the whole stretch is refused.
  const std::uint32_t across[] = {a, b};
  EXPECT_FALSE(rt::stretched(m.map, m.clip, across, true, 100).has_value());
}

TEST(QuantizedTest, CountsPointsThatMoved) {
  MapCase m;
  const auto a = m.point(1'000, 1'000);
  const auto b = m.point(5'000, 5'000);
  const rt::Goal same[] = {{a, 1'000}};
  const auto none = rt::quantized(m.map, m.clip, same);
  EXPECT_EQ(none.second, 0U);
  EXPECT_EQ(none.first, m.map);
  // a wants to go past what its left neighbour allows; b moves freely.
  const rt::Goal goals[] = {{a, 100}, {b, 5'200}, {77, 3}};
  const auto got = rt::quantized(m.map, m.clip, goals);
  // a counts although it stops at 250, a quarter of its 1,000 source step, short of its goal. Id
  // 77 names no point here and adds nothing to the count.
  EXPECT_EQ(got.second, 2U);
  EXPECT_EQ(got.first.point(a)->at, 250);
  EXPECT_EQ(got.first.point(b)->at, 5'200);
}

}  // namespace retime_time_points_test
