/*
 * Checks the read-only questions asked of a docking layout: where a panel may move, which window
 * holds it, the order windows are painted in, the areas along the edges, and when two layouts are
 * equal. Small builders make the nodes, and sample() joins them into the layout that most tests
 * start from. The tests mostly run tables of cases and print the case name on failure, since one
 * loop checks every row.
 */
#include "davud/kit/docking/view_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test_panel.h"

namespace view_queries_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using L = dm::Layout<Pane>;
using N = dm::Node<Pane>;

N tabs(std::vector<Pane> panels) { return N(dm::Tabs<Pane>{std::move(panels), 0}); }
N stack(std::vector<Pane> panels) {
  dm::Stack<Pane> s;
  for (Pane p : panels) s.entries.push_back({p, true, std::nullopt});
  return N(std::move(s));
}
N hsplit(N a, N b) { return N(dm::Split<Pane>{SplitAxis::Horizontal, SplitSize::ratio(0.5F), std::move(a), std::move(b)}); }
N end_dock(std::vector<std::vector<Pane>> groups) {
  // Each inner list becomes a dock group of its own, so {{midi}, {memory}} gives two groups in a
  // single column. The lists are moved out of this function's own copy.
  dk::Column<Pane> column;
  column.width = 200.0F;
  for (auto& g : groups) column.groups.push_back({std::move(g), 0, false, std::nullopt});
  return N(dm::Dock<Pane>{dk::Side::End, {column}});
}
dm::Floating<Pane> window(N root) { return dm::new_floating(std::move(root), {10, 10, 300, 200}); }

// The flags are positional, so they depend on the field order of Permissions. Canvas has only the
// last one set, which keeps it out of the target lists tested with this function.
dm::Permissions app(const Pane& pane) {
  if (pane == Pane::canvas) return {false, false, false, false, true};
  return {};
}

// canvas | tracks clips (tabs or a stack) | an end dock of midi over memory;
// history floats.
L sample(bool stacked = false) {
  // The nesting matters: the equality test reaches the dock as the second child of the root's
  // second child, and the stack as that inner split's first child.
  L layout;
  layout.root = hsplit(tabs({Pane::canvas}),
                       hsplit(stacked ? stack({Pane::tracks, Pane::clips}) : tabs({Pane::tracks, Pane::clips}),
                              end_dock({{Pane::midi}, {Pane::memory}})));
  layout.floating.push_back(window(tabs({Pane::history})));
  return layout;
}

TEST(MoveTargets, LeaveOutTheMovedPanelsOwnGroupAndWhatTakesNoTabs) {
  using P = Pane;
  // history sits in the only floating window, so clearing the windows removes it from the layout
  // altogether.
  L without_history = sample();
  without_history.floating.clear();
  struct Case {
    const char* name;
    L layout;
    P moved;
    std::vector<P> targets;
  };
  // Targets come in tree order, then the floating windows. Moving tracks drops clips, which shares
  // its group, and canvas, which app bars, leaving midi, memory and history. Moving midi keeps
  // memory, because each dock group counts separately.
  const std::vector<Case> cases{
      {"tab group", sample(), P::tracks, {P::midi, P::memory, P::history}},
      {"stack", sample(true), P::clips, {P::midi, P::memory, P::history}},
      {"dock group", sample(), P::midi, {P::tracks, P::clips, P::memory, P::history}},
      {"floating window", sample(), P::history, {P::tracks, P::clips, P::midi, P::memory}},
      {"canvas itself", sample(), P::canvas, {P::tracks, P::clips, P::midi, P::memory, P::history}},
      {"not in the layout", without_history, P::history, {P::tracks, P::clips, P::midi, P::memory}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dm::move_targets(c.layout, c.moved, dm::PermissionFunction<Pane>(app)), c.targets) << c.name;
  }
  // A yes/no filter serves as well as a permission function.
  const auto no_memory = [](const Pane& p) { return p != P::memory; };
  // Here canvas is a target, as the filter refuses only memory; midi is missing because it is the
  // panel being moved.
  EXPECT_EQ(dm::move_targets(sample(), P::midi, no_memory), (std::vector<P>{P::canvas, P::tracks, P::clips, P::history}));
}

TEST(FloatingContains, AnyLeafOfTheWindowsTree) {
  // The split puts one panel in a tab group and two in a stack, so the search has to descend into
  // both kinds of leaf.
  const auto w = window(hsplit(tabs({Pane::tracks}), stack({Pane::clips, Pane::midi})));
  for (Pane p : {Pane::tracks, Pane::clips, Pane::midi}) EXPECT_TRUE(dm::contains(w, p)) << static_cast<int>(p);
  for (Pane p : {Pane::canvas, Pane::history}) EXPECT_FALSE(dm::contains(w, p)) << static_cast<int>(p);
}

TEST(PaintOrder, FollowsTheLayerOrderThenUnknownWindowsInLayoutOrder) {
  // Window 2 has no panels and so no layer to match. Window 3 goes by midi, its first panel;
  // memory comes later in its tree.
  std::vector<dm::Floating<Pane>> windows{window(tabs({Pane::tracks})), window(tabs({Pane::clips})),
                                          window(tabs({})), window(hsplit(stack({Pane::midi}), tabs({Pane::memory})))};
  const auto layer_of = [](const Pane& p) { return std::string("floating/") + std::string(kit_test::pane_names[static_cast<std::size_t>(p)]); };
  struct Case {
    const char* name;
    std::vector<std::string> layers;
    std::vector<std::size_t> order;
  };
  // In "some known", menu matches no window, midi picks window 3 and tracks window 0; windows 1
  // and 2 follow in layout order, giving {3, 0, 1, 2}.
  const std::vector<Case> cases{
      {"no layers known", {}, {0, 1, 2, 3}},
      {"some known", {"menu", "floating/midi", "floating/tracks"}, {3, 0, 1, 2}},
      {"all known, reversed", {"floating/midi", "floating/clips", "floating/tracks"}, {3, 1, 0, 2}},
      {"a layer listed twice counts where first", {"floating/tracks", "floating/midi", "floating/tracks"}, {0, 3, 1, 2}},
      {"a later panel's layer is not the window's", {"floating/memory", "floating/clips"}, {1, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dm::paint_order(windows, layer_of, std::span<const std::string>(c.layers)), c.order) << c.name;
  }
}

// Measures nothing; remembers the side it was made for and by whom.
struct FakeArea {
  dm::Zone side = dm::Zone::Center;
  int calls_before = 0;
  static inline int calls = 0;
  static FakeArea of(const L& layout, dm::Zone side, const dm::PanelPredicate<Pane>& predicate) {
    EXPECT_TRUE(layout.root.has_value());
    EXPECT_TRUE(predicate(Pane::canvas));
    // The post-increment stores how many calls came before this one, which lets the test check the
    // order as well as the number of measurements.
    return FakeArea{side, calls++};
  }
};

TEST(EdgeAreas, TopBottomLeftRightEachMeasuredOnce) {
  // The counter is static and outlives a test run, so it must start from zero here for
  // calls_before to match the index.
  FakeArea::calls = 0;
  const dm::PanelPredicate<Pane> fixed = [](const Pane& p) { return p == Pane::canvas; };
  const auto areas = dm::edge_areas<FakeArea>(sample(), fixed);
  const dm::Zone sides[] = {dm::Zone::Top, dm::Zone::Bottom, dm::Zone::Left, dm::Zone::Right};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(areas[i].side, sides[i]) << i;
    EXPECT_EQ(areas[i].calls_before, static_cast<int>(i));
  }
  EXPECT_EQ(FakeArea::calls, 4);
}

TEST(LayoutEquality, EveryStoredFieldCountsAndNaNEqualsNothing) {
  const L base = sample();
  EXPECT_EQ(base, L(base));
  struct Case {
    const char* name;
    std::function<void(L&)> change;
    bool equal;
  };
  const std::vector<Case> cases{
      {"split ratio", [](L& l) { std::get<dm::Split<Pane>>(l.root->value).size = SplitSize::ratio(0.25F); }, false},
      {"split size kind", [](L& l) { std::get<dm::Split<Pane>>(l.root->value).size = SplitSize::fixed_first(0.5F); }, false},
      {"NaN ratio", [](L& l) { std::get<dm::Split<Pane>>(l.root->value).size = SplitSize::ratio(std::nanf("")); }, false},
      {"window rect", [](L& l) { l.floating[0].rect[2] = 301.0F; }, false},
      {"window minimized", [](L& l) { l.floating[0].minimized = true; }, false},
      {"window id only", [](L& l) { l.floating[0].id += 1; }, true},
      {"group minimized",
       [](L& l) {
         // Walks root, second child, second child to the dock, then marks its second group, the
         // one holding memory.
         auto& outer = std::get<dm::Split<Pane>>(l.root->value);
         auto& inner = std::get<dm::Split<Pane>>(outer.second->value);
         std::get<dm::Dock<Pane>>(inner.second->value).columns[0].groups[1].minimized = true;
       },
       false},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one change from leaking into the next comparison.
    L changed = base;
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal) << c.name;
    // A layout holding NaN differs even from itself; each of the other changed layouts must still
    // equal itself.
    EXPECT_EQ(changed == changed, std::string(c.name) != "NaN ratio") << c.name;
  }
  // Positive and negative zero differ in their bits but compare equal, so equality must go by
  // float value and not by bytes.
  L zero = base;
  L negative_zero = base;
  zero.floating[0].rect[0] = 0.0F;
  negative_zero.floating[0].rect[0] = -0.0F;
  EXPECT_EQ(zero, negative_zero);
  L stacked = sample(true);
  std::get<dm::Stack<Pane>>(std::get<dm::Split<Pane>>(std::get<dm::Split<Pane>>(stacked.root->value).second->value).first->value)
      .entries[0].height = 40.0F;
  // Window ids play no part in equality, so the stack entry's height is what tells these two
  // apart.
  EXPECT_NE(stacked, sample(true));
}

}  // namespace view_queries_test
