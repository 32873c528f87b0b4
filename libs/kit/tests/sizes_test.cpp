/*
 * Checks how stored sizes and panel limits become drawn extents, and how far a dragged divider may
 * travel. The expected numbers follow one pattern: take the gaps off the extent, give each side
 * what it asks for, then hold it within its least and greatest size. Rectangles are written as
 * left, top, right, bottom, so {104, 0, 204, 100} is 100 wide. Limits are written as least width,
 * least height, greatest width, greatest height, with 1'000'000 standing for no practical upper
 * bound. Most split cases use a gap of 4.
 */
#include <gtest/gtest.h>

#include "davud/kit/docking/render/sizes.h"
#include "view_content.h"

namespace sizes_test_detail {

using namespace kit_test;
using davud_kit::docking::render::clamp_float;
using davud_kit::docking::render::node_limits;
using davud_kit::docking::render::dock::dock_rects;
using davud_kit::docking::render::dock::fit_widths;
using davud_kit::docking::render::dock::group_heights;
using davud_kit::docking::render::dock::GroupSize;
using davud_kit::docking::render::dock::stacked;
using davud_kit::docking::render::sizes::resized;
using davud_kit::docking::render::sizes::row_drag;
using davud_kit::docking::render::sizes::row_range;
using davud_kit::docking::render::sizes::RowItem;
using davud_kit::docking::render::sizes::Sizer;
using davud_kit::layout::Rect;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using ds::DockStyle;
using ds::PanelLimits;

// The style's own panel minimum is set to 0 so that the limits a test puts into content are what
// bounds the result.
struct SizerFixture : ::testing::Test {
  DockStyle style;
  LimitsContent content;
  SizerFixture() { style.min_panel_size = 0; }
  // Built anew for each call, so a test can change style or content between two calls.
  Sizer<Pane> sizer() { return {style, content}; }
};

TEST_F(SizerFixture, SplitKeepsChildrenWithinTheirLimits) {
  content.limits_of[Pane::canvas] = {20, 0, 1'000'000, 1'000'000};
  content.limits_of[Pane::tracks] = {30, 0, 1'000'000, 1'000'000};
  const auto a = tabs({Pane::canvas});
  const auto b = tabs({Pane::tracks});
  // The gap leaves 104 - 4 = 100. Tracks needs 30 of it, so the first side gets 70 and not the 90
  // it asks for.
  const auto s = sizer().split(SplitAxis::Horizontal, SplitSize::fixed_first(90), a, b, {0, 0, 104, 50});
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->first_extent, 70);

  content.limits_of[Pane::canvas] = {30, 0, 1'000'000, 1'000'000};
  // The two minimums add up to 60 but only 44 - 4 = 40 is there. Neither can be met, and the equal
  // minimums end up with 20 each.
  const auto tight = sizer().split(SplitAxis::Horizontal, SplitSize::ratio(0.9F), a, b, {0, 0, 44, 50});
  ASSERT_TRUE(tight);
  EXPECT_FLOAT_EQ(tight->first_extent, 20);

  content.limits_of[Pane::tracks] = {0, 0, 40, 1'000'000};
  // A greatest size works through the other side: tracks may take at most 40 of the 100, so canvas
  // grows to 60 although its ratio asks for 10.
  const auto greatest = sizer().split(SplitAxis::Horizontal, SplitSize::ratio(0.1F), a, b, {0, 0, 104, 50});
  ASSERT_TRUE(greatest);
  EXPECT_FLOAT_EQ(greatest->first_extent, 60);
}

TEST_F(SizerFixture, TravelOfALeafIsItsRoomToItsLimits) {
  content.limits_of[Pane::canvas] = {30, 0, 150, 1'000'000};
  // At 100 wide, between limits of 30 and 150, the leaf can lose 70 and gain 50.
  const auto [shrink, grow] = sizer().travel(tabs({Pane::canvas}), {0, 0, 100, 50}, SplitAxis::Horizontal, true);
  EXPECT_FLOAT_EQ(shrink, 70);
  EXPECT_FLOAT_EQ(grow, 50);
}

TEST_F(SizerFixture, ADraggedDividerPushesThroughTheNearNeighbour) {
  for (auto p : {Pane::canvas, Pane::tracks, Pane::clips}) content.limits_of[p] = {50, 0, 1'000'000, 1'000'000};
  // [A | [B | C]], 308 wide: A 100, B 100, C 100 with two gaps of 4.
  const auto root = split(SplitAxis::Horizontal, SplitSize::fixed_first(100), tabs({Pane::canvas}),
                          split(SplitAxis::Horizontal, SplitSize::fixed_first(100), tabs({Pane::tracks}),
                                tabs({Pane::clips})));
  const Rect r{0, 0, 308, 100};
  // The empty path names the root split. To the left A can give 100 - 50 = 50; to the right B and
  // C can give 50 each, which makes 100.
  const auto [lo, hi] = sizer().range(root, r, {});
  EXPECT_FLOAT_EQ(lo, -50);
  EXPECT_FLOAT_EQ(hi, 100);
  // B gives its 50 first and C the remaining 30, for A 180, B 50, C 70. Both splits need a new
  // size: the root at the empty path, and the inner one at {true}, the second child.
  const auto updates = sizer().drag_divider(root, r, {}, 80);
  ASSERT_EQ(updates.size(), 2U);
  EXPECT_EQ(updates[0].first, (std::vector<bool>{}));
  EXPECT_EQ(updates[0].second, SplitSize::fixed_first(180));
  EXPECT_EQ(updates[1].first, (std::vector<bool>{true}));
  EXPECT_EQ(updates[1].second, SplitSize::fixed_first(50));

  // The inner divider moving left pushes A through the outer split.
  const auto back = sizer().drag_divider(root, r, {true}, -80);
  // B gives 50 and A the other 30, so A ends at 70. The dragged split comes first in the list,
  // then the outer one it pushed.
  ASSERT_EQ(back.size(), 2U);
  EXPECT_EQ(back[0].first, (std::vector<bool>{true}));
  EXPECT_EQ(back[0].second, SplitSize::fixed_first(50));
  EXPECT_EQ(back[1].first, (std::vector<bool>{}));
  EXPECT_EQ(back[1].second, SplitSize::fixed_first(70));

  EXPECT_TRUE(sizer().drag_divider(root, r, {}, 0).empty());
  // The path {false} leads to the canvas leaf, which has no divider to drag.
  EXPECT_TRUE(sizer().drag_divider(root, r, {false}, 10).empty());
}

TEST_F(SizerFixture, ADockChildNeitherGivesNorTakes) {
  style.min_panel_size = 40;
  davud_kit::docking::dock_model::Column<Pane> column;
  column.groups.push_back({{Pane::memory}, 0, false, std::nullopt});
  column.width = 250;
  const auto dock = dm::Node<Pane>(dm::Dock<Pane>{dm::Side::Start, {column}});
  content.limits_of[Pane::canvas] = {600, 0, 1'000'000, 1'000'000};
  // Canvas needs 600 of the 1000 and the gap takes 4, which leaves the dock at most 396. The
  // stored 250 is below that and is used as it stands.
  const auto rects = dock_rects(dm::Side::Start, std::get<dm::Dock<Pane>>(dock.value).columns, tabs({Pane::canvas}),
                                Rect{0, 0, 1000, 500}, style, content);
  EXPECT_FLOAT_EQ(rects.greatest, 396);
  EXPECT_EQ(rects.dock, (Rect{0, 0, 250, 500}));
  EXPECT_EQ(rects.rest, (Rect{254, 0, 1000, 500}));

  const auto end = dock_rects(dm::Side::End, std::get<dm::Dock<Pane>>(dock.value).columns, tabs({Pane::canvas}),
                              Rect{0, 0, 1000, 500}, style, content);
  EXPECT_EQ(end.dock, (Rect{750, 0, 1000, 500}));
  EXPECT_EQ(end.rest, (Rect{0, 0, 746, 500}));
}

TEST(Resized, KeepsTheKindOfTheSize) {
  EXPECT_EQ(resized(SplitSize::Kind::Ratio, 30, 120), SplitSize::ratio(0.25F));
  EXPECT_EQ(resized(SplitSize::Kind::FixedFirst, 30, 120), SplitSize::fixed_first(30));
  // The second argument is the extent of the first side, so a size fixed on the second side stores
  // 120 - 30 = 90.
  EXPECT_EQ(resized(SplitSize::Kind::FixedSecond, 30, 120), SplitSize::fixed_second(90));
  EXPECT_EQ(resized(SplitSize::Kind::FixedFirst, 500, 120), SplitSize::fixed_first(120));
  // A zero extent leaves nothing to take a share of, and a NaN has no place in a range, so no size
  // comes back.
  EXPECT_FALSE(resized(SplitSize::Kind::Ratio, 30, 0));
  EXPECT_FALSE(resized(SplitSize::Kind::Ratio, std::nanf(""), 100));
}

TEST(Rows, ABoundaryPushesNearestFirstAndOnlyItsNeighbourGrows) {
  const std::vector<RowItem> rows{{100, 40, 1'000'000}, {100, 40, 1'000'000}, {100, 40, 1'000'000}};
  struct Case {
    std::size_t boundary;
    float delta;
    std::vector<float> sizes;
  };
  // In the first case row 0 can give just 60 of the 90 before it reaches 40, and row 1 gains that
  // 60. In the second, rows 1 and 2 give 60 each, so 150 is cut to 120. Boundary 2 has no row
  // after it, so that drag changes nothing, and neither does a NaN delta.
  const Case cases[] = {
      {0, -90, {40, 160, 100}},
      {0, 150, {220, 40, 40}},
      {1, 30, {100, 130, 70}},
      {1, -130, {40, 40, 220}},
      {2, 50, {100, 100, 100}},
      {0, std::nanf(""), {100, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boundary);
    SCOPED_TRACE(c.delta);
    EXPECT_EQ(row_drag(rows, c.boundary, c.delta), c.sizes);
  }
  EXPECT_EQ(row_range(rows, 0), (std::pair{-60.0F, 120.0F}));
  const std::vector<RowItem> capped{{100, 40, 110}, {100, 40, 1'000'000}};
  // Growth stops at the row's own greatest size, 110 - 100 = 10, although the next row could give
  // 60.
  EXPECT_EQ(row_range(capped, 0), (std::pair{-60.0F, 10.0F}));
}

TEST(DockSizes, FitWidths) {
  using W = davud_kit::docking::render::dock::WidthEntry;
  // Too little room shrinks widths in proportion: 400 of 500 turns 300 and 200 into 240 and 160.
  // Spare room does not stretch them, as the next case shows.
  EXPECT_EQ(fit_widths({W{300, 40}, W{200, 40}}, 400), (std::vector<float>{240, 160}));
  EXPECT_EQ(fit_widths({W{300, 40}, W{200, 40}}, 1000), (std::vector<float>{300, 200}));
  // A plain share would be 200 each, but the first entry stops at its least width of 250 and the
  // other takes the 150 left.
  EXPECT_EQ(fit_widths({W{300, 250}, W{300, 40}}, 400), (std::vector<float>{250, 150}));
  // An entry without a least width keeps its 36. The other holds its minimum of 100, so the sum of
  // 136 runs past the room of 100.
  EXPECT_EQ(fit_widths({W{36, std::nullopt}, W{300, 100}}, 100), (std::vector<float>{36, 100}));
  EXPECT_TRUE(fit_widths({}, 100).empty());
}

TEST(DockSizes, GroupHeights) {
  const GroupSize plain{std::nullopt, std::nullopt, 66, false};
  const GroupSize stored{100.0F, std::nullopt, 66, false};
  const GroupSize minimized{std::nullopt, std::nullopt, 66, true};
  struct Case {
    const char* name;
    std::vector<GroupSize> sizes;
    float body;
    std::vector<float> heights;
  };
  GroupSize floor200 = plain;
  floor200.least = 200;
  // Stored heights are served first and the rest goes to the groups without one: 300 - 26 = 274
  // gives 137 to each of the two fill groups. A stored height shrinks when the others need their
  // floor, 150 - 66 = 84. Floors themselves do not shrink, so 200 + 66 runs past 230.
  const Case cases[] = {
      {"two fill groups share", {plain, plain}, 300, {150, 150}},
      {"stored above fill", {stored, plain}, 300, {100, 200}},
      {"stored shrinks to leave the floor", {stored, plain}, 150, {84, 66}},
      {"minimized keeps its header", {plain, minimized, plain}, 300, {137, 26, 137}},
      {"floors that do not fit", {floor200, plain}, 230, {200, 66}},
      {"all stored: the last fills", {stored, stored}, 300, {100, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto h = group_heights(c.sizes, 26, c.body);
    ASSERT_EQ(h.size(), c.heights.size());
    for (std::size_t i = 0; i < h.size(); ++i) EXPECT_NEAR(h[i], c.heights[i], 1e-3);
  }
  const auto rects = stacked({0, 100, 50, 500}, {10, 20});
  ASSERT_EQ(rects.size(), 2U);
  // The heights are laid end to end from the top edge, and what is left below them stays unused.
  EXPECT_EQ(rects[0], (Rect{0, 100, 50, 110}));
  EXPECT_EQ(rects[1], (Rect{0, 110, 50, 130}));
}

TEST(NodeLimits, SplitsAddTheirChildrenAndTheGap) {
  DockStyle style;
  LimitsContent content;
  const auto h = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas}), tabs({Pane::tracks}));
  // Along the split axis the minimums and the gap add up; across it the two sides share one
  // extent, so the height is that of a single group.
  const PanelLimits l = node_limits(h, style, content);
  EXPECT_FLOAT_EQ(l.min_width, 2 * style.min_panel_size + style.gap);
  EXPECT_FLOAT_EQ(l.min_height, style.min_panel_size + style.header_height);

  content.permissions_of[Pane::canvas] = {false, true, false, false, true};
  const PanelLimits fixed = node_limits(tabs({Pane::canvas}), style, content);
  // With these permissions the header height no longer counts towards the minimum.
  EXPECT_FLOAT_EQ(fixed.min_height, style.min_panel_size);

  const auto v = split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips}), tabs({Pane::tracks}));
  EXPECT_FLOAT_EQ(node_limits(v, style, content).min_height,
                  2 * (style.min_panel_size + style.header_height) + style.gap);
  EXPECT_FLOAT_EQ(node_limits(dm::Node<Pane>(dm::Tabs<Pane>{}), style, content).min_height, style.header_height);
}

TEST(ClampFloat, KeepsWindowsInsideTheBounds) {
  // A window larger than the bounds is cut to them, one that only sticks out is moved with its
  // size kept, and a width of 0.5 is raised to 1.
  EXPECT_EQ(clamp_float({100, 10, 2100, 210}, {0, 0, 1000, 800}), (Rect{0, 10, 1000, 210}));
  EXPECT_EQ(clamp_float({900, 700, 1100, 900}, {0, 0, 1000, 800}), (Rect{800, 600, 1000, 800}));
  EXPECT_EQ(clamp_float({-50, -50, -49.5F, 10}, {0, 0, 1000, 800}), (Rect{0, 0, 1, 60}));
  const Rect r{5, 5, 50, 50};
  // Bounds with no width leave nothing to fit into, so the rectangle comes back unchanged.
  EXPECT_EQ(clamp_float(r, {0, 0, 0, 800}), r);
}

}  // namespace sizes_test_detail
using namespace sizes_test_detail;

namespace sizes_test_detail {

// [A | [B | C]], 308 wide, each 100: A's right divider moves both ways
// unless a neighbour sits at its least width.
TEST_F(SizerFixture, FreesTellsWhetherTheDividersBesideAGroupCanMove) {
  const auto root = split(SplitAxis::Horizontal, SplitSize::fixed_first(100), tabs({Pane::canvas}),
                          split(SplitAxis::Horizontal, SplitSize::fixed_first(100), tabs({Pane::tracks}),
                                tabs({Pane::clips})));
  const Rect r{0, 0, 308, 100};
  struct Case {
    float canvas_min, tracks_min, clips_min;
    Rect group;
    SplitAxis axis;
    bool frees;
  };
  // A single blocked direction is enough for false. In the second case A could still grow, but it
  // cannot shrink.
  const Case cases[] = {
      {50, 50, 50, {0, 0, 100, 100}, SplitAxis::Horizontal, true},
      {100, 50, 50, {0, 0, 100, 100}, SplitAxis::Horizontal, false},      // A cannot shrink
      {50, 100, 100, {0, 0, 100, 100}, SplitAxis::Horizontal, false},     // B and C cannot give
      {50, 100, 50, {0, 0, 100, 100}, SplitAxis::Horizontal, true},       // C gives through B
      {50, 50, 100, {104, 0, 204, 100}, SplitAxis::Horizontal, false},    // B's right divider is stuck
      {100, 100, 100, {0, 0, 100, 100}, SplitAxis::Vertical, true},       // no vertical divider borders it
  };
  for (const auto& c : cases) {
    content.limits_of[Pane::canvas] = {c.canvas_min, 0, 1'000'000, 1'000'000};
    content.limits_of[Pane::tracks] = {c.tracks_min, 0, 1'000'000, 1'000'000};
    content.limits_of[Pane::clips] = {c.clips_min, 0, 1'000'000, 1'000'000};
    EXPECT_EQ(sizer().frees(root, r, c.group, c.axis), c.frees)
        << c.canvas_min << " " << c.tracks_min << " " << c.clips_min << " " << c.group.left;
  }
  std::vector<Sizer<Pane>::Drawn> groups;
  sizer().groups(root, r, groups);
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_EQ(groups[1].rect, (Rect{104, 0, 204, 100}));
  // The limits are still those of the last case in the loop, where clips needs 100.
  EXPECT_FLOAT_EQ(groups[2].limits.min_width, 100);
}

}  // namespace sizes_test_detail

namespace sizes_test_detail {

// The cache answers only for the nodes of the layout it was bound to: a node
// of another tree whose address outlives its content (a clone freed and its
// storage reused) is measured afresh each time.
TEST(LimitsCache, KeepsOnlyTheBoundLayoutsNodes) {
  using davud_kit::docking::render::LimitsCache;
  DockStyle style;
  LimitsContent content;
  content.limits_of[Pane::midi] = {300, 0, 1'000'000, 1'000'000};
  dm::Layout<Pane> bound;
  bound.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas}), tabs({Pane::tracks}));
  LimitsCache<Pane> cache(bound);

  const float bound_width = node_limits(*bound.root, style, content, &cache).min_width;
  EXPECT_FLOAT_EQ(bound_width, 2 * style.min_panel_size + style.gap);
  // The tree has three nodes, the split and its two groups, yet only two entries are kept.
  EXPECT_EQ(cache.size(), 2U);

  // A clone measured through the same cache, then changed in place at the
  // same address: the second measure must see the change.
  auto clone = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas}), tabs({Pane::tracks}));
  EXPECT_FLOAT_EQ(node_limits(clone, style, content, &cache).min_width, bound_width);
  *clone.as<dm::Split<Pane>>()->second = tabs({Pane::midi});
  // Assigning through the pointer replaces the content and keeps the address, so an entry stored
  // by address would still give the old width. The 300 of midi makes the change show in the sum.
  EXPECT_FLOAT_EQ(node_limits(clone, style, content, &cache).min_width, style.min_panel_size + 300 + style.gap);
  EXPECT_EQ(cache.size(), 2U);

  // Rebinding forgets what was measured for the previous layout.
  cache.bind(bound);
  // Binding the same layout again empties the cache too, which makes bind the way to drop stale
  // entries after an edit.
  EXPECT_EQ(cache.size(), 0U);
}

}  // namespace sizes_test_detail
