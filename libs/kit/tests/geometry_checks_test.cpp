/*
 * Runs the docking model's range checks and one tree search over tables of cases. Three tests hand
 * single values to valid_size, valid_height and valid_monitor and compare the verdict with the one
 * in the row. The last gives sized_split_depth a path, a zone and a predicate, and expects a depth
 * or none. The shared constants supply the awkward floats: infinity, NaN and the first value past
 * the bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "davud/kit/docking/moves.h"
#include "davud/kit/docking/tree.h"

namespace geometry_checks_test {

namespace dm = davud_kit::docking::model;
using davud_kit::layout::geometry::SplitSize;

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
// Floats between 2^19 and 2^20 lie 2^-4 apart, so no float sits between 1e6 and this one.
// Accepting 1e6F and refusing this value therefore fixes the bound exactly, with 1e6 itself
// inside.
const float above_limit = std::nextafter(1e6F, 2e6F);  // 1e6 + 0.0625

TEST(ValidSize, RatiosUpToOneExtentsUpToTheBound) {
  struct Case {
    SplitSize size;
    bool valid;
  };
  // Negative zero compares equal to zero and so is in range, while -1e-45F rounds to the smallest
  // negative float and is out. A fixed 2.0F passes although it is over 1, since that limit belongs
  // to ratios only.
  const std::vector<Case> cases{
      {SplitSize::ratio(0.0F), true},          {SplitSize::ratio(-0.0F), true},
      {SplitSize::ratio(1.0F), true},          {SplitSize::ratio(1.0000001F), false},
      {SplitSize::ratio(-1e-45F), false},      {SplitSize::ratio(nan), false},
      {SplitSize::fixed_first(1e6F), true},    {SplitSize::fixed_second(0.0F), true},
      {SplitSize::fixed_first(above_limit), false}, {SplitSize::fixed_second(inf), false},
      {SplitSize::fixed_second(2.0F), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dm::valid_size(c.size), c.valid) << static_cast<int>(c.size.kind) << " " << c.size.value;
  }
}

TEST(ValidHeight, AbsentOrWithinZeroAndTheBound) {
  const std::vector<std::pair<std::optional<float>, bool>> cases{
      {std::nullopt, true}, {0.0F, true}, {1e6F, true}, {-1.0F, false}, {nan, false}, {above_limit, false}};
  for (const auto& [height, valid] : cases) EXPECT_EQ(dm::valid_height(height), valid) << height.value_or(-7.0F);
}

TEST(ValidMonitor, RectangleScaleAndSize) {
  using Size = std::optional<std::array<float, 2>>;
  // The top is 0, so `height` is also the bottom edge, and 0 makes the rectangle empty.
  auto monitor = [](float scale, float height = 1080.0F) {
    return std::optional<dm::Monitor>(dm::Monitor{std::nullopt, {0, 0, 1920, height}, scale});
  };
  struct Case {
    const char* name;
    std::optional<dm::Monitor> monitor;
    Size size;
    bool valid;
  };
  // The scale has to be finite and above zero but is not held to the bound on extents: 1e9 passes,
  // while a size of 1e7 does not. A size needs no monitor beside it.
  const std::vector<Case> cases{
      {"neither", std::nullopt, std::nullopt, true},
      {"scale 1", monitor(1.0F), std::nullopt, true},
      {"scale 1e9", monitor(1e9F), std::nullopt, true},
      {"scale 0", monitor(0.0F), std::nullopt, false},
      {"scale negative", monitor(-1.0F), std::nullopt, false},
      {"scale NaN", monitor(nan), std::nullopt, false},
      {"scale infinite", monitor(inf), std::nullopt, false},
      {"rect of height 0", monitor(1.0F, 0.0F), std::nullopt, false},
      {"size alone", std::nullopt, Size({{10.0F, 10.0F}}), true},
      {"size of width 0", std::nullopt, Size({{0.0F, 10.0F}}), false},
      {"size above the bound", monitor(1.0F), Size({{10.0F, 1e7F}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(dm::valid_monitor(c.monitor, c.size), c.valid) << c.name;
}

TEST(SizedSplitDepth, PrefersTheSplitTheNewNodeTakesRoomFrom) {
  struct Case {
    const char* name;
    dm::TreePath path;
    dm::Zone zone;
    std::vector<std::size_t> splits_of_axis;  // depths whose node is a split of the wanted axis
    std::optional<std::size_t> depth;
  };
  // A true step enters the second child. Left looks for the deepest split entered that way, so
  // {false, true} gives depth 1; when only depth 0 qualifies, the fallback takes it although its
  // step is false. Right looks for a first child and gets 0 from the same path.
  const std::vector<Case> cases{
      {"both depths qualify", {false, true}, dm::Zone::Left, {0, 1}, 1},
      {"only the root: the second search", {false, true}, dm::Zone::Left, {0}, 0},
      {"empty path", {}, dm::Zone::Left, {0}, std::nullopt},
      {"right takes from a first child", {false, true}, dm::Zone::Right, {0, 1}, 0},
      {"no split of the axis", {true, true}, dm::Zone::Bottom, {}, std::nullopt},
      {"top, deepest second child", {true, false, true}, dm::Zone::Top, {0, 1, 2}, 2},
  };
  for (const Case& c : cases) {
    const auto depth = dm::sized_split_depth(c.path, c.zone, [&](std::size_t d) {
      return std::find(c.splits_of_axis.begin(), c.splits_of_axis.end(), d) != c.splits_of_axis.end();
    });
    EXPECT_EQ(depth, c.depth) << c.name;
  }
}

}  // namespace geometry_checks_test
