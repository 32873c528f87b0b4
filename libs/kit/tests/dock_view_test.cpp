#include <gtest/gtest.h>

#include <random>

#include "davud/kit/docking/show.h"
#include "imgui_harness.h"
#include "view_content.h"

namespace dock_view_test_detail {

using namespace kit_test;
namespace surface = davud_kit::docking::surface;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using Act = dm::Action<Pane>;
using Pl = dm::Placement<Pane>;
using davud_kit::layout::Rect;

// Drives the docking widget over a layout that takes the actions it returns,
// as the application does.
struct DockFixture : ::testing::Test {
  Headless h;
  LimitsContent content;
  ds::DockStyle style = ds::DockStyle::from_visuals({});
  dm::Layout<Pane> layout;
  surface::DockArea<Pane> area;
  surface::DockOutput<Pane> out;
  std::vector<Act> all;
  bool apply = true;

  DockFixture() {
    area.id = davud_kit::ui::derive(0, "davud-docking");
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                        split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips}), tabs({Pane::midi})));
  }

  std::function<void()> run() {
    return [this] {
      out = surface::show_content(area, h.kit(), layout, style, content);
      ASSERT_FALSE(out.error.has_value());
      for (const auto& a : out.actions) {
        all.push_back(a);
        if (apply) {
          auto applied = dm::apply_with_permissions(layout, a, dm::PermissionFunction<Pane>([this](const Pane& p) { return content.permissions(p); }));
          ASSERT_TRUE(applied.has_value()) << "refused " << dm::action_names[a.value.index()];
        }
      }
    };
  }
  void frame() { h.frame(run()); }
  void drag(float x0, float y0, float x1, float y1, int steps = 6) {
    h.move(x0, y0);
    frame();
    h.press(run());
    for (int i = 1; i <= steps; ++i) {
      h.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      frame();
    }
    h.release(run());
    frame();
  }
  template <class V>
  std::vector<V> of() const {
    std::vector<V> found;
    for (const auto& a : all) {
      if (const auto* v = a.template as<V>()) found.push_back(*v);
    }
    return found;
  }
};

// The host window is 1920 x 1080: the root split puts its divider at 958..962.
TEST_F(DockFixture, DraggingTheDividerResizesTheSplit) {
  frame();
  drag(960, 500, 860, 500);
  const auto resized = of<Act::ResizeSplit>();
  ASSERT_FALSE(resized.empty());
  EXPECT_TRUE(resized.back().path.empty());
  const auto& split_node = *layout.root->as<dm::Split<Pane>>();
  EXPECT_NEAR(split_node.size.value * 1916.0F, 858.0F, 1.0F);
}

TEST_F(DockFixture, ClickingATabActivatesItsPanel) {
  frame();
  // Tabs are 60 points wide with the default font: the second spans 60..120.
  h.click(90, 13, run());
  const auto activated = of<Act::Activate>();
  ASSERT_EQ(activated.size(), 1U);
  EXPECT_EQ(activated[0].panel, Pane::tracks);
  EXPECT_EQ(layout.root->as<dm::Split<Pane>>()->first->as<dm::Tabs<Pane>>()->active, 1U);
}

TEST_F(DockFixture, ATabDroppedOnAGroupsCentreJoinsIt) {
  frame();
  drag(90, 13, 1440, 270);  // the centre of the clips group
  const auto moves = of<Act::Move>();
  ASSERT_EQ(moves.size(), 1U);
  EXPECT_EQ(moves[0].panel, Pane::tracks);
  EXPECT_EQ(moves[0].anchor, Pane::clips);
  EXPECT_EQ(moves[0].placement, (Pl{Pl::Split{dm::Zone::Center}}));
  EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
}

// Near a group's edge the drop splits that group; within 28 points of the
// layout's top or bottom it docks along the whole edge, anchored to the first
// panel that is not dragged. The left and right outer edges are off unless the
// zones are fixed, and over a tab strip the outer edge needs the pointer within
// 4 points of its drop line. Where the side docks offer a new dock at an
// outer side, that offer comes first.
TEST_F(DockFixture, ATabDroppedNearAnEdgeSplitsTheGroupOrDocksAlongTheLayout) {
  struct Case {
    float x, y;
    bool fixed_zones;
    bool dock_edges;
    Pane anchor;
    Pl placement;
  };
  const Case cases[] = {
      {1450, 1000, false, true, Pane::midi, Pl{Pl::Split{dm::Zone::Bottom}}},
      {1450, 1070, false, true, Pane::canvas, Pl{Pl::Edge{dm::Zone::Bottom}}},
      {1450, 2, false, true, Pane::canvas, Pl{Pl::Edge{dm::Zone::Top}}},
      {1450, 20, false, true, Pane::clips, Pl{Pl::Tab{}}},
      {1880, 800, false, true, Pane::midi, Pl{Pl::Split{dm::Zone::Right}}},
      {1915, 800, true, false, Pane::canvas, Pl{Pl::Edge{dm::Zone::Right}}},
      {1905, 800, true, false, Pane::midi, Pl{Pl::Split{dm::Zone::Right}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.fixed_zones ? " fixed" : ""));
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                        split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips}), tabs({Pane::midi})));
    style.fixed_zones = c.fixed_zones;
    style.dock_edges = c.dock_edges;
    all.clear();
    frame();
    drag(90, 13, c.x, c.y);
    const auto moves = of<Act::Move>();
    ASSERT_EQ(moves.size(), 1U) << (all.empty() ? "no action" : dm::action_names[all.front().value.index()]);
    EXPECT_EQ(moves[0].panel, Pane::tracks);
    EXPECT_EQ(moves[0].anchor, c.anchor);
    EXPECT_EQ(moves[0].placement, c.placement);
  }
}

TEST_F(DockFixture, EscapeOrFocusLossMidDragYieldsNothing) {
  for (int way = 0; way < 2; ++way) {
    all.clear();
    frame();
    h.move(90, 13);
    frame();
    h.press(run());
    for (int i = 1; i <= 4; ++i) {
      h.move(90 + 300.0F * i, 13 + 60.0F * i);
      frame();
    }
    EXPECT_TRUE(surface::is_dragging<Pane>(h.kit(), area.id));
    if (way == 0) {
      h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Escape, true); });
      h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Escape, false); });
    } else {
      h.frame(run(), [](ImGuiIO& io) { io.AddFocusEvent(false); });
    }
    EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
    h.release(run());
    frame();
    if (way == 1) h.frame(run(), [](ImGuiIO& io) { io.AddFocusEvent(true); });
    EXPECT_TRUE(of<Act::Move>().empty());
    EXPECT_TRUE(of<Act::Float>().empty());
  }
}

TEST_F(DockFixture, RefusedFramesDrawNothingAndEndDrags) {
  frame();
  h.move(90, 13);
  frame();
  h.press(run());
  h.move(400, 300);
  frame();
  ASSERT_TRUE(surface::is_dragging<Pane>(h.kit(), area.id));
  content.limits_of[Pane::midi] = {50, 0, 40, 100};
  h.frame([&] {
    out = surface::show_content(area, h.kit(), layout, style, content);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_EQ(*out.error, davud_kit::docking::DockError::InvalidGeometry);
    EXPECT_TRUE(out.actions.empty());
  });
  EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
}

TEST_F(DockFixture, ALayoutReplacedDuringADragCancelsIt) {
  frame();
  h.move(90, 13);
  frame();
  h.press(run());
  h.move(400, 300);
  frame();
  ASSERT_TRUE(surface::is_dragging<Pane>(h.kit(), area.id));
  frame();  // the same layout: the drag goes on
  EXPECT_TRUE(surface::is_dragging<Pane>(h.kit(), area.id));
  layout.root = tabs({Pane::canvas, Pane::tracks, Pane::clips, Pane::midi});
  frame();
  EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
  h.release(run());
}

TEST_F(DockFixture, BeginDragRefusesUnusableRectangles) {
  h.move(10, 10);
  frame();
  h.frame([&] {
    EXPECT_FALSE(surface::begin_drag(h.kit(), area.id, Pane::canvas, {0, 0, 1'000'001, 20}));
    EXPECT_FALSE(surface::begin_drag(h.kit(), area.id, Pane::canvas, {0, 0, 0, 20}));
    EXPECT_TRUE(surface::begin_drag(h.kit(), area.id, Pane::canvas, {0, 0, 100, 20}));
  });
  EXPECT_TRUE(surface::is_dragging<Pane>(h.kit(), area.id));
}

// Random layouts, random pointer paths: whatever the widget proposes, the
// model takes.
dm::Node<Pane> random_tree(std::mt19937& rng, std::vector<Pane>& pool, int depth) {
  std::uniform_int_distribution<int> pick(0, 9);
  if (pool.size() >= 2 && depth < 3 && pick(rng) < 6) {
    const std::size_t cut = 1 + rng() % (pool.size() - 1);
    std::vector<Pane> rest(pool.begin() + static_cast<std::ptrdiff_t>(cut), pool.end());
    pool.resize(cut);
    auto a = random_tree(rng, pool, depth + 1);
    auto b = random_tree(rng, rest, depth + 1);
    const auto axis = pick(rng) < 5 ? SplitAxis::Horizontal : SplitAxis::Vertical;
    const auto size = pick(rng) < 5 ? SplitSize::ratio(0.2F + 0.06F * pick(rng)) : SplitSize::fixed_first(150.0F + 30 * pick(rng));
    return split(axis, size, std::move(a), std::move(b));
  }
  if (pick(rng) < 2) {
    dm::Stack<Pane> stack;
    for (Pane p : pool) stack.entries.push_back({p, pick(rng) < 7, std::nullopt});
    return stack;
  }
  dm::Tabs<Pane> t{pool, 0};
  t.active = rng() % pool.size();
  return t;
}

TEST_F(DockFixture, RandomPointerPathsOnlyProposeWhatTheModelTakes) {
  std::mt19937 rng(29);
  for (int round = 0; round < 12; ++round) {
    std::vector<Pane> pool{Pane::canvas, Pane::tracks, Pane::clips, Pane::midi, Pane::memory, Pane::history};
    std::shuffle(pool.begin(), pool.end(), rng);
    std::vector<Pane> floating_panels;
    if (round % 3 == 0) {
      floating_panels.push_back(pool.back());
      pool.pop_back();
    }
    layout = {};
    layout.root = random_tree(rng, pool, 0);
    for (Pane p : floating_panels) {
      layout.floating.push_back(dm::single_floating<Pane>({p}, {300.0F + 40 * round, 200, 500, 400}));
    }
    if (round % 4 == 1) content.permissions_of[Pane::canvas] = {false, false, false, false, true};
    ASSERT_TRUE(dm::validate(layout).has_value());
    frame();
    std::uniform_real_distribution<float> x(0, 1920);
    std::uniform_real_distribution<float> y(0, 1080);
    for (int path = 0; path < 6; ++path) {
      // Start on one of the widget's own elements (tabs, dividers, handles,
      // title strips) so that most paths are gestures.
      const auto hits = h.kit().memory().get<surface::hits::HitRects<Pane>>(surface::hits::key(area.id));
      ASSERT_TRUE(hits.has_value());
      ASSERT_FALSE(hits->rects.empty());
      const auto& [id, r] = hits->rects[rng() % hits->rects.size()];
      drag(r.center_x(), r.center_y(), x(rng), y(rng), 5);
      ASSERT_TRUE(dm::validate(layout).has_value());
      EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
    }
    content.permissions_of.clear();
  }
  EXPECT_FALSE(of<Act::Move>().empty() && of<Act::ResizeSplit>().empty());

}

}  // namespace dock_view_test_detail
using namespace dock_view_test_detail;

namespace dock_view_test_detail {

struct FloatingFixture : DockFixture {
  FloatingFixture() {
    layout.root = tabs({Pane::canvas, Pane::tracks});
    layout.floating.push_back(dm::single_floating<Pane>({Pane::memory, Pane::history}, {400, 300, 500, 400}));
  }
  Rect window() const {
    const auto& r = layout.floating.front().rect;
    return {r[0], r[1], r[0] + r[2], r[1] + r[3]};
  }
};

TEST_F(FloatingFixture, TheTitleStripMovesTheWindow) {
  frame();
  drag(600, 306, 700, 356);
  EXPECT_EQ(window(), (Rect{500, 350, 1000, 750}));
  EXPECT_FALSE(of<Act::MoveFloating>().empty());
}

// A window dragged by its title follows the pointer and is resolved on
// release: over another group's centre it joins that group; with Ctrl held
// it stays a window where the drag left it.
TEST_F(FloatingFixture, ATitleDragIsResolvedOnRelease) {
  frame();
  drag(600, 306, 960, 540);
  const auto joined = of<Act::MoveWindow>();
  ASSERT_EQ(joined.size(), 1U);
  EXPECT_EQ(joined[0].panel, Pane::memory);
  const auto* at = std::get_if<dm::Target<Pane>::At>(&joined[0].to.value);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->anchor, Pane::canvas);
  EXPECT_EQ(at->placement, (Pl{Pl::Split{dm::Zone::Center}}));
  EXPECT_TRUE(layout.floating.empty());

  layout.root = tabs({Pane::canvas, Pane::tracks});
  layout.floating.push_back(dm::single_floating<Pane>({Pane::memory, Pane::history}, {400, 300, 500, 400}));
  all.clear();
  for (int i = 0; i < 30; ++i) frame();  // no double click with the last press
  h.key(run(), ImGuiKey_LeftCtrl, 1, true);
  drag(600, 306, 300, 600);
  h.lift(run(), ImGuiKey_LeftCtrl);
  EXPECT_TRUE(of<Act::MoveWindow>().empty());
  ASSERT_EQ(layout.floating.size(), 1U);
  EXPECT_EQ(window(), (Rect{100, 594, 600, 994}));
}

// Escape or focus loss while a window is dragged puts it back.
TEST_F(FloatingFixture, ACancelledTitleDragRestoresTheWindow) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "escape" : "focus loss");
    for (int i = 0; i < 30; ++i) frame();  // no double click with the last press
    h.move(600, 306);
    frame();
    h.press(run());
    for (int i = 1; i <= 4; ++i) {
      h.move(600 + 20.0F * i, 306 + 10.0F * i);
      frame();
    }
    ASSERT_NE(window(), (Rect{400, 300, 900, 700}));
    if (way == 0) {
      h.key(run(), ImGuiKey_Escape);
      h.lift(run(), ImGuiKey_Escape);
    } else {
      h.frame(run(), [](ImGuiIO& io) { io.AddFocusEvent(false); });
      h.frame(run(), [](ImGuiIO& io) { io.AddFocusEvent(true); });
    }
    h.release(run());
    frame();
    EXPECT_EQ(window(), (Rect{400, 300, 900, 700}));
    EXPECT_TRUE(of<Act::MoveWindow>().empty());
  }
}

// A window's drawn rectangle and body: its stored size within its limits
// (the tree's, with the 14-point title bar and the 4-point resize strip of a
// movable window), kept inside the area; a minimized window keeps its title,
// strip and, for a single tab group, the 26-point tab strip.
TEST_F(FloatingFixture, WindowsAreDrawnWithinTheirLimitsAndTheArea) {
  struct Case {
    const char* name;
    std::array<float, 4> stored;
    bool minimized;
    bool split_root;
    bool locked;
    Rect rect;
    Rect body;
  };
  const Case cases[] = {
      {"plain", {400, 300, 500, 400}, false, false, false, {400, 300, 900, 700}, {404, 318, 896, 696}},
      {"minimized group", {400, 300, 500, 400}, true, false, false, {400, 300, 900, 344}, {400, 318, 900, 344}},
      {"minimized split", {400, 300, 500, 400}, true, true, false, {400, 300, 900, 318}, {400, 318, 900, 318}},
      {"locked", {400, 300, 500, 400}, true, false, true, {400, 300, 900, 340}, {400, 314, 900, 340}},
      {"too narrow", {400, 300, 0.2F, 400}, false, false, false, {400, 300, 440, 700}, {404, 318, 436, 696}},
      {"larger than the area", {-50, -50, 5000, 5000}, false, false, false, {0, 0, 1920, 1080}, {4, 18, 1916, 1076}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& w = layout.floating.front();
    w.rect = c.stored;
    w.minimized = c.minimized;
    w.root = c.split_root ? split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::memory}),
                                  tabs({Pane::history}))
                          : tabs({Pane::memory, Pane::history});
    area.locked = c.locked;
    h.frame([&] {
      davud_kit::docking::render::Renderer<Pane> r(h.kit(), area, style, content, layout, {0, 0, 1920, 1080},
                                                   {0, 0, 1920, 1080});
      EXPECT_EQ(r.window_rect(w), c.rect);
      EXPECT_EQ(r.window_body(w), c.body);
    });
  }
}

// Arrow keys on a focused frame handle move the handle's edges 8 points; the
// opposite edges stay.
TEST_F(FloatingFixture, ArrowKeysOnAFocusedHandleResizeTheWindow) {
  struct Case {
    const char* handle;
    ImGuiKey key;
    Rect expected;
  };
  const Case cases[] = {
      {"resize-left", ImGuiKey_LeftArrow, {392, 300, 900, 700}},
      {"resize-right", ImGuiKey_LeftArrow, {400, 300, 892, 700}},
      {"resize-bottom", ImGuiKey_DownArrow, {400, 300, 900, 708}},
      {"resize-top", ImGuiKey_UpArrow, {400, 292, 900, 700}},
      {"resize", ImGuiKey_RightArrow, {400, 300, 908, 700}},
      {"resize-left", ImGuiKey_UpArrow, {400, 300, 900, 700}},
  };
  const auto wid = davud_kit::ui::derive(area.id, "floating", Pane::memory);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    layout.floating.front().rect = {400, 300, 500, 400};
    frame();
    h.frame([&] {
      run()();
      ImGuiWindow* w = ImGui::FindWindowByName(("##davud-floating-" + std::to_string(wid)).c_str());
      ASSERT_NE(w, nullptr);
      ImGui::SetFocusID(davud_kit::ui::derive(wid, c.handle), w);
    });
    h.key(run(), c.key);
    h.lift(run(), c.key);
    EXPECT_EQ(window(), c.expected);
  }
}

TEST_F(FloatingFixture, TheRightEdgeResizesWithTheLeftEdgeAnchored) {
  frame();
  drag(898, 500, 958, 500);
  EXPECT_EQ(window(), (Rect{400, 300, 960, 700}));
  // The bottom-right corner moves both.
  drag(958, 698, 858, 648);
  EXPECT_EQ(window(), (Rect{400, 300, 860, 650}));
  // The handle lets the pointer go with the button.
  EXPECT_FALSE(h.kit().memory().get<surface::PointerResize>(davud_kit::ui::derive(area.id, "pointer-resize")));
}

TEST_F(FloatingFixture, DoubleClickMinimizesAndTheCrossCloses) {
  frame();
  h.move(600, 306);
  frame();
  for (int i = 0; i < 2; ++i) {
    h.press(run());
    h.release(run());
  }
  frame();
  ASSERT_FALSE(of<Act::SetMinimized>().empty());
  EXPECT_TRUE(layout.floating.front().minimized);
  h.click(893, 306, run());
  frame();
  EXPECT_FALSE(of<Act::CloseWindow>().empty());
  EXPECT_TRUE(layout.floating.empty());
}

TEST_F(FloatingFixture, ATabTornOutFloatsItsPanel) {
  frame();
  // Drag the second tab of the root group into the empty part of the floating
  // window's neighbourhood: outside every drop target but the root's body.
  style.tear_off = true;
  drag(90, 13, 200, 900);
  // Over the root group's body the drop is a split or a join of that group;
  // the panel stays docked.
  EXPECT_TRUE(of<Act::Float>().empty());
  // Dropped on the title strip of the floating window, it stays where it
  // was: the window's strip is no way through to the targets behind it.
  layout.root = tabs({Pane::canvas, Pane::tracks});
  all.clear();
  drag(90, 13, 600, 306);
  EXPECT_TRUE(all.empty());
  // With Ctrl held the same drop floats the panel.
  h.key(run(), ImGuiKey_LeftCtrl, 1, true);
  drag(90, 13, 600, 306);
  h.lift(run(), ImGuiKey_LeftCtrl);
  const auto floated = of<Act::Float>();
  ASSERT_EQ(floated.size(), 1U);
  EXPECT_EQ(floated[0].panel, Pane::tracks);
  EXPECT_EQ(layout.floating.size(), 2U);
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

bool drawn(Headless& h, davud_kit::ui::Id area, Pane panel) {
  const auto hits = h.kit().memory().get<surface::hits::HitRects<Pane>>(surface::hits::key(area));
  if (!hits) return false;
  const auto id = davud_kit::ui::derive(area, "tab", panel);
  return std::any_of(hits->rects.begin(), hits->rects.end(), [&](const auto& e) { return e.first == id; });
}

TEST_F(DockFixture, AMaximizedPanelsGroupFillsTheArea) {
  area.maximized = Pane::clips;
  frame();
  EXPECT_TRUE(drawn(h, area.id, Pane::clips));
  EXPECT_FALSE(drawn(h, area.id, Pane::canvas));
  EXPECT_FALSE(drawn(h, area.id, Pane::midi));
  area.maximized = Pane::history;  // not in the layout: everything is drawn
  frame();
  EXPECT_TRUE(drawn(h, area.id, Pane::canvas));
}

TEST_F(DockFixture, FilteredPanelsArePrunedAndDividersKeepTheirRealPaths) {
  // canvas | (clips / midi): hiding clips leaves canvas | midi, whose divider
  // is the real root split.
  content.permissions_of[Pane::canvas] = {false, false, false, false, true};
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas}),
                      split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips}), tabs({Pane::midi})));
  area.filter.kind = surface::PanelFilter<Pane>::Kind::FixedAndChosen;
  area.filter.chosen = [](const Pane& p) { return p == Pane::midi; };
  frame();
  EXPECT_FALSE(drawn(h, area.id, Pane::clips));
  EXPECT_TRUE(drawn(h, area.id, Pane::midi));
  drag(960, 500, 900, 500);
  const auto resized = of<Act::ResizeSplit>();
  ASSERT_FALSE(resized.empty());
  EXPECT_TRUE(resized.front().path.empty());

  // Hiding the left side instead: the drawn root is the vertical split,
  // whose real path is [true].
  area.filter.chosen = [](const Pane& p) { return p != Pane::canvas; };
  content.permissions_of.clear();
  all.clear();
  frame();
  EXPECT_FALSE(drawn(h, area.id, Pane::canvas));
  drag(960, 540, 960, 600);
  const auto inner = of<Act::ResizeSplit>();
  ASSERT_FALSE(inner.empty());
  EXPECT_EQ(inner.front().path, (std::vector<bool>{true}));
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

TEST_F(DockFixture, TheTabMenuFloatsThePanelBesideItsGroup) {
  frame();
  h.move(90, 13);
  frame();
  h.press(run(), 1);
  h.release(run(), 1);
  frame();
  ImGuiContext& g = *GImGui;
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow* menu = g.OpenPopupStack.back().Window;
  ASSERT_NE(menu, nullptr);
  // "Float Panel" is the first item.
  h.click(menu->Pos.x + 30, menu->Pos.y + g.Style.WindowPadding.y + 6, run());
  frame();
  const auto floated = of<Act::Float>();
  ASSERT_EQ(floated.size(), 1U);
  EXPECT_EQ(floated[0].panel, Pane::tracks);
  // 24 points right of and below the group's corner, as wide as the group
  // (958) and at most 320 high.
  EXPECT_FLOAT_EQ(floated[0].rect[0], 24);
  EXPECT_FLOAT_EQ(floated[0].rect[1], 24);
  EXPECT_FLOAT_EQ(floated[0].rect[2], 958);
  EXPECT_LE(floated[0].rect[3], 320);
}

TEST_F(DockFixture, MoveGroupToListsOnePanelPerOtherGroup) {
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                      split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips, Pane::midi}),
                            tabs({Pane::memory, Pane::history})));
  content.permissions_of[Pane::memory] = {true, true, true, false, true};
  h.frame([&] {
    davud_kit::docking::render::Renderer<Pane> r(h.kit(), area, style, content, layout, {0, 0, 1920, 1080},
                                                 {0, 0, 1920, 1080});
    EXPECT_EQ(r.group_targets({Pane::canvas, Pane::tracks}), (std::vector<Pane>{Pane::clips, Pane::history}));
    EXPECT_EQ(r.move_targets(Pane::clips),
              (std::vector<Pane>{Pane::canvas, Pane::tracks, Pane::history}));
  });
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

struct SideDockFixture : DockFixture {
  SideDockFixture() {
    dm::Column<Pane> column;
    column.groups = {{{Pane::memory}, 0, false, std::nullopt}, {{Pane::history}, 0, false, std::nullopt}};
    column.width = 300;
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {column}},
                        tabs({Pane::canvas, Pane::tracks}));
  }
};

TEST_F(SideDockFixture, AGroupBoundaryResizesBothGroups) {
  frame();
  // The column body starts below its 14-point bar; the two groups share it.
  const float boundary = 14 + (1080 - 14) / 2.0F;
  drag(150, boundary + 2, 150, boundary + 102);
  const auto resized = of<Act::ResizeGroup>();
  ASSERT_FALSE(resized.empty());
  const auto& column = layout.root->as<dm::Split<Pane>>()->first->as<dm::Dock<Pane>>()->columns.front();
  ASSERT_TRUE(column.groups[0].height.has_value());
  EXPECT_NEAR(*column.groups[0].height, 533 + 100, 1.0F);
}

TEST_F(SideDockFixture, EscapeDuringAGroupDragLeavesEverythingAsItWas) {
  frame();
  const auto before = layout;
  // The drag bar of the root group, right of its two tabs.
  h.move(1500, 13);
  frame();
  h.press(run());
  for (int i = 1; i <= 4; ++i) {
    h.move(1500 - 250.0F * i, 13 + 150.0F * i);
    frame();
  }
  ASSERT_TRUE(h.kit().memory().get<surface::GroupDrag<Pane>>(davud_kit::ui::derive(area.id, "group-drag")));
  h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Escape, true); });
  h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Escape, false); });
  EXPECT_FALSE(h.kit().memory().get<surface::GroupDrag<Pane>>(davud_kit::ui::derive(area.id, "group-drag")));
  h.release(run());
  frame();
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(layout, before);
}

TEST_F(SideDockFixture, AGroupDroppedOnADockGroupJoinsItAsTabs) {
  frame();
  drag(1500, 13, 150, 700);
  const auto moves = of<Act::MoveGroup>();
  ASSERT_EQ(moves.size(), 1U);
  const auto* at = std::get_if<dm::Target<Pane>::At>(&moves[0].to.value);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->anchor, Pane::history);
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

TEST_F(FloatingFixture, FocusLossOrEscapeStopsATitleStripMove) {
 for (int way = 0; way < 2; ++way) {
  all.clear();
  frame();
  h.move(600, 306);
  frame();
  h.press(run());
  h.move(650, 330);
  frame();
  h.move(700, 356);
  frame();
  const Rect moved = window();
  EXPECT_NE(moved, (Rect{400, 300, 900, 700}));
  if (way == 0) {
    h.frame(run(), [](ImGuiIO& io) { io.AddFocusEvent(false); });
  } else {
    h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiKey_Escape, true); });
  }
  const std::size_t after_loss = of<Act::MoveFloating>().size();
  h.move(900, 500);
  frame();
  frame();
  EXPECT_EQ(of<Act::MoveFloating>().size(), after_loss) << way;
  h.release(run());
  frame();
  EXPECT_EQ(of<Act::MoveFloating>().size(), after_loss) << way;
  h.frame(run(), [](ImGuiIO& io) {
    io.AddFocusEvent(true);
    io.AddKeyEvent(ImGuiKey_Escape, false);
  });
  layout.floating.front().rect = {400, 300, 500, 400};
 }
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

TEST_F(DockFixture, ATabDroppedAtAnEdgeWithoutADockOpensANewSideDock) {
  frame();
  drag(90, 13, 1910, 600);  // within the empty-dock zone at the right edge
  const auto moved = of<Act::MovePanel>();
  ASSERT_EQ(moved.size(), 1U);
  const auto* to = std::get_if<dm::Target<Pane>::NewDock>(&moved[0].to.value);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->side, dm::Side::End);
  ASSERT_TRUE(dm::validate(layout).has_value());
  // 30 points in from the edge proposes no new dock.
  all.clear();
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                      tabs({Pane::clips}));
  frame();
  drag(90, 13, 1890, 600);
  EXPECT_TRUE(of<Act::MovePanel>().empty());
}

TEST_F(SideDockFixture, ATabDroppedBelowADockGroupMakesANewGroupThere) {
  frame();
  // The tracks tab (the root group starts after the 300-point dock and the
  // gap) dropped in the bottom zone of the lower dock group.
  drag(394, 13, 150, 1075);
  const auto moves = of<Act::Move>();
  ASSERT_EQ(moves.size(), 1U);
  EXPECT_EQ(moves[0].panel, Pane::tracks);
  EXPECT_EQ(moves[0].anchor, Pane::history);
  EXPECT_EQ(moves[0].placement, (Pl{Pl::Group{true, std::nullopt}}));
  const auto& column = layout.root->as<dm::Split<Pane>>()->first->as<dm::Dock<Pane>>()->columns.front();
  ASSERT_EQ(column.groups.size(), 3U);
  EXPECT_EQ(column.groups[2].panels, (std::vector<Pane>{Pane::tracks}));
  // Beside the column's inner edge: a new column after it.
  all.clear();
  drag(330, 13, 300, 500);
  const auto beside = of<Act::Move>();
  ASSERT_EQ(beside.size(), 1U);
  EXPECT_EQ(beside[0].placement, (Pl{Pl::Column{true}}));
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// A content that draws bodies and nothing else.
struct BodiesOnly : ds::DockContent<Pane> {
  int bodies = 0;
  void body(davud_kit::ui::Region&, const Pane&) override { ++bodies; }
};

TEST_F(DockFixture, OverridesSupplyLabelsPermissionsAndLimits) {
  BodiesOnly bodies;
  const std::function<std::string(const Pane&)> label = [](const Pane& p) {
    return std::string(pane_names[static_cast<std::size_t>(p)]);
  };
  const std::function<dm::Permissions(const Pane&)> fixed = [](const Pane&) {
    return dm::Permissions{false, false, false, false, true};
  };
  const std::function<ds::PanelLimits(const Pane&)> limits = [](const Pane&) { return ds::PanelLimits{}; };
  auto show = [&] {
    out = surface::show_customized(area, h.kit(), layout, style, label, fixed, limits, bodies);
    ASSERT_FALSE(out.error);
    EXPECT_TRUE(out.actions.empty());
  };
  h.frame(show);
  EXPECT_GT(bodies.bodies, 0);
  // Panels that may not move start no drag.
  h.move(90, 13);
  h.frame(show);
  h.press(show);
  h.move(700, 600);
  h.frame(show);
  EXPECT_FALSE(surface::is_dragging<Pane>(h.kit(), area.id));
  h.release(show);
  // Limits that cannot be met refuse the frame.
  const std::function<ds::PanelLimits(const Pane&)> broken = [](const Pane&) {
    return ds::PanelLimits{10, 0, 5, 100};
  };
  h.frame([&] {
    out = surface::show_customized(area, h.kit(), layout, style, label, fixed, broken, bodies);
    EXPECT_EQ(out.error, davud_kit::docking::DockError::InvalidGeometry);
  });
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// Where a tab from the root group lands when dropped at a height over the
// boundary of the two dock groups (at 14 + 533 = 547; the lower group's tab
// strip spans 547..573).
TEST_F(SideDockFixture, TheBoundaryBetweenDockGroupsYieldsToTheStripBelowIt) {
  struct Case {
    float y;
    std::optional<Pl> placement;  // of a Move of tracks; none: no such move
    Pane anchor;
  };
  const Case cases[] = {
      {537, Pl{Pl::Group{true, std::nullopt}}, Pane::memory},   // in the boundary zone, above it
      {550, Pl{Pl::Group{true, std::nullopt}}, Pane::memory},   // in the strip, 3 points from the line
      {558, std::nullopt, Pane::history},                       // in the strip, 11 points away: joins as a tab
      {300, std::nullopt, Pane::memory},                        // the middle of the upper body: a tab
  };
  const auto start = layout;
  for (const auto& c : cases) {
    layout = start;
    all.clear();
    frame();
    drag(394, 13, 150, c.y);
    const auto moves = of<Act::Move>();
    ASSERT_EQ(moves.size(), 1U) << c.y;
    EXPECT_EQ(moves[0].panel, Pane::tracks) << c.y;
    EXPECT_EQ(moves[0].anchor, c.anchor) << c.y;
    if (c.placement) {
      EXPECT_EQ(moves[0].placement, *c.placement) << c.y;
    } else {
      EXPECT_NE(moves[0].placement.value.index(), (Pl{Pl::Group{true, std::nullopt}}).value.index()) << c.y;
      EXPECT_NE(moves[0].placement.value.index(), (Pl{Pl::Column{true}}).value.index()) << c.y;
    }
  }
}

// A panel dragged alone to the far edge takes its dock group along only
// when it is the group's sole panel.
TEST_F(DockFixture, DraggingADockPanelToAnEmptyEdgeMovesItsGroupOnlyWhenAlone) {
  for (const bool alone : {true, false}) {
    all.clear();
    dm::Column<Pane> column;
    column.groups = {{alone ? std::vector<Pane>{Pane::memory} : std::vector<Pane>{Pane::memory, Pane::history}, 0,
                      false, std::nullopt}};
    column.width = 300;
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {column}},
                        tabs({Pane::canvas, Pane::tracks}));
    frame();
    drag(30, 27, 1912, 600);
    const auto groups = of<Act::MoveGroup>();
    const auto panels = of<Act::MovePanel>();
    ASSERT_EQ(groups.size() + panels.size(), 1U) << alone;
    const auto& to = alone ? groups.at(0).to : panels.at(0).to;
    if (alone) {
      EXPECT_EQ(groups.at(0).panel, Pane::memory);
    } else {
      EXPECT_EQ(panels.at(0).panel, Pane::memory);
    }
    const auto* dock = std::get_if<dm::Target<Pane>::NewDock>(&to.value);
    ASSERT_NE(dock, nullptr) << alone;
    EXPECT_EQ(dock->side, dm::Side::End);
  }
}

// Beside its own column, a column's only panel changes nothing; the drop
// falls through to the ordinary targets and the layout stays valid.
TEST_F(DockFixture, ATabDroppedBesideItsOwnSolePanelColumnChangesNothing) {
  dm::Column<Pane> column;
  column.groups = {{{Pane::memory}, 0, false, std::nullopt}};
  column.width = 300;
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {column}},
                      tabs({Pane::canvas, Pane::tracks}));
  frame();
  drag(30, 27, 300, 600);
  for (const auto& a : all) {
    const auto* m = a.as<Act::Move>();
    EXPECT_FALSE(m && m->placement.value.index() == (Pl{Pl::Column{true}}).value.index());
  }
  EXPECT_TRUE(of<Act::MoveColumn>().empty());
  EXPECT_EQ(layout.root->as<dm::Split<Pane>>()->first->as<dm::Dock<Pane>>()->columns.size(), 1U);
}

// An empty dock offers a line along its outer edge only.
TEST_F(DockFixture, AnEmptyDockTakesATabAtItsOuterEdge) {
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                      dm::Dock<Pane>{dm::Side::End, {}});
  frame();
  drag(90, 13, 1905, 600);
  const auto moved = of<Act::MovePanel>();
  ASSERT_EQ(moved.size(), 1U);
  const auto* to = std::get_if<dm::Target<Pane>::NewDock>(&moved[0].to.value);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->side, dm::Side::End);
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// A panel from a 300-point floating body dropped on the right edge of a
// 400-point group whose own minimum (300) a plain halving would break.
struct RoomFixture : DockFixture {
  RoomFixture() {
    layout.root = split(SplitAxis::Horizontal, SplitSize::fixed_first(400), tabs({Pane::canvas}), tabs({Pane::tracks}));
    layout.floating.push_back(dm::single_floating<Pane>({Pane::midi}, {1000, 300, 308, 300}));
    content.limits_of[Pane::canvas].min_width = 300;
  }
};

TEST_F(RoomFixture, AnEdgeDropThatWouldSqueezeAGroupGetsASizeThatLeavesRoom) {
  struct Case {
    float canvas_min;
    float tracks_min;
    std::optional<Pl> expected;  // none: no room at all, the panel joins canvas
  };
  // The right neighbour (1516 wide) gives what the new group needs.
  const Case cases[] = {
      {40, 40, Pl{Pl::Split{dm::Zone::Right}}},  // room enough: the plain split
      {300, 40, Pl{Pl::SplitSized{dm::Zone::Right, SplitSize::ratio(400.0F / 700.0F), SplitSize::fixed_first(704)}}},
      {300, 1300, Pl{Pl::SplitSized{dm::Zone::Right, SplitSize::ratio(400.0F / 441.0F), SplitSize::fixed_first(445)}}},
      {300, 1500, std::nullopt},
  };
  const auto start = layout;
  for (const auto& c : cases) {
    layout = start;
    all.clear();
    content.limits_of[Pane::canvas].min_width = c.canvas_min;
    content.limits_of[Pane::tracks].min_width = c.tracks_min;
    // Idle frames, so that the next press is not a double click.
    h.move(1500, 900);
    for (int i = 0; i < 40; ++i) frame();
    drag(1024, 327, 390, 540);
    const auto moves = of<Act::Move>();
    ASSERT_EQ(moves.size(), 1U) << c.tracks_min;
    EXPECT_EQ(moves[0].panel, Pane::midi);
    EXPECT_EQ(moves[0].anchor, Pane::canvas);
    if (c.expected) {
      const auto* sized = std::get_if<Pl::SplitSized>(&moves[0].placement.value);
      const auto* want = std::get_if<Pl::SplitSized>(&c.expected->value);
      if (sized && want) {
        EXPECT_EQ(sized->zone, want->zone);
        EXPECT_NEAR(sized->size.value, want->size.value, 1e-4) << c.tracks_min;
        EXPECT_EQ(sized->outer.kind, want->outer.kind);
        EXPECT_NEAR(sized->outer.value, want->outer.value, 0.01) << c.tracks_min;
      } else {
        EXPECT_EQ(moves[0].placement, *c.expected) << c.canvas_min;
      }
    } else {
      EXPECT_EQ(moves[0].placement, (Pl{Pl::Split{dm::Zone::Center}})) << c.tracks_min;
    }
  }
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// An application that takes drops over one rectangle for itself.
struct ClaimingContent : LimitsContent {
  Rect claimed{1400, 700, 1900, 1000};
  std::vector<ds::DragOffer<Pane>> offers;
  std::optional<ds::DragClaim> resolve_drag(const ds::DragOffer<Pane>& offer) override {
    offers.push_back(offer);
    if (!davud_kit::docking::targets::inside(claimed, offer.x, offer.y)) return std::nullopt;
    return ds::DragClaim{claimed, std::nullopt};
  }
};

struct ClaimFixture : DockFixture {
  ClaimingContent claiming;
  std::function<void()> run_claiming() {
    return [this] {
      out = surface::show_content(area, h.kit(), layout, style, claiming);
      for (const auto& a : out.actions) all.push_back(a);
    };
  }
  void drag_claiming(float x0, float y0, float x1, float y1) {
    h.move(x0, y0);
    h.frame(run_claiming());
    h.press(run_claiming());
    for (int i = 1; i <= 6; ++i) {
      h.move(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
      h.frame(run_claiming());
    }
    h.release(run_claiming());
    h.frame(run_claiming());
  }
};

TEST_F(ClaimFixture, AClaimedDropEndsTheDragWithoutAnAction) {
  struct Case {
    float x0, y0;    // where the drag starts
    bool group;      // a group drag (the strip right of the tabs)
  };
  for (const Case c : {Case{90, 13, false}, Case{700, 13, true}}) {
    all.clear();
    claiming.offers.clear();
    for (int i = 0; i < 40; ++i) h.frame(run_claiming());
    drag_claiming(c.x0, c.y0, 1600, 850);
    EXPECT_TRUE(all.empty()) << c.group;
    ASSERT_FALSE(claiming.offers.empty()) << c.group;
    EXPECT_EQ(claiming.offers.back().group, c.group);
    const auto& members = claiming.offers.back().members;
    EXPECT_EQ(members.size(), c.group ? 2U : 1U);
    EXPECT_NE(std::find(members.begin(), members.end(), Pane::tracks), members.end());  // the tab at x = 90
    EXPECT_TRUE(claiming.offers.back().drop_now) << c.group;
    EXPECT_FALSE(h.kit().memory().get<surface::Drag<Pane>>(davud_kit::ui::derive(area.id, "drag")));
    EXPECT_FALSE(h.kit().memory().get<surface::GroupDrag<Pane>>(davud_kit::ui::derive(area.id, "group-drag")));
  }
  // Outside the claimed rectangle the widget resolves the drop itself.
  all.clear();
  drag_claiming(90, 13, 1200, 900);
  EXPECT_FALSE(all.empty());
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// Near the side edges of a dock group's body the drop makes a new column;
// near its top or bottom edge, a new group.
TEST_F(SideDockFixture, TheEdgesOfADockGroupsBodyProposeColumnsAndGroups) {
  struct Case {
    float x, y;
    Pl placement;
    Pane anchor;
  };
  // The upper group's body spans 0..300 by 40..547.
  const Case cases[] = {
      {60, 300, Pl{Pl::Column{false}}, Pane::memory},
      {250, 300, Pl{Pl::Column{true}}, Pane::memory},
      {150, 60, Pl{Pl::Group{false, std::nullopt}}, Pane::memory},
  };
  const auto start = layout;
  for (const auto& c : cases) {
    layout = start;
    all.clear();
    h.move(1500, 900);
    for (int i = 0; i < 40; ++i) frame();
    drag(394, 13, c.x, c.y);
    const auto moves = of<Act::Move>();
    ASSERT_EQ(moves.size(), 1U) << c.x << "," << c.y;
    EXPECT_EQ(moves[0].panel, Pane::tracks);
    EXPECT_EQ(moves[0].anchor, c.anchor) << c.x << "," << c.y;
    EXPECT_EQ(moves[0].placement, c.placement) << c.x << "," << c.y;
  }
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

std::optional<Rect> hit_rect(Headless& h, davud_kit::ui::Id area, davud_kit::ui::Id id) {
  const auto hits = h.kit().memory().get<surface::hits::HitRects<Pane>>(surface::hits::key(area));
  if (!hits) return std::nullopt;
  for (const auto& [i, r] : hits->rects) {
    if (i == id) return r;
  }
  return std::nullopt;
}

// Two expanded columns asking for 300 and 200 points in a 400-point dock.
struct ColumnsFixture : DockFixture {
  ColumnsFixture() {
    dm::Column<Pane> a;
    a.groups = {{{Pane::memory}, 0, false, std::nullopt}};
    a.width = 300;
    dm::Column<Pane> b;
    b.groups = {{{Pane::history}, 0, false, std::nullopt}};
    b.width = 200;
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {a, b}},
                        tabs({Pane::canvas, Pane::tracks}));
    // The rest of the area keeps all but 400 points and the gap.
    content.limits_of[Pane::canvas] = {1920 - 4 - 400, 40, 1'000'000, 1'000'000};
  }
};

// Squeezed columns show 240 and 160 points; the first column's handle may
// shrink it (and the squeezed second column is settled at what it shows) but
// not grow it past what the other leaves.
TEST_F(ColumnsFixture, ColumnHandlesResizeWithinWhatTheOthersLeave) {
  struct Case {
    float to;
    std::vector<std::pair<Pane, float>> expected;
  };
  const Case cases[] = {
      {200, {{Pane::memory, 200}, {Pane::history, 160}}},
      {280, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    apply = false;
    all.clear();
    frame();
    const auto handle = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "column-resize", Pane::memory));
    ASSERT_TRUE(handle.has_value());
    EXPECT_FLOAT_EQ(handle->center_x(), 240);
    // On the column bars, where the handle lies over the first column's
    // drag bar and yields nothing to it.
    drag(238, 7, c.to - 2, 7, 1);
    std::vector<std::pair<Pane, float>> got;
    for (const auto& r : of<Act::ResizeColumn>()) got.emplace_back(r.panel, r.width);
    // Every frame of the drag proposes from the unchanged layout: the last
    // frame's pair tells.
    if (got.size() > 2) got.erase(got.begin(), got.end() - 2);
    EXPECT_EQ(got, c.expected);
  }
}

// The collapse button toggles a column to icons and back; so does a double
// click on the column's drag bar; the column menu offers the same toggle and
// closing only when every panel of the column may close.
TEST_F(ColumnsFixture, ColumnBarsToggleIconsAndOfferTheirMenu) {
  frame();
  const auto button = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "column-collapse", Pane::memory));
  ASSERT_TRUE(button.has_value());
  EXPECT_FLOAT_EQ(button->width(), 18);
  h.click(button->center_x(), button->center_y(), run());
  frame();
  ASSERT_EQ(of<Act::SetIconic>().size(), 1U);
  EXPECT_TRUE(of<Act::SetIconic>().back().iconic);
  const auto again = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "column-collapse", Pane::memory));
  ASSERT_TRUE(again.has_value());
  for (int i = 0; i < 30; ++i) frame();
  h.click(again->center_x(), again->center_y(), run());
  frame();
  ASSERT_EQ(of<Act::SetIconic>().size(), 2U);
  EXPECT_FALSE(of<Act::SetIconic>().back().iconic);

  for (int i = 0; i < 30; ++i) frame();
  const auto bar = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "column-bar", Pane::history));
  ASSERT_TRUE(bar.has_value());
  h.move(bar->center_x(), bar->center_y());
  frame();
  for (int i = 0; i < 2; ++i) {
    h.press(run());
    h.release(run());
  }
  frame();
  ASSERT_EQ(of<Act::SetIconic>().size(), 3U);
  EXPECT_EQ(of<Act::SetIconic>().back().panel, Pane::history);

  // The menu: a secondary click, then its last item.
  const auto before_menu = layout;
  for (int locked_close = 0; locked_close < 2; ++locked_close) {
    SCOPED_TRACE(locked_close ? "history may not close" : "all may close");
    layout = before_menu;
    if (locked_close) content.permissions_of[Pane::history] = {true, true, false, true, true};
    all.clear();
    for (int i = 0; i < 30; ++i) frame();
    const auto b = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "column-bar", Pane::history));
    ASSERT_TRUE(b.has_value());
    h.click(b->center_x(), b->center_y(), run(), 1);
    frame();
    ImGuiWindow* menu = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
      if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) menu = w;
    }
    ASSERT_NE(menu, nullptr);
    const float row = ImGui::GetFrameHeight() - GImGui->Style.FramePadding.y * 2 + GImGui->Style.ItemSpacing.y;
    const float first_row = menu->Pos.y + GImGui->Style.WindowPadding.y + 4;
    h.click(menu->Pos.x + 20, first_row + row, run());
    frame();
    if (locked_close) {
      EXPECT_TRUE(of<Act::Close>().empty());
    } else {
      ASSERT_EQ(of<Act::Close>().size(), 1U);
      EXPECT_EQ(of<Act::Close>().front().panel, Pane::history);
    }
    h.key(run(), ImGuiKey_Escape);
    h.lift(run(), ImGuiKey_Escape);
  }
}

// An iconic column of five panels in two groups: 30-point slots, the second
// group 7 points lower with a grip over the gap; a click opens the panel's
// flyout and activates it, a second click closes it, and each change is
// reported once.
struct IconicFixture : DockFixture {
  IconicFixture() {
    dm::Column<Pane> c;
    c.groups = {{{Pane::tracks, Pane::clips, Pane::midi}, 0, false, std::nullopt},
                {{Pane::memory, Pane::history}, 0, false, std::nullopt}};
    c.width = 300;
    c.iconic = true;
    layout.root =
        split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas}), dm::Dock<Pane>{dm::Side::End, {c}});
  }
};

TEST_F(IconicFixture, IconsOpenAndCloseTheirFlyout) {
  frame();
  const auto first = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "icon", Pane::tracks));
  const auto fourth = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "icon", Pane::memory));
  const auto grip = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "icon-grip", Pane::memory));
  ASSERT_TRUE(first && fourth && grip);
  // The body starts below the 14-point column bar.
  EXPECT_FLOAT_EQ(first->top, 14);
  EXPECT_FLOAT_EQ(first->height(), 30);
  EXPECT_FLOAT_EQ(fourth->top - first->top, 97);
  EXPECT_FLOAT_EQ(grip->top, first->top + 90);
  EXPECT_FLOAT_EQ(grip->bottom, fourth->top + 4);
  // Right-hand docks open their flyouts to the left of the column.
  const auto flyout_of = [&] {
    return h.kit().memory().get<davud_kit::docking::render::Flyout<Pane>>(davud_kit::ui::derive(area.id, "flyout"));
  };
  std::vector<std::optional<Pane>> reported;
  const auto note = [&] {
    for (const auto& e : out.events) {
      if (e.kind == surface::EventKind::FlyoutChanged) reported.push_back(e.panel);
    }
  };
  h.move(fourth->center_x(), fourth->center_y());
  frame();
  h.press(run());
  note();
  h.release(run());
  note();
  frame();
  note();
  ASSERT_TRUE(flyout_of().has_value());
  EXPECT_EQ(flyout_of()->panel, Pane::memory);
  ASSERT_EQ(of<Act::Activate>().size(), 1U);
  EXPECT_EQ(of<Act::Activate>().front().panel, Pane::memory);
  for (int i = 0; i < 30; ++i) {
    frame();
    note();
  }
  h.press(run());
  note();
  h.release(run());
  note();
  frame();
  note();
  EXPECT_FALSE(flyout_of().has_value());
  EXPECT_EQ(reported, (std::vector<std::optional<Pane>>{Pane::memory, std::nullopt}));
}

// Where a flyout lies: its column's width within the least panel size and
// the area; its panel's floating height, else its group's, else 320, limited
// by the last measured body; level with its icons and pushed up into the area.
TEST_F(IconicFixture, FlyoutsTakeTheirSizeFromTheColumnAndThePanel) {
  using Renderer = davud_kit::docking::render::Renderer<Pane>;
  struct Case {
    const char* name;
    float width;
    Rect area_rect;
    std::optional<float> group_height;
    float icons_top;
    bool mirrored;
    Rect expected;
  };
  const Case cases[] = {
      {"wide column, narrow area", 300, {0, 0, 200, 1000}, std::nullopt, 100, false, {500, 100, 700, 420}},
      {"narrow column", 10, {0, 0, 1000, 1000}, std::nullopt, 100, false, {500, 100, 540, 420}},
      {"group height", 200, {0, 0, 1000, 1000}, 150.0F, 100, false, {500, 100, 700, 250}},
      {"low in the area", 200, {0, 0, 1000, 500}, std::nullopt, 400, false, {500, 180, 700, 500}},
      {"short area", 200, {0, 0, 1000, 50}, std::nullopt, 0, false, {500, 0, 700, 50}},
      {"mirrored", 200, {0, 0, 1000, 1000}, std::nullopt, 100, true, {200, 100, 400, 420}},
  };
  h.frame([&] {
    Renderer r(h.kit(), area, style, content, layout, {0, 0, 1920, 1080}, {0, 0, 1920, 1080});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Renderer::FlyoutRequest request;
      request.group = {{Pane::memory}, 0, false, c.group_height};
      request.icons = {400, c.icons_top, 500, c.icons_top + 30};
      request.column = {400, 0, 500, 1000};
      request.width = c.width;
      request.mirrored = c.mirrored;
      EXPECT_EQ(r.flyout_rect(request, c.area_rect), c.expected);
    }
  });
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

struct SizedContent : LimitsContent {
  std::map<Pane, std::array<float, 2>> floating;
  std::optional<std::array<float, 2>> floating_size(const Pane& panel) override {
    auto it = floating.find(panel);
    return it == floating.end() ? std::nullopt : std::optional{it->second};
  }
};

// The height a set gets when it floats: the tallest floating size asked for
// (320 from a side dock without one), held to what the group's active panel
// last needed plus the 40 points of header and title; windows and unknown
// sets keep the size given.
TEST(GroupFloatSize, FromTheContentAndTheLastMeasure) {
  Headless h;
  SizedContent content;
  ds::DockStyle style = ds::DockStyle::from_visuals({});
  surface::DockArea<Pane> area;
  dm::Column<Pane> column;
  column.groups = {{{Pane::memory}, 0, false, std::nullopt}, {{Pane::history}, 0, false, std::nullopt}};
  column.width = 200;
  dm::Layout<Pane> layout;
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                      dm::Dock<Pane>{dm::Side::End, {column}});
  layout.floating.push_back(dm::single_floating<Pane>({Pane::midi}, {10, 10, 300, 300}));
  struct Case {
    const char* name;
    std::vector<Pane> members;
    std::map<Pane, std::array<float, 2>> floating;
    std::optional<float> measured;  // the memory panel's last body height
    float expected;
  };
  const Case cases[] = {
      {"root group without sizes", {Pane::canvas, Pane::tracks}, {}, std::nullopt, 600},
      {"root group, tallest size", {Pane::tracks, Pane::canvas}, {{Pane::tracks, {300, 250}}, {Pane::canvas, {1, 200}}}, std::nullopt, 250},
      {"ignored sizes", {Pane::canvas, Pane::tracks}, {{Pane::tracks, {0, 250}}}, std::nullopt, 600},
      {"dock group", {Pane::memory}, {}, std::nullopt, 320},
      {"dock group, asked", {Pane::memory}, {{Pane::memory, {100, 400}}}, std::nullopt, 400},
      {"dock group, measured", {Pane::memory}, {}, 50.0F, 120},
      {"dock group, measured tall", {Pane::memory}, {}, 250.0F, 290},
      {"part of a group", {Pane::memory, Pane::history}, {}, 50.0F, 320},
      {"floating window", {Pane::midi}, {{Pane::midi, {100, 100}}}, std::nullopt, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    content.floating = c.floating;
    h.frame([&] {
      davud_kit::docking::render::Renderer<Pane> r(h.kit(), area, style, content, layout, {0, 0, 1920, 1080},
                                                   {0, 0, 1920, 1080});
      if (c.measured) r.carry_measurements({{Pane::memory, true, *c.measured}});
      const auto size = r.group_float_size(c.members, 500, 600);
      EXPECT_EQ(size[0], 500);
      EXPECT_EQ(size[1], c.expected);
    });
  }
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// The wheel over a header steps through its tabs, up towards the first and
// down towards the last, only when the style asks for it.
TEST_F(DockFixture, TheWheelOverAHeaderStepsThroughTheTabs) {
  struct Case {
    std::uint64_t active;
    float wheel;
    bool enabled;
    std::optional<Pane> activated;
  };
  const Case cases[] = {
      {0, -1.0F, true, Pane::tracks}, {1, 1.0F, true, Pane::canvas}, {0, 1.0F, true, std::nullopt},
      {2, -1.0F, true, std::nullopt}, {0, -5.0F, true, Pane::clips}, {0, -1.0F, false, std::nullopt},
  };
  apply = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " by " << c.wheel);
    layout.root = tabs({Pane::canvas, Pane::tracks, Pane::clips}, c.active);
    style.tab_wheel = c.enabled;
    all.clear();
    h.move(1000, 13);
    frame();
    h.frame(run(), [&](ImGuiIO& io) { io.AddMouseWheelEvent(0.0F, c.wheel); });
    frame();
    const auto activated = of<Act::Activate>();
    if (c.activated) {
      ASSERT_EQ(activated.size(), 1U);
      EXPECT_EQ(activated[0].panel, *c.activated);
    } else {
      EXPECT_TRUE(activated.empty());
    }
  }
}

// The top 4 points of a header move the whole group, over the tabs too.
TEST_F(DockFixture, TheHeadersTopBorderDragsTheGroup) {
  frame();
  drag(30, 2, 1440, 270);
  const auto moved = of<Act::MoveGroup>();
  ASSERT_EQ(moved.size(), 1U);
  EXPECT_EQ(moved[0].panel, Pane::canvas);
  EXPECT_TRUE(of<Act::Move>().empty());
}

// With hold-to-undock on, a tab whose drag starts with Ctrl held floats
// wherever it is dropped; without Ctrl it docks as usual.
TEST_F(DockFixture, HoldingCtrlAtTheStartUndocksATab) {
  style.hold_to_undock = true;
  for (bool ctrl : {false, true}) {
    SCOPED_TRACE(ctrl ? "ctrl" : "plain");
    layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), tabs({Pane::canvas, Pane::tracks}),
                        split(SplitAxis::Vertical, SplitSize::ratio(0.5F), tabs({Pane::clips}), tabs({Pane::midi})));
    layout.floating.clear();
    all.clear();
    for (int i = 0; i < 30; ++i) frame();
    h.move(90, 13);
    frame();
    h.frame(run(), [&](ImGuiIO& io) {
      if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
      io.AddMouseButtonEvent(0, true);
    });
    h.move(100, 40);
    frame();
    // Ctrl may be let go once the drag has started.
    h.frame(run(), [](ImGuiIO& io) { io.AddKeyEvent(ImGuiMod_Ctrl, false); });
    for (int i = 1; i <= 4; ++i) {
      h.move(100 + (1440 - 100) * i / 4.0F, 40 + (270 - 40) * i / 4.0F);
      frame();
    }
    h.release(run());
    frame();
    EXPECT_EQ(of<Act::Float>().size(), ctrl ? 1U : 0U);
    EXPECT_EQ(of<Act::Move>().size(), ctrl ? 0U : 1U);
  }
}

// A double click on a tab of a minimized dock group expands it once: the
// click that expanded it keeps the double click from minimizing it again.
TEST_F(DockFixture, ADoubleClickThatExpandsAGroupDoesNotMinimizeItAgain) {
  dm::Column<Pane> column;
  column.groups = {{{Pane::memory, Pane::history}, 0, true, std::nullopt}, {{Pane::clips}, 0, false, std::nullopt}};
  column.width = 300;
  layout.root = split(SplitAxis::Horizontal, SplitSize::ratio(0.5F), dm::Dock<Pane>{dm::Side::Start, {column}},
                      tabs({Pane::canvas, Pane::tracks}));
  frame();
  const auto tab = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "tab", Pane::history));
  ASSERT_TRUE(tab.has_value());
  h.move(tab->center_x(), tab->center_y());
  frame();
  for (int i = 0; i < 2; ++i) {
    h.press(run());
    h.release(run());
  }
  frame();
  const auto minimized = of<Act::SetMinimized>();
  ASSERT_EQ(minimized.size(), 1U);
  EXPECT_FALSE(minimized[0].minimized);
  const auto& dock = *layout.root->as<dm::Split<Pane>>()->first->as<dm::Dock<Pane>>();
  EXPECT_FALSE(dock.columns[0].groups[0].minimized);
}

// The content's own header area sits at the end of the header and its extra
// tabs after the tabs; a press in either engages the group's active panel.
struct HeaderContent : LimitsContent {
  std::optional<Rect> header, extra;
  float group_header_width(ds::GroupView<Pane>, bool, float) override { return 100; }
  void group_header(davud_kit::ui::Region& region, ds::GroupView<Pane>, bool) override { header = region.rect; }
  float group_extra_tabs_width(ds::GroupView<Pane>, bool, float) override { return 50; }
  void group_extra_tabs(davud_kit::ui::Region& region, ds::GroupView<Pane>, bool) override { extra = region.rect; }
};

TEST(GroupHeader, TheContentsHeaderAndExtraTabsHaveTheirPlaces) {
  Headless h;
  HeaderContent content;
  ds::DockStyle style = ds::DockStyle::from_visuals({});
  surface::DockArea<Pane> area;
  area.id = davud_kit::ui::derive(0, "davud-docking");
  dm::Layout<Pane> layout;
  layout.root = tabs({Pane::canvas, Pane::tracks}, 1);
  std::optional<Pane> focused;
  const auto run = [&] {
    const auto out = surface::show_content(area, h.kit(), layout, style, content);
    if (out.focused) focused = out.focused;
  };
  h.frame(run);
  ASSERT_TRUE(content.header && content.extra);
  EXPECT_EQ(*content.header, (Rect{1820, 0, 1920, 26}));
  // Two 60-point tabs, then the extra area.
  EXPECT_EQ(*content.extra, (Rect{120, 0, 170, 26}));
  EXPECT_FALSE(focused.has_value());
  h.click(1850, 13, run);
  EXPECT_EQ(focused, Pane::tracks);
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// Of two overlapping windows the one clicked last is drawn last and takes
// the drops over the overlap.
TEST_F(FloatingFixture, TheWindowClickedLastTakesDropsOverTheOverlap) {
  for (bool raise_first : {false, true}) {
    SCOPED_TRACE(raise_first ? "first window clicked" : "as created");
    Headless fresh;
    layout.root = tabs({Pane::canvas, Pane::tracks});
    layout.floating.clear();
    layout.floating.push_back(dm::single_floating<Pane>({Pane::memory, Pane::history}, {400, 300, 500, 400}));
    layout.floating.push_back(dm::single_floating<Pane>({Pane::midi}, {600, 400, 500, 400}));
    all.clear();
    const auto run_fresh = [&] {
      out = surface::show_content(area, fresh.kit(), layout, style, content);
      for (const auto& a : out.actions) all.push_back(a);
    };
    for (int i = 0; i < 3; ++i) fresh.frame(run_fresh);
    if (raise_first) fresh.click(450, 600, run_fresh);
    for (int i = 0; i < 30; ++i) fresh.frame(run_fresh);
    all.clear();
    fresh.move(90, 13);
    fresh.frame(run_fresh);
    fresh.press(run_fresh);
    for (int i = 1; i <= 6; ++i) {
      fresh.move(90 + (700 - 90) * i / 6.0F, 13 + (550 - 13) * i / 6.0F);
      fresh.frame(run_fresh);
    }
    fresh.release(run_fresh);
    const auto moves = of<Act::Move>();
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].anchor, raise_first ? Pane::memory : Pane::midi);
  }
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// A window dragged by its title joins a group of the main tree but is never
// split into it: over an edge zone there it stays a window where it was left.
TEST_F(FloatingFixture, AWindowIsNotSplitIntoTheMainTree) {
  frame();
  drag(600, 306, 300, 540);
  EXPECT_TRUE(of<Act::MoveWindow>().empty());
  ASSERT_EQ(layout.floating.size(), 1U);
  EXPECT_EQ(window(), (Rect{100, 534, 600, 934}));
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// A panel pulled off its icon floats as wide as its column is when expanded,
// and at most 320 points tall.
TEST_F(IconicFixture, AnIconTornOffFloatsAtItsColumnsWidth) {
  frame();
  const auto icon = hit_rect(h, area.id, davud_kit::ui::derive(area.id, "icon", Pane::memory));
  ASSERT_TRUE(icon.has_value());
  h.key(run(), ImGuiKey_LeftCtrl, 1, true);
  drag(icon->center_x(), icon->center_y(), 800, 500);
  h.lift(run(), ImGuiKey_LeftCtrl);
  const auto floated = of<Act::Float>();
  ASSERT_EQ(floated.size(), 1U);
  EXPECT_EQ(floated[0].panel, Pane::memory);
  EXPECT_FLOAT_EQ(floated[0].rect[2], 300);
  EXPECT_LE(floated[0].rect[3], 320);
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

// Where a proposal would put the panels: the group that would hold them
// after the action, none for an action the layout refuses.
TEST_F(DockFixture, ResultRectanglesShowWhereThePanelsWouldLand) {
  using Renderer = davud_kit::docking::render::Renderer<Pane>;
  struct Case {
    const char* name;
    Act action;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"join", Act{Act::Move{Pane::tracks, Pane::clips, Pl{Pl::Split{dm::Zone::Center}}}}, Rect{962, 0, 1920, 538}},
      {"split right", Act{Act::Move{Pane::tracks, Pane::clips, Pl{Pl::Split{dm::Zone::Right}}}},
       Rect{1443, 0, 1920, 538}},
      {"split below", Act{Act::Move{Pane::tracks, Pane::midi, Pl{Pl::Split{dm::Zone::Bottom}}}},
       Rect{962, 813, 1920, 1080}},
      {"refused", Act{Act::Move{Pane::tracks, Pane::tracks, Pl{Pl::Split{dm::Zone::Right}}}}, std::nullopt},
  };
  h.frame([&] {
    Renderer r(h.kit(), area, style, content, layout, {0, 0, 1920, 1080}, {0, 0, 1920, 1080});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto got = r.result_rect(c.action, {Pane::tracks});
      ASSERT_EQ(got.has_value(), c.expected.has_value());
      if (got) {
        EXPECT_NEAR(got->left, c.expected->left, 1.0F);
        EXPECT_NEAR(got->top, c.expected->top, 1.0F);
        EXPECT_NEAR(got->right, c.expected->right, 1.0F);
        EXPECT_NEAR(got->bottom, c.expected->bottom, 1.0F);
      }
    }
  });
}

}  // namespace dock_view_test_detail

namespace dock_view_test_detail {

std::size_t vertices_of(ImU32 colour) {
  std::size_t n = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return 0;
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) n += v.col == colour;
  }
  return n;
}

// With fixed zones a tab dragged over a group shows that group's zones where
// it could go, the zone it would take now in the stronger colour; without
// fixed zones none are shown.
TEST_F(DockFixture, FixedZonesShowWhereATabCouldGo) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed" : "proportional");
    style.fixed_zones = fixed;
    apply = false;
    for (int i = 0; i < 30; ++i) frame();
    h.move(90, 13);
    frame();
    h.press(run());
    for (int i = 1; i <= 6; ++i) {
      h.move(90 + (1440 - 90) * i / 6.0F, 13 + (270 - 13) * i / 6.0F);
      frame();
    }
    const ImU32 strong = IM_COL32(115, 133, 153, 153);
    const ImU32 weak = IM_COL32(58, 67, 77, 77);
    EXPECT_EQ(vertices_of(strong) > 0, fixed);
    EXPECT_EQ(vertices_of(weak) > 0, fixed);
    h.key(run(), ImGuiKey_Escape);
    h.lift(run(), ImGuiKey_Escape);
    h.release(run());
  }
}

}  // namespace dock_view_test_detail
