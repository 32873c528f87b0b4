#include "davud/kit/docking/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "test_panel.h"

namespace tree_test {

namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
using davud_kit::docking::DockError;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

// Numbered panels reach the limits; named ones read better elsewhere.
using Id = std::uint32_t;
using L = dm::Layout<Id>;
using N = dm::Node<Id>;

N tabs(std::vector<Id> panels, std::uint64_t active = 0) { return N(dm::Tabs<Id>{std::move(panels), active}); }
N hsplit(N a, N b, SplitSize size = SplitSize::ratio(0.5F)) {
  return N(dm::Split<Id>{SplitAxis::Horizontal, size, std::move(a), std::move(b)});
}
N vsplit(N a, N b) { return N(dm::Split<Id>{SplitAxis::Vertical, SplitSize::ratio(0.5F), std::move(a), std::move(b)}); }
N dock(dk::Side side, std::vector<dk::Column<Id>> columns = {}) { return N(dm::Dock<Id>{side, std::move(columns)}); }
dk::Column<Id> column(std::vector<std::vector<Id>> groups, float width = 200.0F) {
  dk::Column<Id> c;
  c.width = width;
  for (auto& panels : groups) c.groups.push_back({std::move(panels), 0, false, std::nullopt});
  return c;
}
dm::Floating<Id> window(N root, davud_kit::docking::Rect rect = {0, 0, 100, 100}) {
  return dm::new_floating(std::move(root), rect);
}
L with_root(N root) { return L{std::move(root), {}}; }

// A balanced tree of `count` single-panel leaves numbered from `first`.
N balanced(Id first, std::size_t count) {
  if (count == 1) return tabs({first});
  const std::size_t left = count / 2;
  return vsplit(balanced(first, left), balanced(first + static_cast<Id>(left), count - left));
}

// A chain of splits whose deepest leaf lies at `depth`.
N chain(std::size_t depth) {
  N node = tabs({0});
  for (std::size_t d = 1; d < depth; ++d) node = hsplit(tabs({static_cast<Id>(d)}), std::move(node));
  return node;
}

std::vector<Id> numbered(Id first, std::size_t count) {
  std::vector<Id> ids(count);
  for (std::size_t i = 0; i < count; ++i) ids[i] = first + static_cast<Id>(i);
  return ids;
}

L split_sized(SplitSize size) { return with_root(hsplit(tabs({1}), tabs({2}), size)); }

TEST(Validate, LimitsAndRules) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float above_one = std::nextafter(1.0F, 2.0F);
  const float above_max = std::nextafter(1'000'000.0F, inf);
  struct Case {
    std::string name;
    std::function<L()> build;
    std::optional<DockError> error;
  };
  const std::vector<Case> cases{
      {"empty layout", [] { return L{}; }, std::nullopt},
      {"4096 windows", [] {
         L l;
         for (Id i = 0; i < 4096; ++i) l.floating.push_back(window(tabs({i})));
         return l;
       }, std::nullopt},
      {"4097 windows, even empty ones", [] {
         L l;
         for (Id i = 0; i < 4097; ++i) l.floating.push_back(window(tabs({})));
         return l;
       }, DockError::LimitExceeded},
      {"depth 64", [] { return with_root(chain(64)); }, std::nullopt},
      {"depth 65", [] { return with_root(chain(65)); }, DockError::LimitExceeded},
      {"depth 65 inside a window", [] {
         L l;
         l.floating.push_back(window(chain(65)));
         return l;
       }, DockError::LimitExceeded},
      {"8192 nodes", [] {
         L l = with_root(hsplit(dock(dk::Side::Start), balanced(0, 4095)));
         l.floating.push_back(window(tabs({4095})));
         return l;
       }, std::nullopt},
      {"8193 nodes", [] { return with_root(hsplit(dock(dk::Side::Start), balanced(0, 4096))); },
       DockError::LimitExceeded},
      {"4096 panels in one tab group", [] { return with_root(tabs(numbered(0, 4096))); }, std::nullopt},
      {"4097 panels in one tab group", [] { return with_root(tabs(numbered(0, 4097))); }, DockError::LimitExceeded},
      {"4097th distinct panel in a window", [] {
         L l = with_root(tabs(numbered(0, 4096)));
         l.floating.push_back(window(tabs({5000})));
         return l;
       }, DockError::LimitExceeded},
      {"4097 panels in one stack", [] {
         dm::Stack<Id> stack;
         for (Id i = 0; i < 4097; ++i) stack.entries.push_back({i, true, std::nullopt});
         return with_root(N(std::move(stack)));
       }, DockError::LimitExceeded},
      {"4096 empty columns", [] {
         return with_root(dock(dk::Side::Start, std::vector<dk::Column<Id>>(4096, column({}))));
       }, DockError::InvalidGeometry},
      {"4097 empty columns", [] {
         return with_root(dock(dk::Side::Start, std::vector<dk::Column<Id>>(4097, column({}))));
       }, DockError::LimitExceeded},
      {"ratio 0", [] { return split_sized(SplitSize::ratio(0.0F)); }, std::nullopt},
      {"ratio 1", [] { return split_sized(SplitSize::ratio(1.0F)); }, std::nullopt},
      {"ratio above 1", [&] { return split_sized(SplitSize::ratio(above_one)); }, DockError::InvalidGeometry},
      {"ratio negative", [] { return split_sized(SplitSize::ratio(-1e-9F)); }, DockError::InvalidGeometry},
      {"ratio NaN", [&] { return split_sized(SplitSize::ratio(nan)); }, DockError::InvalidGeometry},
      {"fixed first 1e6", [] { return split_sized(SplitSize::fixed_first(1e6F)); }, std::nullopt},
      {"fixed second above 1e6", [&] { return split_sized(SplitSize::fixed_second(above_max)); },
       DockError::InvalidGeometry},
      {"active last tab", [] { return with_root(tabs({1, 2}, 1)); }, std::nullopt},
      {"active one past the end", [] { return with_root(tabs({1, 2}, 2)); }, DockError::ActiveOutOfBounds},
      {"group active one past the end", [] {
         auto c = column({{1, 2}});
         c.groups[0].active = 2;
         return with_root(dock(dk::Side::Start, {c}));
       }, DockError::ActiveOutOfBounds},
      {"empty tab group", [] { return with_root(tabs({})); }, DockError::InvalidGeometry},
      {"empty stack", [] { return with_root(N(dm::Stack<Id>{})); }, DockError::InvalidGeometry},
      {"empty dock group", [] { return with_root(dock(dk::Side::Start, {column({{}})})); }, DockError::InvalidGeometry},
      {"column without groups", [] { return with_root(dock(dk::Side::Start, {column({})})); },
       DockError::InvalidGeometry},
      {"dock without columns", [] { return with_root(dock(dk::Side::End)); }, std::nullopt},
      {"stack heights 0 and 1e6", [] {
         return with_root(N(dm::Stack<Id>{{{1, true, 0.0F}, {2, false, 1e6F}}}));
       }, std::nullopt},
      {"stack height negative", [] { return with_root(N(dm::Stack<Id>{{{1, true, -1.0F}}})); },
       DockError::InvalidGeometry},
      {"group height above 1e6", [&] {
         auto c = column({{1}});
         c.groups[0].height = above_max;
         return with_root(dock(dk::Side::Start, {c}));
       }, DockError::InvalidGeometry},
      {"column width 0", [] { return with_root(dock(dk::Side::Start, {column({{1}}, 0.0F)})); },
       DockError::InvalidGeometry},
      {"iconic width infinite", [&] {
         auto c = column({{1}});
         c.iconic_width = inf;
         return with_root(dock(dk::Side::Start, {c}));
       }, DockError::InvalidGeometry},
      {"panel in the tree and in a window", [] {
         L l = with_root(tabs({1}));
         l.floating.push_back(window(tabs({1})));
         return l;
       }, DockError::DuplicatePanel},
      {"panel twice in one group", [] { return with_root(dock(dk::Side::Start, {column({{1, 1}})})); },
       DockError::DuplicatePanel},
      {"start dock first of a horizontal root", [] {
         return with_root(hsplit(dock(dk::Side::Start, {column({{1}})}), tabs({2})));
       }, std::nullopt},
      {"both docks on their edges", [] {
         return with_root(hsplit(dock(dk::Side::Start), hsplit(tabs({2}), dock(dk::Side::End))));
       }, std::nullopt},
      {"start dock as second child", [] { return with_root(hsplit(tabs({2}), dock(dk::Side::Start))); },
       DockError::UnsupportedPlacement},
      {"start dock under a vertical split", [] { return with_root(vsplit(dock(dk::Side::Start), tabs({2}))); },
       DockError::UnsupportedPlacement},
      {"end dock behind a vertical split", [] {
         return with_root(hsplit(tabs({1}), vsplit(tabs({2}), dock(dk::Side::End))));
       }, DockError::UnsupportedPlacement},
      {"two end docks", [] {
         return with_root(hsplit(tabs({1}), hsplit(dock(dk::Side::End), dock(dk::Side::End))));
       }, DockError::UnsupportedPlacement},
      {"dock in a window", [] {
         L l;
         l.floating.push_back(window(dock(dk::Side::Start)));
         return l;
       }, DockError::UnsupportedPlacement},
      {"window width 0", [] {
         L l;
         l.floating.push_back(window(tabs({1}), {0, 0, 0, 10}));
         return l;
       }, DockError::InvalidGeometry},
      {"window native off limits", [&] {
         L l;
         l.floating.push_back(window(tabs({1})));
         l.floating[0].native = davud_kit::docking::Rect{above_max, 0, 10, 10};
         return l;
       }, DockError::InvalidGeometry},
      {"monitor scale 8", [] {
         L l;
         l.floating.push_back(window(tabs({1})));
         l.floating[0].monitor = dm::Monitor{std::nullopt, {0, 0, 100, 100}, 8.0F};
         return l;
       }, std::nullopt},
      {"monitor scale 0", [] {
         L l;
         l.floating.push_back(window(tabs({1})));
         l.floating[0].monitor = dm::Monitor{std::nullopt, {0, 0, 100, 100}, 0.0F};
         return l;
       }, DockError::InvalidGeometry},
      {"monitor size 0", [] {
         L l;
         l.floating.push_back(window(tabs({1})));
         l.floating[0].monitor_size = std::array<float, 2>{0.0F, 10.0F};
         return l;
       }, DockError::InvalidGeometry},
  };
  for (const auto& c : cases) {
    const auto result = dm::validate(c.build());
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << davud_kit::docking::message(result.error());
    }
  }
}

TEST(RemoveNode, ActiveTabFollowsAndSplitsCollapse) {
  struct Case {
    std::string name;
    N before;
    Id panel;
    std::optional<N> after;
  };
  const std::vector<Case> cases{
      {"active last of three", tabs({1, 2, 3}, 2), 3, tabs({1, 2}, 1)},
      {"active middle", tabs({1, 2, 3}, 1), 2, tabs({1, 3}, 1)},
      {"non-active keeps the active panel", tabs({1, 2, 3}, 2), 1, tabs({2, 3}, 1)},
      {"out-of-range active", tabs({1, 2, 3}, 7), 1, tabs({2, 3}, 0)},
      {"only panel", tabs({1}), 1, std::nullopt},
      {"absent panel", tabs({1}), 9, tabs({1})},
      {"lone panel of a split child", hsplit(tabs({1}), vsplit(tabs({2}), tabs({3})), SplitSize::fixed_first(90)), 1,
       vsplit(tabs({2}), tabs({3}))},
      {"empty columns and groups go", dock(dk::Side::Start, {column({{1}}), column({{2}, {3}})}), 2,
       dock(dk::Side::Start, {column({{1}}), column({{3}})})},
      {"last dock panel", dock(dk::Side::Start, {column({{1}})}), 1, std::nullopt},
      {"dock without columns stays", dock(dk::Side::Start), 1, dock(dk::Side::Start)},
  };
  for (const auto& c : cases) {
    std::optional<dm::StackEntry<Id>> removed;
    EXPECT_EQ(dm::remove_node(c.before, c.panel, removed), c.after) << c.name;
  }
  std::optional<dm::StackEntry<Id>> removed;
  auto left = dm::remove_node(N(dm::Stack<Id>{{{1, true, 10.0F}, {2, false, 30.0F}}}), Id{2}, removed);
  EXPECT_EQ(removed, (dm::StackEntry<Id>{2, false, 30.0F}));
  EXPECT_EQ(left, N(dm::Stack<Id>{{{1, true, 10.0F}}}));
}

TEST(InsertNode, TabAndAfterAnchorPositions) {
  struct Case {
    std::string name;
    Id anchor;
    bool tab;
    std::optional<Id> before;
    std::optional<N> after;  // none: refused
  };
  const std::vector<Case> cases{
      {"before a tab", 2, true, Id{3}, vsplit(tabs({1}), tabs({2, 9, 3}, 1))},
      {"tab without before goes last", 2, true, std::nullopt, vsplit(tabs({1}), tabs({2, 3, 9}, 2))},
      {"before not in the group goes last", 2, true, Id{1}, vsplit(tabs({1}), tabs({2, 3, 9}, 2))},
      {"other placements just after the anchor", 2, false, std::nullopt, vsplit(tabs({1}), tabs({2, 9, 3}, 1))},
      {"no leaf holds the anchor", 7, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    N node = vsplit(tabs({1}), tabs({2, 3}));
    const N original = node;
    const bool done = dm::insert_node(node, dm::StackEntry<Id>{9, true, std::nullopt}, c.anchor, c.tab, c.before);
    EXPECT_EQ(done, c.after.has_value()) << c.name;
    EXPECT_EQ(node, c.after ? *c.after : original) << c.name;
  }
  N in_dock = dock(dk::Side::Start, {column({{1}})});
  EXPECT_FALSE(dm::insert_node(in_dock, dm::StackEntry<Id>{9, true, std::nullopt}, Id{1}, true, std::optional<Id>{}));
}

TEST(NodeLocation, NearestSplitSuppliesTheAnchor) {
  const N tree = hsplit(vsplit(tabs({1, 2}), tabs({3})), tabs({4}), SplitSize::fixed_second(300));
  auto right = dm::node_location(tree, Id{4});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->anchor, Id{1});
  EXPECT_EQ(right->placement, dm::Placement<Id>{typename dm::Placement<Id>::Split{dm::Zone::Right}});
  EXPECT_EQ(right->size, SplitSize::fixed_second(300));
  EXPECT_EQ(right->sibling, (std::vector<Id>{1, 2, 3}));

  auto bottom = dm::node_location(tree, Id{3});
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->anchor, Id{1});
  EXPECT_EQ(bottom->placement, dm::Placement<Id>{typename dm::Placement<Id>::Split{dm::Zone::Bottom}});
  EXPECT_EQ(bottom->sibling, (std::vector<Id>{1, 2}));

  auto shared = dm::node_location(tree, Id{1});
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->anchor, Id{2});
  EXPECT_EQ(shared->placement, dm::Placement<Id>{typename dm::Placement<Id>::Tab{Id{2}}});
  EXPECT_FALSE(shared->size);

  auto alone = dm::node_location(tabs({5}), Id{5});
  ASSERT_TRUE(alone);
  EXPECT_FALSE(alone->anchor);
  EXPECT_EQ(alone->placement, dm::Placement<Id>{typename dm::Placement<Id>::Tab{}});
}

TEST(LayoutLocation, DockPanelsFindTheirNeighbours) {
  using PL = dm::Placement<Id>;
  auto c0 = column({{1, 2}, {3}}, 180.0F);
  c0.groups[1].height = 75.0F;
  c0.iconic_width = 40.0F;
  const L layout = with_root(hsplit(dock(dk::Side::Start, {c0, column({{4}}), column({{5}, {6}})}), tabs({9})));
  struct Case {
    Id panel;
    std::optional<Id> anchor;
    PL placement;
  };
  const std::vector<Case> cases{
      {1, Id{2}, {typename PL::Tab{Id{2}}}},
      {2, Id{1}, {typename PL::Tab{}}},
      {3, Id{1}, {typename PL::Group{true, std::nullopt}}},
      {4, Id{5}, {typename PL::Column{false}}},
      {5, Id{6}, {typename PL::Group{false, std::nullopt}}},
  };
  for (const auto& c : cases) {
    auto location = dm::location(layout, c.panel);
    ASSERT_TRUE(location) << c.panel;
    EXPECT_EQ(location->anchor, c.anchor) << c.panel;
    EXPECT_EQ(location->placement, c.placement) << c.panel;
    ASSERT_TRUE(location->group) << c.panel;
    EXPECT_EQ(location->group->column->side, dk::Side::Start);
  }
  auto three = dm::location(layout, Id{3});
  EXPECT_EQ(three->group, (dk::GroupLocation{false, 75.0F, dk::ColumnLocation{dk::Side::Start, 180.0F, false, 40.0F}}));

  const L last_column = with_root(hsplit(dock(dk::Side::Start, {column({{4}}), column({{5}})}), tabs({9})));
  auto previous = dm::location(last_column, Id{5});
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->anchor, Id{4});
  EXPECT_EQ(previous->placement, PL{typename PL::Column{true}});

  const L lone = with_root(hsplit(dock(dk::Side::Start, {column({{4}})}), tabs({9})));
  auto nothing_near = dm::location(lone, Id{4});
  ASSERT_TRUE(nothing_near);
  EXPECT_FALSE(nothing_near->anchor);
  EXPECT_EQ(nothing_near->placement, PL{typename PL::Tab{}});

  L windowed = with_root(tabs({1}));
  windowed.floating.push_back(window(tabs({2}), {5, 6, 70, 80}));
  auto floating = dm::location(windowed, Id{2});
  ASSERT_TRUE(floating);
  EXPECT_EQ(floating->floating, (davud_kit::docking::Rect{5, 6, 70, 80}));

  EXPECT_EQ(dm::location(L{}, Id{1}).error(), DockError::MissingSource);
  EXPECT_EQ(dm::location(with_root(tabs({1}, 4)), Id{1}).error(), DockError::ActiveOutOfBounds);
}

TEST(Places, PlaceAndMembers) {
  L layout = with_root(hsplit(dock(dk::Side::Start, {column({{1, 2}, {3}})}), tabs({4, 5})));
  layout.floating.push_back(window(vsplit(tabs({6}), N(dm::Stack<Id>{{{7, true, std::nullopt}, {8, true, 5.0F}}}))));
  EXPECT_EQ(dm::place(layout, Id{3}), (dk::Place{dk::Place::Dock{{false}, 0, 1}}));
  EXPECT_EQ(dm::place(layout, Id{8}), (dk::Place{dk::Place::Window{0, {true}}}));
  EXPECT_EQ(dm::place(layout, Id{5}), (dk::Place{dk::Place::Root{{true}}}));
  EXPECT_FALSE(dm::place(layout, Id{99}));

  struct Case {
    Id panel;
    dk::UnitKind kind;
    std::expected<std::vector<Id>, DockError> members;
  };
  const std::vector<Case> cases{
      {8, dk::UnitKind::Group, std::vector<Id>{8}},
      {5, dk::UnitKind::Group, std::vector<Id>{4, 5}},
      {2, dk::UnitKind::Group, std::vector<Id>{1, 2}},
      {3, dk::UnitKind::Column, std::vector<Id>{1, 2, 3}},
      {7, dk::UnitKind::Window, std::vector<Id>{6, 7, 8}},
      {5, dk::UnitKind::Column, std::unexpected(DockError::UnsupportedPlacement)},
      {5, dk::UnitKind::Window, std::unexpected(DockError::UnsupportedPlacement)},
      {99, dk::UnitKind::Group, std::unexpected(DockError::MissingSource)},
  };
  for (const auto& c : cases) EXPECT_EQ(dm::members(layout, c.panel, c.kind), c.members) << c.panel;

  const dk::Place past_end{dk::Place::Dock{{false}, 0, 2}};
  EXPECT_EQ(dm::group(layout, past_end), nullptr);
  EXPECT_EQ(dm::index_in(layout, *dm::place(layout, Id{2}), Id{2}), std::size_t{1});
  EXPECT_TRUE(dm::same_group(layout, Id{1}, Id{2}));
  EXPECT_FALSE(dm::same_group(layout, Id{2}, Id{3}));

  // An invalid layout holding a panel twice reports the floating window.
  L twice = with_root(tabs({1}));
  twice.floating.push_back(window(tabs({1})));
  EXPECT_TRUE(dm::place(twice, Id{1})->as<dk::Place::Window>() != nullptr);
}

TEST(Shape, IgnoresSizesAndSameAxisNesting) {
  const N a = hsplit(tabs({1}), hsplit(tabs({2}), tabs({3}), SplitSize::ratio(0.2F)), SplitSize::fixed_first(100));
  const N b = hsplit(hsplit(tabs({1}), tabs({2})), tabs({3}), SplitSize::ratio(0.9F));
  const N c = hsplit(tabs({1}), vsplit(tabs({2}), tabs({3})));
  EXPECT_EQ(dm::shape(with_root(a)), dm::shape(with_root(b)));
  EXPECT_NE(dm::shape(with_root(a)), dm::shape(with_root(c)));
  EXPECT_NE(with_root(a), with_root(b));

  L moved;
  moved.floating.push_back(window(tabs({1}), {1, 2, 3, 4}));
  moved.floating[0].native = davud_kit::docking::Rect{1, 1, 1, 1};
  L still = moved;
  still.floating[0].rect = {9, 9, 9, 9};
  still.floating[0].native.reset();
  EXPECT_EQ(dm::shape(moved), dm::shape(still));
}

TEST(Panels, RootFirstThenWindows) {
  L layout = with_root(hsplit(dock(dk::Side::Start, {column({{3}, {1}})}), tabs({2})));
  layout.floating.push_back(window(tabs({5, 4})));
  EXPECT_EQ(dm::panels(layout), (std::vector<Id>{3, 1, 2, 5, 4}));
  EXPECT_TRUE(dm::contains(layout, Id{4}));
  EXPECT_FALSE(dm::contains(layout, Id{6}));
  EXPECT_TRUE(dm::panels(L{}).empty());
}

TEST(StackTree, ChainsGroupsWithHeightWeights) {
  std::vector<dk::Group<Id>> groups{{{1}, 0, false, 100.0F}, {{2}, 0, false, std::nullopt}, {{3}, 0, false, 300.0F}};
  const N expected(dm::Split<Id>{SplitAxis::Vertical, SplitSize::ratio(100.0F / 600.0F), tabs({1}),
                                 N(dm::Split<Id>{SplitAxis::Vertical, SplitSize::ratio(0.4F), tabs({2}), tabs({3})})});
  EXPECT_EQ(dm::stack_tree(groups), expected);
  EXPECT_EQ(dm::stack_tree(std::vector<dk::Group<Id>>{}), std::nullopt);
  EXPECT_EQ(dm::stack_tree(std::vector<dk::Group<Id>>{{{7, 8}, 1, true, -5.0F}}), tabs({7, 8}, 1));
}

TEST(Leaves, PathsInTreeOrder) {
  const N tree = hsplit(tabs({1}), vsplit(tabs({2}), dock(dk::Side::End)));
  const auto found = dm::leaves(tree);
  ASSERT_EQ(found.size(), 3U);
  EXPECT_EQ(found[0].path, (dm::TreePath{false}));
  EXPECT_EQ(found[1].path, (dm::TreePath{true, false}));
  EXPECT_EQ(found[2].path, (dm::TreePath{true, true}));
  EXPECT_EQ(dm::tree_panels(tree), (std::vector<Id>{1, 2}));
}

}  // namespace
