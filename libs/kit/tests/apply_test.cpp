/*
 * Tests edits to a docking layout from several sides: a table of expected outcomes, the details of
 * single edits, the variant with permissions, random sequences, and size limits. Most tests start
 * from the layout built by fixture and call apply, which returns the panels it closed or an error.
 * Two rules run through them: a refused action leaves the layout exactly as it was, and an
 * accepted one leaves it valid. Layouts are compared as JSON text, so a difference in any written
 * field shows up.
 */
#include "davud/kit/docking/apply.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "davud/json/codec.h"
#include "davud/kit/docking/model_json.h"
#include "test_panel.h"

namespace apply_test {

using kit_test::Pane;
namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
using davud_kit::docking::DockError;
using davud_kit::docking::Rect;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using L = dm::Layout<Pane>;
using N = dm::Node<Pane>;
using A = dm::Action<Pane>;
using PL = dm::Placement<Pane>;
using T = dk::Target<Pane>;

// Wraps a tab group as a tree node. The first panel is active unless another index is given, which
// lets a test notice when an edit activates a later one.
N tabs(std::vector<Pane> panels, std::uint64_t active = 0) { return N(dm::Tabs<Pane>{std::move(panels), active}); }
N split(SplitAxis axis, N a, N b, SplitSize size = SplitSize::ratio(0.5F)) {
  return N(dm::Split<Pane>{axis, size, std::move(a), std::move(b)});
}
dk::Column<Pane> column(std::vector<std::vector<Pane>> groups, float width = 200.0F) {
  dk::Column<Pane> c;
  c.width = width;
  for (auto& panels : groups) c.groups.push_back({std::move(panels), 0, false, std::nullopt});
  return c;
}

// The program's rule: the document view stays put and takes no tabs.
dm::Permissions app_permissions(const Pane& pane) {
  if (pane == Pane::canvas) return {false, false, false, false, true};
  return {};
}

// canvas | tracks,clips over midi; a floating window with memory.
L fixture() {
  // In tree paths false leads to the first child and true to the second: {false} is the canvas
  // leaf, and {true} the vertical split with tracks and clips above midi. In the upper group
  // tracks is active and clips has index 1.
  L layout;
  layout.root = split(SplitAxis::Horizontal, tabs({Pane::canvas}),
                      split(SplitAxis::Vertical, tabs({Pane::tracks, Pane::clips}), tabs({Pane::midi})));
  layout.floating.push_back(dm::new_floating(tabs({Pane::memory}), Rect{100, 100, 300, 200}));
  return layout;
}

// The compact text serves as a snapshot to compare a layout before and after a refused edit.
std::string exact(const L& layout) { return davud_json::to_text(layout, davud_json::Layout::Compact); }

// The result is either the list of closed panels or the expected error. An empty list therefore
// means success with nothing closed, as for a move or a resize.
struct Case {
  std::string name;
  A action;
  dm::Closed<Pane> result;
};

TEST(Apply, OutcomesOnTheFixture) {
  // Some rows fix which check comes first. The path of 64 steps has a bad ratio as well, yet the
  // limit is what gets reported. Column width 0 on midi is refused for its geometry although midi
  // is in no dock, while group height 0 on the same panel is refused for its place. Moving a tab
  // before itself is accepted without effect on what is closed inside its own group, but not with
  // an anchor in another group.
  const std::vector<Case> cases{
      {"close a tab", A{A::Close{Pane::clips}}, std::vector<Pane>{Pane::clips}},
      {"close an absent panel", A{A::Close{Pane::history}}, std::unexpected(DockError::MissingSource)},
      {"move onto itself", A{A::Move{Pane::clips, Pane::clips, PL{PL::Tab{}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"move before itself in its group", A{A::Move{Pane::clips, Pane::tracks, PL{PL::Tab{Pane::clips}}}},
       std::vector<Pane>{}},
      {"move before itself elsewhere", A{A::Move{Pane::clips, Pane::midi, PL{PL::Tab{Pane::clips}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"move before a panel of another group", A{A::Move{Pane::clips, Pane::midi, PL{PL::Tab{Pane::tracks}}}},
       std::unexpected(DockError::MissingDestination)},
      {"move to an absent anchor", A{A::Move{Pane::clips, Pane::history, PL{PL::Tab{}}}},
       std::unexpected(DockError::MissingDestination)},
      {"float with a zero width", A{A::Float{Pane::midi, Rect{0, 0, 0, 10}}},
       std::unexpected(DockError::InvalidGeometry)},
      {"resize a split path of 64", A{A::ResizeSplit{dm::TreePath(64, false), SplitSize::ratio(-1)}},
       std::unexpected(DockError::LimitExceeded)},
      {"resize a leaf", A{A::ResizeSplit{dm::TreePath{false}, SplitSize::ratio(0.3F)}},
       std::unexpected(DockError::MissingDestination)},
      {"resize the root", A{A::ResizeSplit{dm::TreePath{}, SplitSize::ratio(0.3F)}}, std::vector<Pane>{}},
      {"resize a window split of a leaf", A{A::ResizeWindowSplit{Pane::memory, {}, SplitSize::ratio(0.3F)}},
       std::unexpected(DockError::MissingDestination)},
      {"resize a window split outside windows", A{A::ResizeWindowSplit{Pane::midi, {}, SplitSize::ratio(0.3F)}},
       std::unexpected(DockError::MissingSource)},
      {"minimize a root tab", A{A::SetMinimized{Pane::midi, true}}, std::unexpected(DockError::UnsupportedPlacement)},
      {"minimize a window", A{A::SetMinimized{Pane::memory, true}}, std::vector<Pane>{}},
      {"iconic outside a dock", A{A::SetIconic{Pane::midi, true}}, std::unexpected(DockError::UnsupportedPlacement)},
      {"column width 0", A{A::ResizeColumn{Pane::midi, 0.0F}}, std::unexpected(DockError::InvalidGeometry)},
      {"column width outside a dock", A{A::ResizeColumn{Pane::midi, 10.0F}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"group height outside docks and stacks", A{A::ResizeGroup{Pane::midi, 0.0F}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"stack open without a stack", A{A::SetStackOpen{Pane::midi, true}}, std::unexpected(DockError::MissingSource)},
      {"native outside windows", A{A::SetNative{Pane::midi, std::nullopt}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"native with a window rect", A{A::SetNative{Pane::memory, Rect{0, 0, 640, 480}}}, std::vector<Pane>{}},
      {"monitor of scale 0", A{A::SetMonitor{Pane::memory, dm::Monitor{std::nullopt, {0, 0, 10, 10}, 0.0F}, std::nullopt}},
       std::unexpected(DockError::InvalidGeometry)},
      {"move a window of a root panel", A{A::MoveWindow{Pane::midi, T{T::Float{}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"move the group of an absent panel", A{A::MoveGroup{Pane::history, T{T::Float{}}}},
       std::unexpected(DockError::MissingSource)},
      {"close others", A{A::CloseOthers{Pane::tracks}}, std::vector<Pane>{Pane::clips}},
      {"close a window", A{A::CloseWindow{Pane::memory}}, std::vector<Pane>{Pane::memory}},
      {"close a group", A{A::CloseGroup{Pane::clips}}, std::vector<Pane>{Pane::tracks, Pane::clips}},
      {"group next to a root anchor", A{A::MovePanel{Pane::midi, T{T::At{Pane::tracks, PL{PL::Group{true, {}}}}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"edge centre", A{A::MovePanel{Pane::midi, T{T::At{Pane::tracks, PL{PL::Edge{dm::Zone::Center}}}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
      {"second end dock", A{A::MoveGroup{Pane::midi, T{T::NewDock{dk::Side::End}}}}, std::vector<Pane>{}},
      {"open an absent panel without anchor", A{A::Open{Pane::history, std::nullopt}}, std::vector<Pane>{}},
  };
  for (const auto& c : cases) {
    // A fresh layout for each row keeps the outcomes independent of the order of the table.
    L layout = fixture();
    const std::string before = exact(layout);
    const auto result = dm::apply(layout, c.action);
    EXPECT_EQ(result, c.result) << c.name;
    // On refusal the whole text must match, so a half-finished edit would be noticed even if the
    // error were right.
    if (!result) { EXPECT_EQ(exact(layout), before) << c.name; }
    if (result) { EXPECT_TRUE(dm::validate(layout)) << c.name; }
  }
}

// Looks at the state an edit leaves behind, where the table above checks the returned value. Each
// block builds its own layout, so blocks can be moved or removed freely.
TEST(Apply, EffectsOfEdits) {
  {
    L layout = fixture();
    // Closing the four docked panels one by one empties the tree. The floating window with memory
    // is still there, so the layout as a whole is not empty when root becomes null.
    ASSERT_TRUE(dm::apply(layout, A{A::Close{Pane::canvas}}));
    ASSERT_TRUE(dm::apply(layout, A{A::Close{Pane::midi}}));
    ASSERT_TRUE(dm::apply(layout, A{A::Close{Pane::tracks}}));
    ASSERT_TRUE(dm::apply(layout, A{A::Close{Pane::clips}}));
    EXPECT_FALSE(layout.root);
    ASSERT_TRUE(dm::apply(layout, A{A::Open{Pane::history, std::nullopt}}));
    // With no tree left to attach to, the opened panel becomes the root by itself.
    EXPECT_EQ(layout.root, tabs({Pane::history}));
  }
  {
    // Floating a lone window's panel keeps its id and moves it last.
    L layout = fixture();
    // The second window gives the order something to show: memory's window starts at index 0 and
    // has to end at index 1.
    layout.floating.push_back(dm::new_floating(tabs({Pane::history}), Rect{1, 1, 50, 50}));
    // Native and monitor are filled in beforehand, as the checks that floating clears them would
    // otherwise pass on fields that were empty all along.
    layout.floating[0].native = Rect{0, 0, 10, 10};
    layout.floating[0].monitor = dm::Monitor{"A", {0, 0, 100, 100}, 1.0F};
    const std::uint64_t id = layout.floating[0].id;
    ASSERT_TRUE(dm::apply(layout, A{A::Float{Pane::memory, Rect{5, 5, 60, 60}}}));
    ASSERT_EQ(layout.floating.size(), 2U);
    EXPECT_EQ(layout.floating[1].id, id);
    EXPECT_FALSE(layout.floating[1].native);
    EXPECT_FALSE(layout.floating[1].monitor);
    EXPECT_EQ(layout.floating[1].rect, (Rect{5, 5, 60, 60}));
  }
  {
    // Open of a shown panel activates it.
    L layout = fixture();
    ASSERT_EQ(dm::apply(layout, A{A::Open{Pane::clips, std::nullopt}}), dm::Closed<Pane>(std::vector<Pane>{}));
    // Index 1 is clips. The fixture starts with tracks active at index 0, so a 1 here can only
    // come from the edit.
    EXPECT_EQ(dm::node_of(layout, *dm::place(layout, Pane::clips))->as<dm::Tabs<Pane>>()->active, 1U);
  }
  {
    // Open without anchor goes to the first visible group of the end dock.
    L layout = fixture();
    ASSERT_TRUE(dm::apply(layout, A{A::MoveGroup{Pane::midi, T{T::NewDock{dk::Side::End}}}}));
    ASSERT_TRUE(dm::apply(layout, A{A::Open{Pane::history, std::nullopt}}));
    // midi is the only panel in the new end dock, so sharing a group with it shows that history
    // went into the dock and not beside it.
    EXPECT_TRUE(dm::same_group(layout, Pane::midi, Pane::history));
    // Without docks it goes to the right edge next to the first panel.
    L plain = fixture();
    ASSERT_TRUE(dm::apply(plain, A{A::Open{Pane::history, std::nullopt}}));
    const auto* root = plain.root->as<dm::Split<Pane>>();
    ASSERT_NE(root, nullptr);
    // The existing tree stays first and keeps three quarters, leaving the opened panel the
    // right-hand quarter.
    EXPECT_EQ(root->size, SplitSize::ratio(0.75F));
    EXPECT_EQ(*root->second, tabs({Pane::history}));
  }
  {
    // SetNative without a rectangle clears the monitor.
    L layout = fixture();
    // All three fields are set first so that clearing them can be observed.
    layout.floating[0].native = Rect{0, 0, 10, 10};
    layout.floating[0].monitor = dm::Monitor{"A", {0, 0, 100, 100}, 1.0F};
    layout.floating[0].monitor_size = std::array<float, 2>{100, 100};
    ASSERT_TRUE(dm::apply(layout, A{A::SetNative{Pane::memory, std::nullopt}}));
    EXPECT_FALSE(layout.floating[0].monitor);
    EXPECT_FALSE(layout.floating[0].monitor_size);
  }
  {
    // MoveGroup to an anchor inside the group changes nothing.
    L layout = fixture();
    const std::string before = exact(layout);
    // clips sits in the same group as tracks, so the group would have to be split off beside
    // itself. The action is accepted, and the layout stays identical.
    ASSERT_TRUE(dm::apply(layout, A{A::MoveGroup{Pane::tracks, T{T::At{Pane::clips, PL{PL::Split{dm::Zone::Left}}}}}}));
    EXPECT_EQ(exact(layout), before);
  }
  {
    // A whole window taken and floated again without a rectangle keeps id and rectangle.
    L layout = fixture();
    const auto id = layout.floating[0].id;
    // The target carries no rectangle, so the one checked below can only have come from the window
    // itself.
    ASSERT_TRUE(dm::apply(layout, A{A::MoveWindow{Pane::memory, T{T::Float{}}}}));
    EXPECT_EQ(layout.floating[0].id, id);
    EXPECT_EQ(layout.floating[0].rect, (Rect{100, 100, 300, 200}));
  }
}

// Follows one layout through the life of an end dock: its creation, a second group and a second
// column, and its disappearance with the last panel. The steps build on each other, so their order
// matters.
TEST(Apply, NewDockAndDockMoves) {
  L layout = fixture();
  ASSERT_TRUE(dm::apply(layout, A{A::MoveGroup{Pane::midi, T{T::NewDock{dk::Side::End}}}}));
  const auto* root = layout.root->as<dm::Split<Pane>>();
  ASSERT_NE(root, nullptr);
  // A dock at the end is the second child and gets a fixed 240, so the rest of the tree takes up
  // changes in window size.
  EXPECT_EQ(root->size, SplitSize::fixed_second(240.0F));
  EXPECT_TRUE(root->second->is<dm::Dock<Pane>>());
  // One dock per side: with the end taken by midi's dock, asking for another there is refused.
  EXPECT_EQ(dm::apply(layout, A{A::MoveGroup{Pane::clips, T{T::NewDock{dk::Side::End}}}}),
            dm::Closed<Pane>(std::unexpected(DockError::UnsupportedPlacement)));
  // A new group below midi in the dock, then a column before it.
  ASSERT_TRUE(dm::apply(layout, A{A::MovePanel{Pane::memory, T{T::At{Pane::midi, PL{PL::Group{true, 50.0F}}}}}}));
  ASSERT_TRUE(dm::apply(layout, A{A::MovePanel{Pane::clips, T{T::At{Pane::midi, PL{PL::Column{false}}}}}}));
  const auto& dock = *root->second->as<dm::Dock<Pane>>();
  // By now the first column holds clips and the second holds midi with memory below it. Inserting
  // the column before midi's has shifted the older one to index 1.
  ASSERT_EQ(dock.columns.size(), 2U);
  EXPECT_EQ(dock.columns[0].groups[0].panels, std::vector<Pane>{Pane::clips});
  // The 50 passed with the placement has become the height of the new group.
  EXPECT_EQ(dock.columns[1].groups[1], (dk::Group<Pane>{{Pane::memory}, 0, false, 50.0F}));
  EXPECT_TRUE(layout.floating.empty());
  // The last panel of the dock takes the dock with it.
  ASSERT_TRUE(dm::apply(layout, A{A::MoveColumn{Pane::clips, T{T::Float{}}}}));
  // Naming midi moves its whole column, so memory goes along and the dock is left without panels.
  ASSERT_TRUE(dm::apply(layout, A{A::MoveColumn{Pane::midi, T{T::Float{}}}}));
  EXPECT_FALSE(dm::dock_path(layout, dk::Side::End));
  // No rectangle was given and the column had none of its own, so this is the default place and
  // size.
  EXPECT_EQ(layout.floating.back().rect, (Rect{48, 48, 240, 320}));
  EXPECT_TRUE(dm::validate(layout));
}

// Runs actions through the variant that asks a callback for each panel's permissions. The panel
// canvas is the restricted one, and the others get the default permissions.
TEST(ApplyWithPermissions, TheDocumentViewStaysPut) {
  // Dropping onto the centre of canvas is refused just like adding a tab, since both would put a
  // panel into its group. Splitting beside it leaves the group alone and is allowed. CloseOthers
  // on tracks succeeds because canvas sits in another group and is not among the panels to close.
  const std::vector<Case> cases{
      {"close canvas", A{A::Close{Pane::canvas}}, std::unexpected(DockError::Forbidden)},
      {"close tracks", A{A::Close{Pane::tracks}}, std::vector<Pane>{Pane::tracks}},
      {"tab onto canvas", A{A::Move{Pane::midi, Pane::canvas, PL{PL::Tab{}}}}, std::unexpected(DockError::Forbidden)},
      {"centre onto canvas", A{A::Move{Pane::midi, Pane::canvas, PL{PL::Split{dm::Zone::Center}}}},
       std::unexpected(DockError::Forbidden)},
      {"split beside canvas", A{A::Move{Pane::midi, Pane::canvas, PL{PL::Split{dm::Zone::Left}}}}, std::vector<Pane>{}},
      {"float canvas", A{A::Float{Pane::canvas, Rect{0, 0, 10, 10}}}, std::unexpected(DockError::Forbidden)},
      {"move canvas", A{A::MovePanel{Pane::canvas, T{T::NewDock{dk::Side::Start}}}}, std::unexpected(DockError::Forbidden)},
      {"close others beside canvas", A{A::CloseOthers{Pane::tracks}}, std::vector<Pane>{Pane::clips}},
      {"move the window of a root panel", A{A::MoveWindow{Pane::midi, T{T::Float{}}}},
       std::unexpected(DockError::UnsupportedPlacement)},
  };
  for (const auto& c : cases) {
    L layout = fixture();
    const std::string before = exact(layout);
    // The result alone would not show whether a forbidden edit had begun, so the text is compared
    // here as well.
    const auto result = dm::apply_with_permissions<Pane>(layout, c.action, app_permissions);
    EXPECT_EQ(result, c.result) << c.name;
    if (!result) { EXPECT_EQ(exact(layout), before) << c.name; }
  }
  // A group holding canvas cannot lose it to CloseOthers, but canvas may close the others.
  L shared;
  // All three panels share one group here, unlike in the fixture, so CloseOthers on tracks would
  // have to close canvas.
  shared.root = tabs({Pane::canvas, Pane::tracks, Pane::clips});
  EXPECT_EQ(dm::apply_with_permissions<Pane>(shared, A{A::CloseOthers{Pane::tracks}}, app_permissions),
            dm::Closed<Pane>(std::unexpected(DockError::Forbidden)));
  // The refusal above left shared untouched, so canvas still has both neighbours to close.
  EXPECT_EQ(dm::apply_with_permissions<Pane>(shared, A{A::CloseOthers{Pane::canvas}}, app_permissions),
            dm::Closed<Pane>(std::vector<Pane>{Pane::tracks, Pane::clips}));
  // A panel that may not float cannot join a floating window.
  L layout = fixture();
  // Takes away just the permission to float, and from midi only. The refusal that follows must
  // therefore come from memory's group lying in a floating window.
  auto no_float = [](const Pane& p) {
    dm::Permissions got;
    got.floatable = p != Pane::midi;
    return got;
  };
  EXPECT_EQ(dm::apply_with_permissions<Pane>(layout, A{A::Move{Pane::midi, Pane::memory, PL{PL::Tab{}}}}, no_float),
            dm::Closed<Pane>(std::unexpected(DockError::Forbidden)));
  // Opening without anchor picks the first panel other than canvas for the edge.
  L opened = fixture();
  // canvas comes first in the tree, but under these permissions the opened panel is placed at the
  // right of another panel instead.
  ASSERT_TRUE(dm::apply_with_permissions<Pane>(opened, A{A::Open{Pane::history, std::nullopt}}, app_permissions));
  const auto location = dm::location(opened, Pane::history);
  ASSERT_TRUE(location);
  EXPECT_EQ(location->placement, PL{PL::Split{dm::Zone::Right}});
}

// A random action on the six panels, some of them nonsense on purpose.
A random_action(std::mt19937& rng) {
  // Relies on the six panels having the values 0 to 5. Repeated panels are welcome, as moving a
  // panel onto itself is one of the cases that must be refused cleanly.
  const auto pane = [&] { return static_cast<Pane>(rng() % 6); };
  const auto zone = [&] { return static_cast<dm::Zone>(rng() % 5); };
  // Width and height can come out as 0, which exercises the geometry check now and then.
  const auto rect = [&]() -> Rect {
    return {static_cast<float>(rng() % 400), static_cast<float>(rng() % 400), static_cast<float>(rng() % 300),
            static_cast<float>(rng() % 300)};
  };
  // Draws from six kinds of placement without regard to whether the anchor's group can take them,
  // so dock-only placements also meet panels outside docks.
  const auto placement = [&]() -> PL {
    switch (rng() % 6) {
      case 0: return PL{PL::Tab{rng() % 2 ? std::optional<Pane>(pane()) : std::nullopt}};
      case 1: return PL{PL::Split{zone()}};
      case 2: return PL{PL::SplitSized{zone(), SplitSize::ratio(0.3F), SplitSize::fixed_first(200)}};
      case 3: return PL{PL::Group{rng() % 2 == 0, std::nullopt}};
      case 4: return PL{PL::Column{rng() % 2 == 0}};
      default: return PL{PL::Edge{zone()}};
    }
  };
  const auto target = [&]() -> T {
    switch (rng() % 3) {
      case 0: return T{T::At{pane(), placement()}};
      case 1: return T{T::NewDock{rng() % 2 ? dk::Side::Start : dk::Side::End}};
      default: return T{T::Float{rng() % 2 ? std::optional<Rect>(rect()) : std::nullopt}};
    }
  };
  // Covers sixteen of the action kinds. A new kind is not tried until it gets a case here and the
  // modulus grows with it.
  switch (rng() % 16) {
    case 0: return A{A::Move{pane(), pane(), placement()}};
    case 1: return A{A::Float{pane(), rect()}};
    case 2: return A{A::Close{pane()}};
    case 3: return A{A::Activate{pane()}};
    case 4: return A{A::Open{pane(), rng() % 2 ? std::optional<Pane>(pane()) : std::nullopt}};
    case 5: return A{A::OpenAt{pane(), pane(), placement()}};
    case 6: return A{A::MoveGroup{pane(), target()}};
    case 7: return A{A::MoveColumn{pane(), target()}};
    case 8: return A{A::MoveWindow{pane(), target()}};
    case 9: return A{A::MovePanel{pane(), target()}};
    case 10: return A{A::CloseGroup{pane()}};
    case 11: return A{A::SetMinimized{pane(), rng() % 2 == 0}};
    // The path repeats one direction up to two times: length 0 names the root, and longer ones may
    // run past a leaf and be refused.
    case 12: return A{A::ResizeSplit{dm::TreePath(rng() % 3, rng() % 2 == 0), SplitSize::ratio(0.4F)}};
    case 13: return A{A::ResizeGroup{pane(), static_cast<float>(rng() % 200)}};
    case 14: return A{A::SetIconic{pane(), rng() % 2 == 0}};
    default: return A{A::CloseOthers{pane()}};
  }
}

// Applies 40 rounds of 60 random actions, and within a round each action works on what the earlier
// ones left. That reaches layouts nobody would write by hand. The seed is fixed, so a failure can
// be repeated.
TEST(Apply, RandomBatchesAreAllOrNothing) {
  std::mt19937 rng(28);
  int successes = 0;
  for (int round = 0; round < 40; ++round) {
    L layout = fixture();
    for (int step = 0; step < 60; ++step) {
      const std::string before = exact(layout);
      // Drawn before the action, so both variants of apply are tried on the same evolving layout.
      const bool permitted = rng() % 2 == 0;
      const A action = random_action(rng);
      const auto result = permitted ? dm::apply_with_permissions<Pane>(layout, action, app_permissions)
                                    : dm::apply(layout, action);
      if (result) {
        ++successes;
        // ASSERT rather than EXPECT, because after one broken layout the remaining steps would
        // only report follow-up failures. The text printed is the layout before the edit.
        ASSERT_TRUE(dm::validate(layout)) << before;
        const std::string text = davud_json::to_text(layout);
        auto back = davud_json::from_text<L>(text);
        ASSERT_TRUE(back) << text;
        // Writing, reading and writing again must give the same text, so a valid layout loses
        // nothing that is written when it is stored and loaded.
        ASSERT_EQ(davud_json::to_text(*back), text);
      } else {
        ASSERT_EQ(exact(layout), before);
      }
    }
  }
  EXPECT_GT(successes, 100);  // the batches exercise real edits, not only refusals
}

}  // namespace

namespace apply_test {

using Id = std::uint32_t;

// A chain of Horizontal splits whose deepest leaf (panel 0) lies at `depth`.
dm::Layout<Id> deep_layout(std::size_t depth) {
  // The loop runs depth - 1 times, and each turn puts one split on top: depth 1 is the bare leaf,
  // and depth 63 has 62 splits. Each split also gets a leaf with a panel numbered d, so panel ids
  // stay unique.
  dm::Node<Id> node(dm::Tabs<Id>{{0}, 0});
  for (std::size_t d = 1; d < depth; ++d) {
    node = dm::Node<Id>(dm::Split<Id>{SplitAxis::Horizontal, SplitSize::ratio(0.5F),
                                      dm::Node<Id>(dm::Tabs<Id>{{static_cast<Id>(d)}, 0}), std::move(node)});
  }
  return dm::Layout<Id>{std::move(node), {}};
}

// Edits that are sensible in themselves are refused when the finished layout would pass a size
// limit. Plain numbers serve as panel ids here, since these layouts need far more than six panels.
TEST(Apply, FinalValidationRefusesWhatTheEditWouldBreak) {
  using AI = dm::Action<Id>;
  using PI = dm::Placement<Id>;
  struct LimitCase {
    std::size_t depth;
    dm::Closed<Id> result;
  };
  // The new leaf lands one level below the anchor, so starting from 63 it lies at 64, which is
  // still accepted, and starting from 64 it would lie at 65.
  const std::vector<LimitCase> cases{
      {63, std::vector<Id>{}},
      {64, std::unexpected(DockError::LimitExceeded)},
  };
  for (const auto& c : cases) {
    dm::Layout<Id> layout = deep_layout(c.depth);
    const std::string before = davud_json::to_text(layout, davud_json::Layout::Compact);
    // Opening a panel beside the deepest leaf adds one level.
    EXPECT_EQ(dm::apply(layout, AI{AI::OpenAt{5000, 0, PI{PI::Split{dm::Zone::Bottom}}}}), c.result) << c.depth;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two very long texts.
    if (!c.result) { EXPECT_TRUE(davud_json::to_text(layout, davud_json::Layout::Compact) == before); }
  }
  dm::Layout<Id> windows;
  windows.root = dm::Node<Id>(dm::Tabs<Id>{{0, 1}, 0});
  // Ids 2 to 4096 give 4095 windows of one panel each. Floating panel 1 out of the root group
  // would make it 4096 while panel 0 stays behind.
  for (Id i = 2; i < 4097; ++i) windows.floating.push_back(dm::single_floating<Id>({i}, Rect{0, 0, 10, 10}));
  EXPECT_EQ(dm::apply(windows, AI{AI::Float{1, Rect{0, 0, 10, 10}}}),
            dm::Closed<Id>(std::unexpected(DockError::LimitExceeded)));
  // The count is unchanged, so the refused edit left no extra window behind.
  EXPECT_EQ(windows.floating.size(), 4095U);
}

}  // namespace
