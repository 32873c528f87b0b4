#include <gtest/gtest.h>

#include "davud/kit/docking/targets.h"
#include "test_panel.h"

namespace targets_test_detail {

using namespace davud_kit::docking::targets;
using kit_test::Pane;
using Pl = Placement<Pane>;

TEST(DropZones, FixedMargins) {
  const Rect r{0, 0, 100, 80};  // header 20: body 100 x 60
  struct Case {
    float margin, x, y;
    std::optional<Zone> zone;
  };
  const Case cases[] = {
      {40, 14, 50, Zone::Left},      // margin clamps to 15
      {40, 16, 50, Zone::Center},    // just past the clamped margin
      {40, 10, 30, Zone::Left},      // 10 from left and top: Left wins the tie
      {40, 95, 78, Zone::Bottom},    // nearer the bottom than the right
      {40, 50, 10, Zone::Center},    // in the header
      {0, 1, 50, Zone::Center},      // no margin, no edges
      {40, 100, 80, Zone::Right},    // the corner is inside
      {40, 101, 50, std::nullopt},   // outside
      {40, NAN, 50, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.margin << " " << c.x << "," << c.y);
    EXPECT_EQ(drop_zone(r, 20, c.margin, c.x, c.y), c.zone);
  }
  EXPECT_EQ(drop_zone(r, -1, 40, 50, 50), std::nullopt);
}

TEST(DropZones, Fractions) {
  const Rect r{0, 0, 300, 200};
  EXPECT_EQ(body_zone(r, 20, 1.0F / 3.0F, true, 50, 110), Zone::Left);
  EXPECT_EQ(body_zone(r, 20, 1.0F / 3.0F, true, 150, 110), Zone::Center);
  EXPECT_EQ(body_zone(r, 20, 0.7F, true, 140, 110), Zone::Left);  // 0.7 counts as 0.5
  EXPECT_EQ(body_zone(r, 20, 0, true, 1, 110), Zone::Center);
  EXPECT_EQ(body_zone_on(r, 20, 0.3F, false, {false, false, false, false}, 150, 110), std::nullopt);
  EXPECT_EQ(body_zone_on(r, 20, 0.3F, false, {false, false, true, false}, 5, 190), Zone::Top);
  EXPECT_EQ(body_zone_on(r, 20, 0.3F, false, {false, false, true, false}, 5, 10), Zone::Center);
}

TEST(DropZones, PreviewRectangles) {
  const Rect r{0, 0, 100, 50};
  EXPECT_EQ(zone_rect(r, Zone::Left), (Rect{0, 0, 50, 50}));
  EXPECT_EQ(zone_rect(r, Zone::Bottom), (Rect{0, 25, 100, 50}));
  EXPECT_EQ(zone_rect(r, Zone::Center), r);
  EXPECT_EQ(edge_line(r, Zone::Right, 4), (Rect{96, 0, 100, 50}));
  EXPECT_EQ(edge_line(r, Zone::Top, NAN), (Rect{0, 0, 100, 1}));
  EXPECT_EQ(edge_line(r, Zone::Center, 4), std::nullopt);
  EXPECT_EQ(zone_rect({0, 0, 0, 50}, Zone::Left), std::nullopt);
}

TEST(DropZones, ShapesTileTheBody) {
  const Rect r{0, 0, 100, 80};
  const auto center = zone_shape(r, 20, 100, Zone::Center);  // inset clamps to 15
  ASSERT_TRUE(center);
  EXPECT_EQ((*center)[0], (Point{15, 35}));
  EXPECT_EQ((*center)[2], (Point{85, 65}));
  const auto left = zone_shape(r, 20, 15, Zone::Left);
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)[0], (Point{0, 20}));
  EXPECT_EQ((*left)[1], (Point{15, 35}));
  const auto flat = zone_shape(r, 20, 0, Zone::Center);
  ASSERT_TRUE(flat);
  EXPECT_EQ((*flat)[0], (Point{0, 20}));
  EXPECT_EQ(zone_shape(r, 20, 0, Zone::Top), std::nullopt);
}

DropTarget<Pane> group(std::vector<Pane> panels, Rect rect, float header = 20) {
  DropTarget<Pane> t;
  float x = rect.left;
  for (Pane p : panels) {
    t.tabs.push_back({p, {x, rect.top, x + 60, rect.top + header}});
    x += 60;
  }
  t.rect = rect;
  t.strip = Rect{rect.left, rect.top, rect.right, rect.top + header};
  t.accepts_splits = true;
  t.accepts_tabs = true;
  t.panel = panels.front();
  return t;
}

const ZoneSettings fractions{true, 1.0F / 3.0F, 4};
const Edges none{false, false, false, false};

TEST(ResolveDrop, TabStripInsertion) {
  const std::vector<DropTarget<Pane>> targets{group({Pane::tracks, Pane::clips, Pane::midi}, {0, 0, 300, 200})};
  // Between A's centre and B's centre: before B, marker on B's left edge.
  auto d = resolve_drop_on(Pane::memory, 70, 10, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->placement, (Pl{Pl::Tab{Pane::clips}}));
  EXPECT_EQ(*d->marker, (Rect{59, 0, 61, 20}));
  EXPECT_FALSE(d->unchanged);
  EXPECT_EQ(d->anchor, Pane::tracks);
  // Past the last tab's centre: at the end, marker on its right edge.
  d = resolve_drop_on(Pane::memory, 170, 10, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->placement, (Pl{Pl::Tab{std::nullopt}}));
  EXPECT_EQ(*d->marker, (Rect{179, 0, 181, 20}));
  // Dragging B to just left of C's centre leaves the order as it is.
  d = resolve_drop_on(Pane::clips, 140, 10, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->unchanged);
  d = resolve_drop_on(Pane::clips, 10, 10, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->unchanged);
}

TEST(ResolveDrop, BodyZonesAndCentre) {
  const std::vector<DropTarget<Pane>> targets{group({Pane::tracks}, {0, 0, 300, 200})};
  auto d = resolve_drop_on(Pane::memory, 50, 110, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->placement, (Pl{Pl::Split{Zone::Left}}));
  EXPECT_EQ(d->preview, (Rect{0, 0, 4, 200}));
  d = resolve_drop_on(Pane::memory, 150, 110, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->placement, (Pl{Pl::Split{Zone::Center}}));
  // The only panel of a group on its own centre: a tab before itself, unchanged.
  d = resolve_drop_on(Pane::tracks, 150, 110, targets, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->placement, (Pl{Pl::Tab{Pane::tracks}}));
  EXPECT_TRUE(d->unchanged);
  // ... and on its own edge: nowhere.
  EXPECT_FALSE(resolve_drop_on(Pane::tracks, 5, 110, targets, fractions, none));
  // Fixed margins preview half rectangles.
  d = resolve_drop_on(Pane::memory, 5, 110, targets, ZoneSettings{false, 40, 4}, {true, true, true, true});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->preview, (Rect{0, 0, 150, 200}));
}

TEST(ResolveDrop, TheLatestTargetDecides) {
  auto below = group({Pane::tracks}, {0, 0, 300, 200});
  auto above = group({Pane::clips}, {100, 50, 200, 150});
  above.accepts_tabs = false;
  above.accepts_splits = false;
  const std::vector<DropTarget<Pane>> targets{below, above};
  EXPECT_FALSE(resolve_drop_on(Pane::memory, 150, 100, targets, fractions, none));
  EXPECT_TRUE(resolve_drop_on(Pane::memory, 20, 100, targets, fractions, none));
  // A strip of a target that takes no tabs yields nothing.
  auto no_tabs = group({Pane::tracks}, {0, 0, 300, 200});
  no_tabs.accepts_tabs = false;
  EXPECT_FALSE(resolve_drop_on(Pane::memory, 20, 10, std::vector{no_tabs}, fractions, none));
  EXPECT_FALSE(resolve_drop_on(Pane::memory, NAN, 10, targets, fractions, none));
}

TEST(ResolveDrop, NarrowStripMarker) {
  DropTarget<Pane> t = group({Pane::tracks}, {0, 0, 1.5F, 200});
  t.tabs[0].rect = empty_rect;
  const auto d = resolve_drop_on(Pane::memory, 1, 10, std::vector{t}, fractions, none);
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->marker->width(), 1.5F);
}

}  // namespace targets_test_detail
using namespace targets_test_detail;

#include "davud/kit/docking/render/hint.h"

namespace targets_test_detail {

namespace hint = davud_kit::docking::render::hint;

TEST(UndockHint, TheKeyIsThePlatformsModifier) {
  EXPECT_EQ(hint::undock_text("Hold {key} to undock", false), "Hold Ctrl to undock");
  EXPECT_EQ(hint::undock_text("Hold {key} to undock", true), "Hold \u2318 to undock");
  EXPECT_EQ(hint::undock_text("{key}+{key}", false), "Ctrl+Ctrl");
  EXPECT_EQ(hint::undock_text("{ke", false), "{ke");
}

TEST(UndockHint, TheBoxSitsBelowThePointerInsideTheBounds) {
  using davud_kit::layout::Rect;
  const Rect bounds{0, 0, 800, 600};
  struct Case {
    float x, y;
    Rect bounds;
    Rect expected;
  };
  const Case cases[] = {
      {400, 300, bounds, {400 - 56, 328 - 9, 400 + 56, 328 + 9}},  // 100 x 12 text: a 112 x 18 box
      {10, 300, bounds, {0, 319, 112, 337}},                       // pushed right of the left edge
      {790, 590, bounds, {688, 582, 800, 600}},                    // pushed up and left
      {400, 300, Rect{0, 0, 50, 10}, {0, 0, 50, 10}},              // shrunk to small bounds
      {400, 300, Rect{0, 0, -1, 600}, {400 - 56, 319, 400 + 56, 337}},  // unusable bounds: not moved
  };
  for (const auto& c : cases) {
    const Rect box = hint::box(c.x, c.y, 100, 12, c.bounds);
    EXPECT_EQ(box, c.expected) << c.x << "," << c.y;
  }
}

namespace tg = davud_kit::docking::targets;

TEST(DockDrops, ALineOnlyNewDockYieldsToABesideColumnDrop) {
  using Spot = tg::DockSpot<int>;
  using K = Spot::Kind;
  const std::vector<tg::DockDrop<int>> drops{
      {{0, 0, 28, 100}, {0, 0, 4, 100}, Spot{K::NewDock}, true},
      {{10, 0, 38, 100}, {22, 0, 26, 100}, Spot{K::BesideColumn, 1, true}, false},
      {{12, 0, 40, 100}, {24, 0, 28, 100}, Spot{K::BesideColumn, 2, false}, false},
      {{0, 40, 100, 60}, {0, 48, 100, 52}, Spot{K::BetweenGroups, 3}, false},
  };
  struct Case {
    float x, y;
    std::optional<int> panel;  // of the winning spot; -1 for the new dock
  };
  const Case cases[] = {
      {5, 20, -1},     // only the edge zone
      {20, 20, 1},     // edge and both column zones: the first column drop
      {20, 50, 1},     // a column edge wins over a group boundary
      {60, 50, 3},     // the boundary alone
      {60, 20, std::nullopt},
      {std::nanf(""), 20, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto won = tg::resolve_dock(drops, c.x, c.y);
    ASSERT_EQ(won.has_value(), c.panel.has_value()) << c.x << "," << c.y;
    if (won) { EXPECT_EQ(won->spot.kind == K::NewDock ? -1 : won->spot.panel, *c.panel) << c.x << "," << c.y; }
  }
}

TEST(DockDrops, DistanceToARectangle) {
  using davud_kit::layout::Rect;
  const Rect r{10, 10, 20, 20};
  EXPECT_EQ(tg::distance(r, 15, 15), 0.0F);
  EXPECT_EQ(tg::distance(r, 23, 24), 5.0F);
  EXPECT_EQ(tg::distance(r, 15, 6), 4.0F);
  EXPECT_TRUE(std::isinf(tg::distance(Rect{20, 10, 10, 20}, 15, 15)));
}

}  // namespace targets_test_detail
