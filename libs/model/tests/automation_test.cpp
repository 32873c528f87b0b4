// Automation lanes: values at any position over every curve shape and on
// step lanes, the point and range edits, shifting, thinning, the playhead
// cursor and the JSON forms of points and lanes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/model/automation.h"

namespace automation_test {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationPoint;
using davud_model::automation::AutoParam;
using davud_model::automation::bent;
using davud_model::automation::LaneCursor;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kFloatMax = std::numeric_limits<float>::max();
// The two ends of the position range, where one step further overflows a signed integer, which is
// undefined behaviour in C++. Tests use them to exercise code that computes `start - 1`, `end + 1`
// or the distance between two points.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Fills in the parameter and points and leaves the rest of the lane at its defaults. The points go
// in as given, without the clamping and snapping of `set_point`, so callers list them in position
// order.
AutomationLane lane(AutoParam param, std::vector<AutomationPoint> points) {
  AutomationLane out;
  out.param = std::move(param);
  out.points = std::move(points);
  return out;
}

using Points = std::vector<AutomationPoint>;

// The expected numbers fit a power curve with exponent 1 + 4 * |curve|. At t = 0.5 a curve of 1
// gives 1 - 0.5^5 = 0.96875 and a curve of 0.5 gives 1 - 0.5^3 = 0.875; negative curves mirror
// this, with 0.5^5 = 0.03125 for -1.
TEST(AutomationBent, Shapes) {
  struct Case {
    double t;
    float curve;
    double shaped;
  };
  // Finite inputs are clamped, t to 0..1 and the curve to -1..1, so a curve of 3 acts like 1. A
  // NaN or infinite curve counts as straight instead: infinity at 0.25 gives 0.25, not the value
  // for a curve of 1. The ends 0 and 1 stay fixed whatever the bend.
  for (const Case& c : std::vector<Case>{{0.5, 0.0F, 0.5},
                                         {0.5, 1.0F, 0.96875},
                                         {0.5, -1.0F, 0.03125},
                                         {0.5, 0.5F, 0.875},
                                         {0.5, -0.5F, 0.125},
                                         {0.5, 3.0F, 0.96875},
                                         {0.5, kNaN, 0.5},
                                         {0.25, kInf, 0.25},
                                         {1.5, 0.0F, 1.0},
                                         {1.5, kNaN, 1.0},
                                         {-2.0, 0.7F, 0.0},
                                         {1.0, -1.0F, 1.0},
                                         {0.0, 1.0F, 0.0}}) {
    EXPECT_DOUBLE_EQ(bent(c.t, c.curve), c.shaped) << "t " << c.t << " curve " << c.curve;
  }
}

TEST(AutomationValueAt, EveryShapeAndMode) {
  struct Case {
    AutoParam param;
    Points points;
    std::int64_t pos;
    float value;
  };
  // A point's curve bends the segment that leaves it, so in these two-point lanes the first curve
  // is the one that counts. Halfway, at 150, the shaped fraction is scaled by the rise of 10:
  // 0.96875 gives 9.6875 on `fast` and 0.03125 gives 0.3125 on `slow`.
  const Points straight = {{100, 0.0F, 0.0F}, {200, 10.0F, 0.0F}};
  const Points fast = {{100, 0.0F, 1.0F}, {200, 10.0F, 0.0F}};
  const Points slow = {{100, 0.0F, -1.0F}, {200, 10.0F, 0.0F}};
  const Points half = {{100, 0.0F, 0.5F}, {200, 10.0F, 0.0F}};
  // Two points at one position make a jump. At 100 itself the lookup gives the first one's 0;
  // beyond it the line starts from the second one's 4, so 150 reads 4 + 6 / 2 = 7.
  const Points stacked = {{100, 0.0F, 0.0F}, {100, 4.0F, 0.0F}, {200, 10.0F, 0.0F}};
  // On a mute the same rise is a step: 199 still reads 0 and 200 reads 1, with nothing in between.
  // The curve of a step lane's point has no effect either, as the send mute row shows.
  const Points mute = {{100, 0.0F, 0.0F}, {200, 1.0F, 0.0F}};
  const auto plugin = AutoParam::plugin(0, "x");
  const auto vol = AutoParam::volume();
  for (const Case& c : std::vector<Case>{
           {vol, {}, 150, -7.5F},  // the fallback
           {vol, {{100, 3.0F, 1.0F}}, -5, 3.0F},
           {vol, {{100, 3.0F, 1.0F}}, 500, 3.0F},
           {plugin, straight, 50, 0.0F},
           {plugin, straight, 100, 0.0F},
           {plugin, straight, 150, 5.0F},
           {plugin, straight, 125, 2.5F},
           {plugin, straight, 200, 10.0F},
           {plugin, straight, 1000, 10.0F},
           {plugin, fast, 150, 9.6875F},
           {plugin, slow, 150, 0.3125F},
           {plugin, half, 150, 8.75F},
           {plugin, stacked, 100, 0.0F},  // at or before the first point: its value
           {plugin, stacked, 150, 7.0F},
           {AutoParam::mute(), mute, 199, 0.0F},
           {AutoParam::mute(), mute, 200, 1.0F},
           {AutoParam::send_mute(1), {{0, 1.0F, 1.0F}, {10, 0.0F, 0.0F}}, 9, 1.0F},
           {AutoParam::send_level(1), {{0, -144.0F, 0.0F}, {10, 0.0F, 0.0F}}, 5, -72.0F},
           {plugin, {{kMin, 0.0F, 0.0F}, {kMax, 10.0F, 0.0F}}, 0, 5.0F},  // 128-bit differences
       }) {
    // The tolerance absorbs float rounding. It also covers the row over the whole 64-bit range,
    // where position 0 is not quite the exact middle yet reads as 5.
    EXPECT_NEAR(lane(c.param, c.points).value_at(c.pos, -7.5F), c.value, 1e-5F)
        << c.param.label() << " at " << c.pos;
  }
}

TEST(AutomationValueAt, ExtremePluginValuesStayFinite) {
  // The difference of two values near the float limits overflows a float;
  // the lookup still gives the value at the point and a finite value between.
  const AutomationLane wide = lane(AutoParam::plugin(1, "x"), {{0, -kFloatMax, 0.0F}, {100, kFloatMax, 0.0F}});
  EXPECT_EQ(wide.value_at(0, 0.0F), -kFloatMax);
  // Position 1 is a hundredth of the way up a rise of twice the float limit: -1 + 0.02 = -0.98
  // times the limit.
  EXPECT_FLOAT_EQ(wide.value_at(1, 0.0F), -kFloatMax * 0.98F);
  for (std::int64_t pos : {1, 50, 99}) EXPECT_TRUE(std::isfinite(wide.value_at(pos, 0.0F))) << pos;
}

// A cursor carries state from one lookup to the next. That state may affect the work done but not
// the result, so each lookup with a cursor is checked against one without.
TEST(AutomationCursor, FollowsAPlayheadLikeAFreshLookup) {
  // The C++ standard fixes this engine's output for a given seed, so a failure can be repeated
  // with the same lanes.
  std::mt19937_64 random(11);
  for (const AutoParam& param : {AutoParam::plugin(0, "x"), AutoParam::mute()}) {
    AutomationLane l = lane(param, {});
    std::int64_t at = -500;
    for (int i = 0; i < 300; ++i) {
      at += static_cast<std::int64_t>(random() % 50);  // repeated positions included
      // Initialisers in braces are evaluated left to right, so the value is drawn before the curve
      // on every compiler. The curve comes out as -1, -0.5, 0, 0.5 or 1.
      l.points.push_back({at, static_cast<float>(random() % 100) / 10.0F, static_cast<float>(random() % 5) / 2.0F - 1.0F});
    }
    LaneCursor cursor;
    // Forward playback in steps of 3, from before the first point to beyond the last, with one
    // cursor kept throughout. Steps may cross several points or stay between the same two.
    for (std::int64_t pos = -700; pos < at + 300; pos += 3) {
      ASSERT_EQ(l.value_at(pos, 0.5F, cursor), l.value_at(pos, 0.5F)) << pos;
    }
    // The same cursor then jumps back and forth, including to both ends of the position range, so
    // it must cope with a position far behind the one it last saw.
    for (std::int64_t pos : {std::int64_t{0}, at, std::int64_t{-600}, kMax, kMin, std::int64_t{100}}) {
      ASSERT_EQ(l.value_at(pos, 0.5F, cursor), l.value_at(pos, 0.5F)) << pos;
    }
    // A cursor set far above the 300 points must still lead to the right value, so its number
    // cannot be trusted as an index.
    LaneCursor wild{1'000'000};
    EXPECT_EQ(l.value_at(7, 0.5F, wild), l.value_at(7, 0.5F));
  }
  LaneCursor cursor;
  // With no points the fallback comes back, as in the lookup without a cursor.
  EXPECT_EQ(lane(AutoParam::volume(), {}).value_at(5, -3.0F, cursor), -3.0F);
}

// A stretch holds the position it was found for, and every position it
// holds has the bits of a fresh lookup there: at its ends, beside each
// point, at the ends of the range.
TEST(AutomationStretch, HoldsTheLookupsValueOverItsPositions) {
  struct Case {
    const char* name;
    AutoParam param;
    Points points;
  };
  const auto plugin = AutoParam::plugin(0, "x");
  // The lanes cover the shapes that end a stretch in different ways: no point at all, a segment
  // one position long from 300 to 301, jumps at a shared position, steps, and spans or values
  // whose difference overflows their own type.
  const std::vector<Case> cases = {
      {"empty", AutoParam::volume(), {}},
      {"one point", AutoParam::volume(), {{100, -3.0F, 0.5F}}},
      {"straight", AutoParam::volume(), {{0, -12.0F, 0.0F}, {96'000, 0.0F, 0.0F}}},
      {"curves", plugin, {{-50, 1.0F, 1.0F}, {100, 9.0F, -0.5F}, {300, 2.0F, kNaN}, {301, 7.0F, 0.0F}}},
      {"stacked", plugin, {{100, 0.0F, 0.0F}, {100, 4.0F, 0.0F}, {200, 10.0F, 0.0F}, {200, -1.0F, 0.0F}}},
      {"steps", AutoParam::mute(), {{0, 0.0F, 0.0F}, {100, 1.0F, 0.0F}, {101, 0.0F, 0.0F}, {250, 1.0F, 0.0F}}},
      {"whole range", plugin, {{kMin, 0.0F, 0.0F}, {kMax, 10.0F, 0.0F}}},
      {"near the float limits", plugin, {{0, -kFloatMax, 0.0F}, {100, kFloatMax, 0.0F}}},
  };
  // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, while a NaN
  // would equal an identical NaN.
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const Case& c : cases) {
    const AutomationLane l = lane(c.param, c.points);
    std::vector<std::int64_t> probes = {kMin, kMin + 1, -1000, -1, 0, 1, 57, 150, 299, 96'000, kMax - 1, kMax};
    for (const AutomationPoint& p : c.points) {
      for (std::int64_t d : {-2, -1, 0, 1, 2}) {
        // The limits are moved to the other side so that neither the test nor the sum overflows.
        // For a point at `kMax` and d = 1 the check is `kMax <= kMax - 1`, which fails, and the
        // probe is skipped.
        if ((d < 0 && p.at >= kMin - d) || (d >= 0 && p.at <= kMax - d)) probes.push_back(p.at + d);
      }
    }
    for (const std::int64_t pos : probes) {
      const auto stretch = l.stretch_at(pos, -7.5F);
      ASSERT_TRUE(stretch.holds(pos)) << c.name << " at " << pos;
      // Every stretch is read at each probe it claims to hold, not just at the one it was found
      // for. A stretch reaching one position too far past a point would differ from the fresh
      // lookup here.
      for (const std::int64_t at : probes) {
        if (!stretch.holds(at)) continue;
        ASSERT_EQ(bits(stretch.value_at(at)), bits(l.value_at(at, -7.5F)))
            << c.name << ": found at " << pos << ", read at " << at;
      }
      // `first` and `last` both belong to the stretch, so both must read like a fresh lookup.
      for (const std::int64_t at : {stretch.first, stretch.last}) {
        ASSERT_EQ(bits(stretch.value_at(at)), bits(l.value_at(at, -7.5F)))
            << c.name << ": found at " << pos << ", its end " << at;
      }
    }
  }
  // A default stretch holds no position, so a caller that keeps one between lookups can start from
  // it: the first `holds` fails and leads to a real lookup.
  EXPECT_FALSE(davud_model::automation::LaneStretch{}.holds(0)) << "made empty";
}

TEST(AutomationEdit, SetPointClampsSnapsAndKeepsCurves) {
  struct Case {
    AutoParam param;
    float value;
    float stored;
  };
  // A NaN is stored as 0, other values are clamped to the parameter's range, and mutes then snap
  // to 0 or 1 with 0.5 going up. Infinities end at the nearest limit, which for a plugin is the
  // largest finite float, so a stored value is finite in each row.
  for (const Case& c : std::vector<Case>{{AutoParam::volume(), 20.0F, 12.0F},
                                         {AutoParam::volume(), -200.0F, -144.0F},
                                         {AutoParam::volume(), kNaN, 0.0F},
                                         {AutoParam::volume(), -kInf, -144.0F},
                                         {AutoParam::pan(0), 3.0F, 1.0F},
                                         {AutoParam::send_pan(2), kInf, 1.0F},
                                         {AutoParam::mute(), 0.5F, 1.0F},
                                         {AutoParam::mute(), 0.49F, 0.0F},
                                         {AutoParam::send_mute(0), kNaN, 0.0F},
                                         {AutoParam::send_mute(0), 7.0F, 1.0F},
                                         {AutoParam::plugin(3, "x"), kInf, kFloatMax},
                                         {AutoParam::plugin(3, "x"), -kInf, -kFloatMax},
                                         {AutoParam::plugin(3, "x"), 1e30F, 1e30F}}) {
    AutomationLane l = lane(c.param, {});
    l.set_point(10, c.value);
    // Checked with ASSERT because the next lines index the first point.
    ASSERT_EQ(l.points.size(), 1U);
    EXPECT_EQ(l.points[0].value, c.stored) << c.param.label() << " " << c.value;
    EXPECT_EQ(l.points[0].curve, 0.0F);
  }

  AutomationLane l = lane(AutoParam::volume(), {{0, 0.0F, 0.0F}, {100, -6.0F, 0.75F}});
  // Setting an existing position replaces its value and keeps its curve, here 0.75. A new position
  // is inserted in order and starts out straight.
  l.set_point(100, -3.0F);
  l.set_point(50, -1.0F);
  EXPECT_EQ(l.points, (Points{{0, 0.0F, 0.0F}, {50, -1.0F, 0.0F}, {100, -3.0F, 0.75F}}));
  // `put` sets the curve too, even on an existing point. It is clamped, so 5 becomes 1, and a NaN
  // becomes 0.
  l.put(50, -2.0F, 5.0F);
  l.put(70, -2.5F, kNaN);
  EXPECT_EQ(l.points, (Points{{0, 0.0F, 0.0F}, {50, -2.0F, 1.0F}, {70, -2.5F, 0.0F}, {100, -3.0F, 0.75F}}));
  EXPECT_TRUE(l.set_curve(0, -0.25F));
  // The position has to match a point exactly; there is none at 1, so the call reports false and
  // adds nothing.
  EXPECT_FALSE(l.set_curve(1, 0.5F));
  EXPECT_EQ(l.points[0].curve, -0.25F);
  AutomationLane m = lane(AutoParam::mute(), {{0, 0.0F, 0.0F}});
  // A mute lane still stores a curve, clamped from -3 to -1, although its lookups step and ignore
  // it.
  EXPECT_TRUE(m.set_curve(0, -3.0F));
  EXPECT_EQ(m.points[0].curve, -1.0F);
}

// Gives the point whose curve shapes the segment at a position. A segment includes its start but
// not its end, so 100 belongs to the first one, while 300, the last point, starts none. Step lanes
// have no segments to bend and give nothing.
TEST(AutomationEdit, SegmentStart) {
  const AutomationLane l = lane(AutoParam::volume(), {{100, 0.0F, 0.5F}, {200, -6.0F, 0.0F}, {300, -3.0F, 0.0F}});
  EXPECT_EQ(l.segment_start(99), std::nullopt);
  EXPECT_EQ(l.segment_start(100), (AutomationPoint{100, 0.0F, 0.5F}));
  EXPECT_EQ(l.segment_start(250), (AutomationPoint{200, -6.0F, 0.0F}));
  EXPECT_EQ(l.segment_start(300), std::nullopt);
  EXPECT_EQ(lane(AutoParam::mute(), {{0, 0.0F, 0.0F}, {10, 1.0F, 0.0F}}).segment_start(5), std::nullopt);
  EXPECT_EQ(lane(AutoParam::volume(), {}).segment_start(5), std::nullopt);
}

TEST(AutomationEdit, ClearRange) {
  struct Case {
    std::int64_t start;
    std::int64_t end;
    std::size_t removed;
  };
  // The end is exclusive: 100..200 removes only the point at 100, and reaching the point at 300
  // takes an end of 301. Empty and inverted ranges remove nothing.
  for (const Case& c : std::vector<Case>{{100, 100, 0}, {100, 200, 1}, {200, 100, 0}, {0, 301, 3}, {kMin, kMax, 3}}) {
    AutomationLane l = lane(AutoParam::volume(), {{100, 0.0F, 0.0F}, {200, -1.0F, 0.0F}, {300, -2.0F, 0.0F}});
    EXPECT_EQ(l.clear_range(c.start, c.end), c.removed) << c.start << ".." << c.end;
    EXPECT_EQ(l.points.size(), 3 - c.removed);
  }
}

// Unlike in `clear_range`, both ends belong to the written range. Guard points at `start - 1` and
// `end + 1` pin the old curve, so that lines to the neighbouring points do not lean towards the
// new value.
TEST(AutomationEdit, WriteRange) {
  struct Case {
    std::string name;
    AutoParam param;
    Points before;
    std::int64_t start;
    std::int64_t end;
    float value;
    Points after;
  };
  const auto vol = AutoParam::volume();
  // In the row with points inside, the old line reads -6 * 999 / 1500 = -3.996 at 999, which
  // becomes the guard in front. The guard at 2001 takes the old value at 2000, which is -6 - 6 *
  // 500 / 1500 = -8. A point already at `end + 1` is kept with its curve instead of being replaced
  // by a guard. At either end of the position range there is no room for a guard on that side, so
  // none is added.
  for (const Case& c : std::vector<Case>{
           {"empty lane", vol, {}, 1000, 2000, -10.0F,
            {{999, 0.0F, 0.0F}, {1000, -10.0F, 0.0F}, {2000, -10.0F, 0.0F}, {2001, 0.0F, 0.0F}}},
           {"inverted range", vol, {{5, -1.0F, 0.0F}}, 2000, 1000, -10.0F, {{5, -1.0F, 0.0F}}},
           {"point after the range kept", vol, {{2001, -3.0F, 0.5F}}, 1000, 2000, -10.0F,
            {{999, -3.0F, 0.0F}, {1000, -10.0F, 0.0F}, {2000, -10.0F, 0.0F}, {2001, -3.0F, 0.5F}}},
           {"points inside replaced", vol, {{0, 0.0F, 0.0F}, {1500, -6.0F, 0.0F}, {3000, -12.0F, 0.0F}}, 1000, 2000,
            -20.0F,
            {{0, 0.0F, 0.0F}, {999, -3.996F, 0.0F}, {1000, -20.0F, 0.0F}, {2000, -20.0F, 0.0F},
             {2001, -8.0F, 0.0F}, {3000, -12.0F, 0.0F}}},
           {"clamped and snapped", AutoParam::mute(), {}, 10, 20, 0.7F,
            {{9, 0.0F, 0.0F}, {10, 1.0F, 0.0F}, {20, 1.0F, 0.0F}, {21, 0.0F, 0.0F}}},
           // A range at or before 0 keeps the curve before it as well.
           {"range from 0", vol, {}, 0, 100, -10.0F,
            {{-1, 0.0F, 0.0F}, {0, -10.0F, 0.0F}, {100, -10.0F, 0.0F}, {101, 0.0F, 0.0F}}},
           {"negative range", vol, {{-500, -6.0F, 0.0F}}, -100, 100, 6.0F,
            {{-500, -6.0F, 0.0F}, {-101, -6.0F, 0.0F}, {-100, 6.0F, 0.0F}, {100, 6.0F, 0.0F}, {101, -6.0F, 0.0F}}},
           {"up to the last position", vol, {}, kMax - 10, kMax, 3.0F,
            {{kMax - 11, 0.0F, 0.0F}, {kMax - 10, 3.0F, 0.0F}, {kMax, 3.0F, 0.0F}}},
           {"from the first position", vol, {}, kMin, kMin + 10, 3.0F,
            {{kMin, 3.0F, 0.0F}, {kMin + 10, 3.0F, 0.0F}, {kMin + 11, 0.0F, 0.0F}}},
       }) {
    AutomationLane l = lane(c.param, c.before);
    // The last argument stands in for the old curve when the lane is empty, which is why the
    // guards in those rows hold 0.
    l.write_range(c.start, c.end, c.value, 0.0F);
    // Ends the test on a wrong count, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(l.points.size(), c.after.size()) << c.name;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(l.points[i].at, c.after[i].at) << c.name << " point " << i;
      EXPECT_NEAR(l.points[i].value, c.after[i].value, 1e-5F) << c.name << " point " << i;
      EXPECT_EQ(l.points[i].curve, c.after[i].curve) << c.name << " point " << i;
    }
  }
}

TEST(AutomationEdit, WriteRangeKeepsTheCurveOutsideTheRange) {
  // Straight lanes, ranges before, across and after 0: every position outside
  // start - 1 ..= end + 1 reads as before the write.
  const std::vector<Points> lanes = {
      {},
      {{-3000, -20.0F, 0.0F}, {-200, 0.0F, 0.0F}, {400, -9.0F, 0.0F}, {5000, 3.0F, 0.0F}},
      {{700, -4.0F, 0.0F}},
      {{-50, 2.0F, 0.0F}, {40, -2.0F, 0.0F}},
  };
  const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{-1000, -500}, {-100, 100}, {0, 300}, {300, 800}};
  for (const Points& points : lanes) {
    for (const auto& [start, end] : ranges) {
      const AutomationLane before = lane(AutoParam::volume(), points);
      AutomationLane after = before;
      // The fallback -1 matches the one in the lookups below, so the empty lane is expected to
      // read -1 outside the range both before and after.
      after.write_range(start, end, -30.0F, -1.0F);
      // Before the range the curve is the same; after it, the guard holds
      // the value at `end` one sample late, so the line there may lean by up
      // to one sample's slope (at most 0.015 dB on these lanes).
      for (std::int64_t pos = -4000; pos <= 6000; pos += 7) {
        // Skips the written range together with its two guard positions, leaving the part that
        // must not change.
        if (pos >= start - 1 && pos <= end + 1) continue;
        const float tolerance = pos < start ? 1e-4F : 0.02F;
        ASSERT_NEAR(after.value_at(pos, -1.0F), before.value_at(pos, -1.0F), tolerance)
            << "range " << start << ".." << end << " at " << pos << " on " << points.size() << " points";
      }
      // Exact comparison works here: both edges hold -30 and nothing is left between them, so the
      // line is flat.
      for (std::int64_t pos = start; pos <= end; pos += 5) ASSERT_EQ(after.value_at(pos, -1.0F), -30.0F);
    }
  }
}

// Points at or after `from` move by `delta`, with results held between 0 and the last position.
// Points that stay are not touched, and no two points may end up on the same position.
TEST(AutomationEdit, ShiftFrom) {
  struct Case {
    Points before;
    std::int64_t from;
    std::int64_t delta;
    Points after;
  };
  // In the second row 500 and 900 would land at -500 and -100; both are held at 0, the earlier one
  // survives, and it now comes before the point at 100. In the third row the moved point lands on
  // one that stayed, and the one that stayed wins. In the fourth row both sums would overflow, so
  // they stop at `kMax` and again the earlier one is kept.
  for (const Case& c : std::vector<Case>{
           {{{100, 1.0F, 0.0F}, {500, 2.0F, 0.0F}, {900, 3.0F, 0.0F}}, 500, 100,
            {{100, 1.0F, 0.0F}, {600, 2.0F, 0.0F}, {1000, 3.0F, 0.0F}}},
           {{{100, 1.0F, 0.0F}, {500, 2.0F, 0.0F}, {900, 3.0F, 0.0F}}, 500, -1000,
            {{0, 2.0F, 0.0F}, {100, 1.0F, 0.0F}}},
           {{{100, 1.0F, 0.0F}, {500, 2.0F, 0.0F}}, 500, -400, {{100, 1.0F, 0.0F}}},  // lands on a point that stayed
           {{{100, 1.0F, 0.0F}, {500, 2.0F, 0.0F}}, 0, kMax, {{kMax, 1.0F, 0.0F}}},
           {{{-50, 1.0F, 0.0F}}, -100, 10, {{0, 1.0F, 0.0F}}},
           {{{100, 1.0F, 0.0F}}, 200, -500, {{100, 1.0F, 0.0F}}},
       }) {
    AutomationLane l = lane(AutoParam::volume(), c.before);
    l.shift_from(c.from, c.delta);
    EXPECT_EQ(l.points, c.after) << c.from << " by " << c.delta;
  }
}

TEST(AutomationEdit, Thin) {
  struct Case {
    AutoParam param;
    Points before;
    float tolerance;
    Points after;
  };
  // On `line` the inner points lie exactly on the line between the ends, so even a tolerance of 0
  // removes them.
  const Points line = {{0, 0.0F, 0.0F}, {10, 1.0F, 0.0F}, {20, 2.0F, 0.0F}, {30, 3.0F, 0.0F}};
  // The point at 10 is 0.05 off the line from 0 to 20, so a tolerance of 0.1 drops it and 0.01
  // keeps it. The one at 30 is 0.5 off the line from 20 to 40 and stays in both cases.
  const Points bumpy = {{0, 0.0F, 0.0F}, {10, 1.05F, 0.0F}, {20, 2.0F, 0.0F}, {30, 3.5F, 0.0F}, {40, 4.0F, 0.0F}};
  // The point at 10 lies on the line by value but starts a bent segment, so it stays, and so does
  // the point at 20 where that segment ends. Only the one at 30 can go.
  const Points curved = {{0, 0.0F, 0.0F}, {10, 1.0F, 0.5F}, {20, 2.0F, 0.0F}, {30, 3.0F, 0.0F}, {40, 4.0F, 0.0F}};
  const auto plugin = AutoParam::plugin(0, "x");
  // A negative or NaN tolerance removes nothing. Mute lanes are left alone even when all their
  // values are equal, and the first and last points are kept in each row.
  for (const Case& c : std::vector<Case>{
           {plugin, line, 0.1F, {{0, 0.0F, 0.0F}, {30, 3.0F, 0.0F}}},
           {plugin, line, 0.0F, {{0, 0.0F, 0.0F}, {30, 3.0F, 0.0F}}},
           {plugin, line, -0.1F, line},
           {plugin, line, kNaN, line},
           {AutoParam::mute(), {{0, 0.0F, 0.0F}, {10, 0.0F, 0.0F}, {20, 0.0F, 0.0F}}, 1.0F,
            {{0, 0.0F, 0.0F}, {10, 0.0F, 0.0F}, {20, 0.0F, 0.0F}}},
           {plugin, {{0, 0.0F, 0.0F}, {10, 1.0F, 0.0F}}, 1.0F, {{0, 0.0F, 0.0F}, {10, 1.0F, 0.0F}}},
           {plugin, bumpy, 0.1F, {{0, 0.0F, 0.0F}, {20, 2.0F, 0.0F}, {30, 3.5F, 0.0F}, {40, 4.0F, 0.0F}}},
           {plugin, bumpy, 0.01F, bumpy},
           {plugin, curved, 0.1F, {{0, 0.0F, 0.0F}, {10, 1.0F, 0.5F}, {20, 2.0F, 0.0F}, {40, 4.0F, 0.0F}}},
       }) {
    AutomationLane l = lane(c.param, c.before);
    // The return value is the number of points removed. The unsigned subtraction cannot wrap, as
    // no row expects more points than it starts with.
    EXPECT_EQ(l.thin(c.tolerance), c.before.size() - c.after.size());
    EXPECT_EQ(l.points, c.after) << c.param.label() << " tolerance " << c.tolerance;
  }
}

TEST(AutomationJson, PointsAndLanes) {
  auto compact = [](const auto& v) { return davud_json::to_text(v, davud_json::Layout::Compact); };
  // A curve of zero is left out, and so is -0.0, which compares equal to zero. Reading fills the
  // missing key with 0 again.
  EXPECT_EQ(compact(AutomationPoint{5, 0.5F, 0.0F}), R"({"at":5,"value":0.5})");
  EXPECT_EQ(compact(AutomationPoint{5, 0.5F, -0.0F}), R"({"at":5,"value":0.5})");
  EXPECT_EQ(compact(AutomationPoint{-5, -144.0F, -0.25F}), R"({"at":-5,"value":-144.0,"curve":-0.25})");
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"({"at":5,"value":1})"), (AutomationPoint{5, 1.0F, 0.0F}));
  // Reading clamps the curve, 5 to 1, but keeps a value of 300: a point alone does not say which
  // parameter it belongs to, so there is no range to hold it to.
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"({"at":5,"value":1,"curve":5})"), (AutomationPoint{5, 1.0F, 1.0F}));
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"({"value":300,"at":5,"x":null})"), (AutomationPoint{5, 300.0F, 0.0F}));
  // Points are also read from arrays in field order, where the curve may be left out.
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"([5,1,-0.25])"), (AutomationPoint{5, 1.0F, -0.25F}));
  EXPECT_EQ(davud_json::from_text<AutomationPoint>(R"([5,1])"), (AutomationPoint{5, 1.0F, 0.0F}));

  const AutomationLane written = lane(AutoParam::send_pan(2), {{0, -1.0F, 0.5F}, {100, 1.0F, 0.0F}});
  EXPECT_EQ(compact(written),
            R"({"param":{"SendPan":2},"points":[{"at":0,"value":-1.0,"curve":0.5},{"at":100,"value":1.0}],"enabled":true})");
  EXPECT_EQ(davud_json::from_text<AutomationLane>(compact(written)), written);
  // JSON cannot hold the NaN, so the point at 200 does not survive the trip. The reader drops just
  // that point instead of failing the lane, and the result equals the lane without it.
  AutomationLane unreadable = written;
  unreadable.points.push_back({200, kNaN, 0.0F});
  EXPECT_EQ(davud_json::from_text<AutomationLane>(compact(unreadable)), written);

  const auto off = davud_json::from_text<AutomationLane>(R"({"param":"Mute","points":[[0,1]]})");
  ASSERT_TRUE(off);
  // A lane without the `enabled` key reads as off, although a newly made lane is on, as the
  // comparison below shows. Writing the key even when it is true is therefore needed.
  EXPECT_FALSE(off->enabled);
  EXPECT_EQ(davud_json::from_text<AutomationLane>(R"(["Volume",[],true])"), lane(AutoParam::volume(), {}));

  struct Bad {
    std::string text;
    std::string error;
  };
  // An array of one element is too short because the value is required; the message still names
  // all 3 fields, though two are enough. A position must be an integer, so 1.5 is refused rather
  // than rounded.
  for (const Bad& b : std::vector<Bad>{
           {R"({"value":1})", "missing field `at`"},
           {R"({"at":1})", "missing field `value`"},
           {R"({"at":1,"value":1,"at":2})", "duplicate field `at`"},
           {R"({"at":1.5,"value":1})", "invalid type: floating point `1.5`, expected i64"},
           {R"([1])", "invalid length 1, expected struct AutomationPoint with 3 elements"},
           {R"("x")", "invalid type: string \"x\", expected struct AutomationPoint"},
       }) {
    const auto read = davud_json::from_text<AutomationPoint>(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().message, b.error);
  }
  // The last row fails inside the parameter, and its message comes through the lane reader
  // unchanged.
  for (const Bad& b : std::vector<Bad>{
           {R"({"points":[]})", "missing field `param`"},
           {R"({"param":"Volume"})", "missing field `points`"},
           {R"({"param":"Volume","points":[],"points":[]})", "duplicate field `points`"},
           {R"([])", "invalid length 0, expected struct AutomationLane with 3 elements"},
           {R"(["Volume"])", "invalid length 1, expected struct AutomationLane with 3 elements"},
           {"7", "invalid type: integer `7`, expected struct AutomationLane"},
           {R"({"param":"Gain","points":[]})", "unknown variant `Gain`, expected one of `Volume`, `Pan`, `Mute`, "
                                               "`SendLevel`, `SendPan`, `SendMute`, `Plugin`"},
       }) {
    const auto read = davud_json::from_text<AutomationLane>(b.text);
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().message, b.error);
  }
}

TEST(AutomationJson, CommandValueForm) {
  // Command results hold keys sorted and 32-bit floats widened; the value
  // reads back as the same lane.
  const AutomationLane l = lane(AutoParam::send_level(1), {{0, 0.35F, -0.5F}, {10, -6.0F, 0.0F}});
  // `ordered_json` keeps keys in the order they were inserted, so the sorting has to come from
  // `to_value`. It reaches nested objects too: "curve" stands before "value" in each point.
  const nlohmann::ordered_json value = davud_json::to_value(l, davud_json::KeyOrder::Sorted);
  EXPECT_EQ(value.dump(), R"({"enabled":true,"param":{"SendLevel":1},"points":[{"at":0,"curve":-0.5,)"
                          R"("value":0.3499999940395355},{"at":10,"value":-6.0}]})");
  EXPECT_EQ(davud_json::from_value<AutomationLane>(value), l);
}

}  // namespace automation_test
