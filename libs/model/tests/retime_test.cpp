// Retime maps: adding points, mapping both ways, the enclosing knots, the
// render checks, the repair after loading and the JSON forms.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "davud/model/retime.h"

namespace retime_test {

using davud_model::SourceId;
using davud_model::retime::Knot;
using davud_model::retime::Retime;
using davud_model::retime::TimePoint;

// 2^40. plain cuts a length to this bound, and sanitize clamps positions to it on both sides of
// zero, so sums and differences of two bounded values stay far inside the 64-bit range.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// plain(48000) with a point at source 24000 played at 12000.
Retime squeezed() {
  // The knots (0, 0), (24000, 12000) and (48000, 48000) give two different ratios of played to
  // source frames: 12000 / 24000 = 0.5, then 36000 / 24000 = 1.5. A result therefore shows which
  // segment was used.
  Retime map = Retime::plain(SourceId{5}, 48000);
  EXPECT_EQ(map.add(24000, 12000, false), 1U);
  return map;
}

// Lengths of zero or less become 1 in both to and len, so even an empty source gives a segment
// with a span to divide by.
TEST(RetimePlain, Lengths) {
  for (const auto& [frames, len] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {-7, 1}, {48000, 48000}, {kLimit * 2, kLimit}}) {
    const Retime map = Retime::plain(SourceId{5}, frames);
    EXPECT_EQ(map.to, len);
    EXPECT_EQ(map.len, len);
    EXPECT_EQ(map.from, 0);
    EXPECT_EQ(map.start, 0);
    EXPECT_EQ(map.original, SourceId{5});
    EXPECT_EQ(map.audio, SourceId{5});
    EXPECT_EQ(map.next, 1U);
    EXPECT_TRUE(map.points.empty());
  }
}

// add wants at least 64 frames to both neighbouring knots, on the source side and on the played
// side, and the two ends count as knots. The neighbours are found by the played position.
TEST(RetimeAdd, SpacingAndIds) {
  Retime map = squeezed();
  EXPECT_EQ(map.next, 2U);
  EXPECT_EQ(map.knots(), (std::vector<Knot>{{0, 0}, {24000, 12000}, {48000, 48000}}));
  struct Case {
    std::int64_t source;
    std::int64_t at;
    bool added;
  };
  // (24050, 30000) falls between the knots played at 12000 and 48000. The played side has room,
  // but 24050 - 24000 = 50 is too little. Next to the start, 63 fails on either side and 64 is
  // just enough.
  for (const Case& c : std::vector<Case>{{24050, 30000, false},  // 50 frames after the previous knot's source
                                         {40000, 47950, false},  // 50 frames before the end, played side
                                         {100, 12050, false},    // behind its neighbour on the source side
                                         {63, 6000, false},      // 63 frames from the start, source side
                                         {6000, 63, false},
                                         {64, 64, true},
                                         {40000, 40000, true}}) {
    Retime copy = map;
    const auto id = copy.add(c.source, c.at, false);
    EXPECT_EQ(id.has_value(), c.added) << c.source << "/" << c.at;
    if (!c.added) {
      // Comparing whole maps shows that a refused add also leaves next alone, so a refusal uses up
      // no id.
      EXPECT_EQ(copy, map);
    }
  }
  EXPECT_EQ(map.add(40000, 40000, true), 2U);
  EXPECT_EQ(map.points.back(), (TimePoint{2, 40000, 40000, true}));
  // point returns a pointer into points, not a copy, so it must not be kept across an add that may
  // move the elements.
  EXPECT_EQ(map.point(2), &map.points.back());
  EXPECT_EQ(map.point(3), nullptr);

  // A counter that was 0 starts at 1; one at the last id stays there.
  Retime zero = Retime::plain(SourceId{1}, 1000);
  zero.next = 0;
  EXPECT_EQ(zero.add(500, 500, false), 1U);
  EXPECT_EQ(zero.next, 2U);
  Retime last = Retime::plain(SourceId{1}, 1000);
  // The counter stops at the highest value instead of wrapping to 0, an id that sanitize drops.
  last.next = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(last.add(500, 500, false), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(last.next, std::numeric_limits<std::uint32_t>::max());
}

TEST(RetimeAdd, FullMapRefuses) {
  // 262272 frames hold 4096 points exactly 64 apart, the last at 262144, so the spacing rule
  // refuses none of them.
  Retime map = Retime::plain(SourceId{1}, 4097 * 64 + 64);
  for (std::int64_t i = 1; i <= 4096; ++i) ASSERT_TRUE(map.add(i * 64, i * 64, false)) << i;
  EXPECT_EQ(map.points.size(), 4096U);
  EXPECT_FALSE(map.add(4097 * 64 - 1, 4097 * 64 - 1, false));
  EXPECT_FALSE(map.add(1, 1, false));
}

TEST(RetimeMapping, BothDirections) {
  struct Case {
    Retime map;
    std::int64_t source;
    std::int64_t at;
  };
  Retime rounding = Retime::plain(SourceId{1}, 1000);
  EXPECT_TRUE(rounding.add(200, 100, false));
  Retime shifted = Retime::plain(SourceId{1}, 1000);
  // 1500 source frames, -500 to 1000, now fill 1000 played frames from 2000 on. Source 0 lies 500
  // * 1000 / 1500 = 333.33 after the start, so 2333. In reverse, played 2100 gives -500 + 100 *
  // 1500 / 1000 = -350.
  shifted.from = -500;
  shifted.start = 2000;
  // Between knots the position is interpolated: source 36000 is 12000 past the knot (24000,
  // 12000), and 12000 * 1.5 = 18000 gives 30000. Before the first and after the last knot one
  // source frame is one played frame, so 48100 stays 48100.
  for (const Case& c : std::vector<Case>{
           {squeezed(), 36000, 30000},
           {squeezed(), -100, -100},
           {squeezed(), 48100, 48100},
           {squeezed(), 12000, 6000},
           {squeezed(), 24000, 12000},
           {rounding, 1, 1},
           {rounding, 3, 2},  // 1.5 rounds up
           {shifted, -500, 2000},
           {shifted, 0, 2333},  // 333.83 rounds down
           {squeezed(), kMin, kMin},
           {squeezed(), kMax, kMax},
       }) {
    EXPECT_EQ(c.map.at_of(c.source), c.at) << "source " << c.source;
  }
  EXPECT_EQ(squeezed().source_of(30000), 36000);
  EXPECT_EQ(squeezed().source_of(6000), 12000);
  EXPECT_EQ(rounding.source_of(1), 2);
  EXPECT_EQ(shifted.source_of(2100), -350);  // 150.5 rounds up

  // Far outside the knots the slope-1 continuation saturates instead of wrapping.
  Retime far = Retime::plain(SourceId{1}, 1000);
  // The last knot is now (1000, 2^40 + 1000), so kMax would land 2^40 above the largest value.
  far.start = kLimit;
  EXPECT_EQ(far.at_of(kMax), kMax);
  far.start = -kLimit;
  EXPECT_EQ(far.at_of(kMin), kMin);
}

TEST(RetimeMapping, BesideAndNearest) {
  Retime map = squeezed();
  using Pair = std::pair<Knot, Knot>;
  // beside looks up by played position. Exactly on an inner knot it leaves that knot out and gives
  // the ones around it; one frame earlier, at 11999, the knot itself is the right-hand one.
  EXPECT_EQ(map.beside(12000), (Pair{{0, 0}, {48000, 48000}}));
  EXPECT_EQ(map.beside(24000), (Pair{{24000, 12000}, {48000, 48000}}));
  EXPECT_EQ(map.beside(11999), (Pair{{0, 0}, {24000, 12000}}));
  // Outside the ends both halves are the same knot, so the span between them is zero and cannot be
  // divided by.
  EXPECT_EQ(map.beside(-5), (Pair{{0, 0}, {0, 0}}));
  EXPECT_EQ(map.beside(60000), (Pair{{48000, 48000}, {48000, 48000}}));

  ASSERT_TRUE(map.add(40000, 40000, false));
  // The distance is taken on the played side and the limit is inclusive: 12063 and 11937 are both
  // 63 away from 12000, 12064 is 64 away.
  EXPECT_EQ(map.point_near(12063, 63), &map.points[0]);
  EXPECT_EQ(map.point_near(11937, 63), &map.points[0]);
  EXPECT_EQ(map.point_near(12064, 63), nullptr);
  EXPECT_EQ(map.point_near(26000, 14000), &map.points[0]);  // equally near both: the earlier
  // From kMin to 12000 is more than kMax frames, so a plain signed subtraction would overflow
  // here.
  EXPECT_EQ(map.point_near(kMin, kMax), nullptr);
  // The start knot is at distance 0 but is not found: the ends are not points.
  EXPECT_EQ(Retime::plain(SourceId{1}, 10).point_near(0, 100), nullptr);
}

// A segment must advance on both sides with a ratio of played to source frames from 0.25 to 4,
// limits included, for the map to be sound. An offset in start alone leaves a map even.
TEST(RetimeChecks, SoundAndEven) {
  struct Case {
    std::string name;
    Retime map;
    bool sound;
    bool even;
  };
  Retime two = squeezed();
  EXPECT_TRUE(two.add(40000, 40000, false));  // ratios 0.5, 1.75 and 1
  auto with_point = [](std::int64_t source, std::int64_t at) {
    Retime map = Retime::plain(SourceId{1}, 10000);
    // Pushed directly because add would refuse a point such as (0, 500), which has no source
    // distance to the start.
    map.points.push_back({1, source, at, false});
    return map;
  };
  Retime shifted = Retime::plain(SourceId{1}, 1000);
  shifted.start = 300;
  Retime backwards = Retime::plain(SourceId{1}, 1000);
  backwards.to = -5;
  for (const Case& c : std::vector<Case>{
           {"plain", Retime::plain(SourceId{1}, 48000), true, true},
           {"shifted", shifted, true, true},
           {"two points", two, true, false},
           {"ratio 0.2", with_point(5000, 1000), false, false},
           {"ratio 4.5", with_point(1000, 4500), false, false},
           {"ratio 4", with_point(1000, 4000), true, false},
           {"ratio 0.25", with_point(4000, 1000), true, false},
           {"flat segment", with_point(0, 500), false, false},
           {"ends reversed", backwards, false, false},
       }) {
    EXPECT_EQ(c.map.sound(), c.sound) << c.name;
    EXPECT_EQ(c.map.is_even(), c.even) << c.name;
  }
}

TEST(RetimeRepair, Sanitize) {
  Retime map = Retime::plain(SourceId{1}, 1000);
  map.to = kMin;
  map.from = -kLimit * 2;
  map.start = kLimit * 3;
  map.len = 0;
  // from is clamped before to is compared with it, so to ends up one frame above the clamped value
  // and not above the original one.
  map.sanitize();
  EXPECT_EQ(map.from, -kLimit);
  EXPECT_EQ(map.to, -kLimit + 1);
  EXPECT_EQ(map.start, kLimit);
  EXPECT_EQ(map.len, 1);

  Retime points = Retime::plain(SourceId{1}, 1000);
  points.next = 3;
  points.points = {
      {7, 600, 600, false},   // kept (after sorting it comes third)
      {0, 100, 100, false},   // id 0: dropped
      {2, 200, 200, true},    // kept
      {2, 300, 300, false},   // the same id again: dropped
      {4, 150, 400, false},   // not beyond the previous kept knot on the source side: dropped
      {5, 1000, 900, false},  // at the end on the source side: dropped
      {6, 900, 1000, false},  // at the end on the played side: dropped
  };
  // The points are sorted by played position before they are checked. That puts {4, 150, 400}
  // after {2, 200, 200}, where its source runs backwards; sorted by source it would have come
  // first and stayed.
  points.sanitize();
  EXPECT_EQ(points.points, (std::vector<TimePoint>{{2, 200, 200, true}, {7, 600, 600, false}}));
  EXPECT_EQ(points.next, 8U);

  Retime lowered = Retime::plain(SourceId{1}, 1000);
  lowered.next = 50;
  // Only 10 frames from the start, which add would refuse. The repair asks for rising knots, not
  // for the 64-frame gap.
  lowered.points = {{3, 10, 10, false}};
  lowered.sanitize();
  EXPECT_EQ(lowered.next, 50U);  // never lowered

  Retime many = Retime::plain(SourceId{1}, 100000);
  many.next = 2;
  for (std::uint32_t i = 0; i < 5000; ++i) many.points.push_back({i + 1, i + 1, i + 1, false});
  many.sanitize();
  EXPECT_EQ(many.points.size(), 4096U);
  // The surplus is cut before the counter is set: ids 1 to 4096 remain, so next is 4097 and not
  // 5001.
  EXPECT_EQ(many.next, 4097U);

  Retime top = Retime::plain(SourceId{1}, 1000);
  top.points = {{std::numeric_limits<std::uint32_t>::max(), 10, 10, false}};
  top.sanitize();
  EXPECT_EQ(top.next, std::numeric_limits<std::uint32_t>::max());
}

TEST(RetimeJson, Forms) {
  Retime map = squeezed();
  map.original = SourceId{3};
  map.points[0].anchor = true;
  const std::string text = davud_json::to_text(map, davud_json::Layout::Compact);
  EXPECT_EQ(text, R"({"original":3,"from":0,"to":48000,"audio":5,"start":0,"len":48000,)"
                  R"("points":[{"id":1,"source":24000,"at":12000,"anchor":true}],"next":2})");
  EXPECT_EQ(davud_json::from_text<Retime>(text), map);
  map.polyphonic = true;
  EXPECT_EQ(davud_json::from_text<Retime>(davud_json::to_text(map)), map);
  EXPECT_NE(davud_json::to_text(map, davud_json::Layout::Compact).find(R"("next":2,"polyphonic":true})"), std::string::npos);

  const auto bare = davud_json::from_text<Retime>(R"({"original":1,"from":0,"to":100,"audio":2,"start":0,"len":100})");
  ASSERT_TRUE(bare) << bare.error().text();
  EXPECT_TRUE(bare->points.empty());
  // Reading does no repair: an absent next is simply 0 until sanitize raises it, and add also
  // treats 0 as 1.
  EXPECT_EQ(bare->next, 0U);
  EXPECT_FALSE(bare->polyphonic);
  Retime repaired = *bare;
  repaired.sanitize();
  EXPECT_EQ(repaired.next, 1U);
  // The array form takes the values in the order the object form writes them. Optional ones at the
  // end may be absent, as anchor is in [1,5,6].
  EXPECT_EQ(davud_json::from_text<Retime>(R"([1,0,100,2,0,100,[[1,5,6]],9,true])").value().points,
            (std::vector<TimePoint>{{1, 5, 6, false}}));

  struct Bad {
    std::string text;
    std::string error;
  };
  // The large numbers are the first that do not fit: 2^32 for u32 and 2^63 for i64. A repeated
  // field is reported at once, before missing ones are looked for. The message for a short array
  // counts all 9 fields, although the last three are optional.
  for (const Bad& b : std::vector<Bad>{
           {R"({"from":0,"to":100,"audio":2,"start":0,"len":100})", "missing field `original`"},
           {R"({"original":1,"from":0,"to":100,"audio":2,"start":0})", "missing field `len`"},
           {R"({"original":1,"original":1})", "duplicate field `original`"},
           {R"([1,0,100,2,0])", "invalid length 5, expected struct Retime with 9 elements"},
           {R"([1,0,100,2,0,100,[],1,false,0])", "invalid length 10, expected fewer elements in array"},
           {R"("map")", "invalid type: string \"map\", expected struct Retime"},
           {R"({"original":-1,"from":0,"to":100,"audio":2,"start":0,"len":100})", "invalid value: integer `-1`, expected u64"},
           {R"({"original":1,"from":0,"to":100,"audio":2,"start":0,"len":100,"next":4294967296})",
            "invalid value: integer `4294967296`, expected u32"},
           {R"({"original":1,"from":0,"to":9223372036854775808,"audio":2,"start":0,"len":100})",
            "invalid value: integer `9223372036854775808`, expected i64"},
       }) {
    const auto read = davud_json::from_text<Retime>(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().message, b.error) << b.text;
  }
  for (const Bad& b : std::vector<Bad>{
           {R"({"source":1,"at":2})", "missing field `id`"},
           {R"([1,2])", "invalid length 2, expected struct TimePoint with 4 elements"},
           {R"(true)", "invalid type: boolean `true`, expected struct TimePoint"},
           {R"({"id":-1,"source":1,"at":2})", "invalid value: integer `-1`, expected u32"},
       }) {
    const auto read = davud_json::from_text<TimePoint>(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().message, b.error) << b.text;
  }
  EXPECT_EQ(davud_json::from_text<TimePoint>(R"({"at":2,"source":1,"id":4})"), (TimePoint{4, 1, 2, false}));
}

}  // namespace retime_test
