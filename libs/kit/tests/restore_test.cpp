/*
 * Checks that a panel taken out of a layout can be put back where it was. The round trip is to
 * read the panel's location, close the panel, then hand the saved location to restore; the
 * location has to be read first, because it describes surroundings that the close changes. One
 * test runs that trip over tabs, splits, floating windows, docks and stacks and expects an equal
 * layout at the end. The other builds locations by hand that no longer match the layout and pins
 * down which fallback or error comes out.
 */
#include "davud/kit/docking/restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/json/codec.h"
#include "davud/kit/docking/model_json.h"
#include "test_panel.h"

namespace restore_test {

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
using Loc = dm::Location<Pane>;

// The first panel is the shown one. Cases that need another shown tab build dm::Tabs themselves
// with the index they want.
N tabs(std::vector<Pane> panels) { return N(dm::Tabs<Pane>{std::move(panels), 0}); }
// Children are taken by value and moved into the node, so nested calls build a whole tree in one
// expression. Without a size the two sides share the room equally.
N split(SplitAxis axis, N a, N b, SplitSize size = SplitSize::ratio(0.5F)) {
  return N(dm::Split<Pane>{axis, size, std::move(a), std::move(b)});
}
std::string exact(const L& layout) { return davud_json::to_text(layout, davud_json::Layout::Compact); }

// Hiding and showing a panel brings back the layout it left.
TEST(Restore, CloseThenRestoreGivesTheSameLayout) {
  struct Case {
    std::string name;
    L layout;
    Pane panel;
  };
  // The floating window holds nothing but midi, so the restore has to bring back the window and
  // its rectangle as well as the tab.
  L windowed;
  windowed.root = tabs({Pane::canvas});
  windowed.floating.push_back(dm::new_floating(tabs({Pane::midi}), Rect{10, 20, 300, 200}));
  L docked;
  // One column holds two groups, so the same layout serves for restoring the upper group and the
  // lower one. The groups differ in flag and stored height, and both details must survive the
  // trip.
  docked.root = split(SplitAxis::Horizontal,
                      N(dm::Dock<Pane>{dk::Side::Start, {dk::Column<Pane>{{{{Pane::tracks}, 0, false, 90.0F}, {{Pane::clips}, 0, true, std::nullopt}}, 180.0F, false, 30.0F}}}),
                      tabs({Pane::canvas}), SplitSize::fixed_first(180.0F));
  L lone_column = docked;
  L stacked;
  stacked.root = split(SplitAxis::Vertical, tabs({Pane::canvas}),
                       N(dm::Stack<Pane>{{{Pane::midi, false, 120.0F}, {Pane::memory, true, std::nullopt}}}));
  // The shown tab in the two tab cases is clips, at index 1, since a restored panel becomes the
  // shown one and would otherwise not compare equal. In the subtree case midi must end up beside
  // the whole tracks and clips split, not beside tracks alone, with the 250 again on the first
  // side.
  const std::vector<Case> cases{
      // A restored panel comes back as the shown tab.
      {"tab before another", L{N(dm::Tabs<Pane>{{Pane::tracks, Pane::clips, Pane::midi}, 1}), {}}, Pane::clips},
      {"last tab", L{N(dm::Tabs<Pane>{{Pane::tracks, Pane::clips}, 1}), {}}, Pane::clips},
      {"lone leaf left of a subtree",
       L{split(SplitAxis::Horizontal, tabs({Pane::midi}),
               split(SplitAxis::Vertical, tabs({Pane::tracks}), tabs({Pane::clips})), SplitSize::fixed_first(250)),
         {}},
       Pane::midi},
      {"lone leaf at the bottom",
       L{split(SplitAxis::Vertical, tabs({Pane::canvas}), tabs({Pane::history}), SplitSize::ratio(0.8F)), {}},
       Pane::history},
      {"lone floating window", windowed, Pane::midi},
      {"dock group above another", docked, Pane::tracks},
      {"dock group below another", docked, Pane::clips},
      {"stack entry", stacked, Pane::memory},
      {"closed stack entry with a height", stacked, Pane::midi},
  };
  for (const auto& c : cases) {
    // Work on a copy, because c.layout is the expected result of the round trip.
    L layout = c.layout;
    const auto location = dm::location(layout, c.panel);
    // The assertion guards the dereference of location further down. A failing ASSERT leaves the
    // test function, so the cases after it do not run.
    ASSERT_TRUE(location) << c.name;
    ASSERT_TRUE(dm::apply(layout, A{A::Close{c.panel}})) << c.name;
    ASSERT_TRUE(dm::restore(layout, c.panel, *location)) << c.name;
    // The comparison covers the whole layout, so a panel in the right place with a lost size or a
    // different shown tab still fails.
    EXPECT_EQ(layout, c.layout) << c.name << "\n" << exact(layout) << "\n" << exact(c.layout);
  }
}

TEST(Restore, FallbacksWhenTheNeighbourhoodIsGone) {
  {
    L layout{tabs({Pane::canvas}), {}};
    Loc still_there;
    // This location is as empty as the one that gives MissingDestination below, so the duplicate
    // check has to win over the search for a destination.
    EXPECT_EQ(dm::restore(layout, Pane::canvas, still_there).error(), DockError::DuplicatePanel);
    Loc bad_size;
    bad_size.anchor = Pane::canvas;
    // The anchor exists and midi is not in the layout, which leaves the ratio above 1 as the
    // reason for the refusal.
    bad_size.size = SplitSize::ratio(1.5F);
    EXPECT_EQ(dm::restore(layout, Pane::midi, bad_size).error(), DockError::InvalidGeometry);
    Loc nowhere;
    EXPECT_EQ(dm::restore(layout, Pane::midi, nowhere).error(), DockError::MissingDestination);
    L empty;
    // With no root there is nothing to be placed beside, so even an empty location succeeds and
    // the panel becomes the root.
    ASSERT_TRUE(dm::restore(empty, Pane::midi, nowhere));
    EXPECT_EQ(empty.root, tabs({Pane::midi}));
  }
  {
    // A lone dock column comes back as a new dock, or as the outermost column.
    Loc column;
    column.group = dk::GroupLocation{false, std::nullopt, dk::ColumnLocation{dk::Side::End, 210.0F, false, std::nullopt}};
    L layout{tabs({Pane::canvas}), {}};
    ASSERT_TRUE(dm::restore(layout, Pane::tracks, column));
    ASSERT_TRUE(dm::dock_path(layout, dk::Side::End));
    // The same location is used again, but now the End dock exists. Clips gets a column of its own
    // in that dock, at index 0, ahead of the one holding tracks.
    ASSERT_TRUE(dm::restore(layout, Pane::clips, column));
    const auto* dock = dm::walk(*layout.root, *dm::dock_path(layout, dk::Side::End))->as<dm::Dock<Pane>>();
    ASSERT_EQ(dock->columns.size(), 2U);
    EXPECT_EQ(dock->columns[0].groups[0].panels, std::vector<Pane>{Pane::clips});
  }
  {
    // The siblings moved to a floating window: the panel follows them there.
    L layout{tabs({Pane::canvas}), {}};
    layout.floating.push_back(
        dm::new_floating(split(SplitAxis::Vertical, tabs({Pane::tracks}), tabs({Pane::clips})), Rect{0, 0, 400, 300}));
    Loc left;
    left.anchor = Pane::tracks;
    left.placement = PL{PL::Split{dm::Zone::Left}};
    left.size = SplitSize::fixed_first(120);
    // The sibling list names the panels that stood on the other side of the split. Here tracks and
    // clips still form one subtree, so midi is put beside that subtree and not just beside its
    // anchor.
    left.sibling = {Pane::tracks, Pane::clips};
    ASSERT_TRUE(dm::restore(layout, Pane::midi, left));
    EXPECT_EQ(layout.floating[0].root,
              split(SplitAxis::Horizontal, tabs({Pane::midi}),
                    split(SplitAxis::Vertical, tabs({Pane::tracks}), tabs({Pane::clips})), SplitSize::fixed_first(120)));
    // Siblings apart: a plain split at the anchor, given the remembered size.
    L apart{split(SplitAxis::Horizontal, tabs({Pane::tracks}),
                  split(SplitAxis::Vertical, tabs({Pane::canvas}), tabs({Pane::clips}))),
            {}};
    // The only subtree holding both tracks and clips is the root, which holds canvas too, so it
    // does not match the siblings. History therefore splits the tracks group alone.
    ASSERT_TRUE(dm::restore(apart, Pane::history, left));
    EXPECT_EQ(*apart.root->as<dm::Split<Pane>>()->first,
              split(SplitAxis::Horizontal, tabs({Pane::history}), tabs({Pane::tracks}), SplitSize::fixed_first(120)));
    Loc repeated = left;
    repeated.sibling = {Pane::tracks, Pane::tracks};
    // Memory is not in the layout and the anchor is, so the panel listed twice among the siblings
    // is what gets refused.
    EXPECT_EQ(dm::restore(apart, Pane::memory, repeated).error(), DockError::UnsupportedPlacement);
  }
  {
    // A before panel that left the group puts the panel last.
    L layout{split(SplitAxis::Horizontal, tabs({Pane::tracks, Pane::midi}), tabs({Pane::clips})), {}};
    Loc tab;
    tab.anchor = Pane::tracks;
    tab.placement = PL{PL::Tab{Pane::clips}};
    ASSERT_TRUE(dm::restore(layout, Pane::history, tab));
    // Clips sits in the other group, so there is no tab to insert before. History goes after
    // tracks and midi, and index 2 makes it the shown tab.
    EXPECT_EQ(*layout.root->as<dm::Split<Pane>>()->first, N(dm::Tabs<Pane>{{Pane::tracks, Pane::midi, Pane::history}, 2}));
  }
  {
    // Anchor in a floating window beats the remembered floating rectangle.
    L layout{tabs({Pane::canvas}), {}};
    layout.floating.push_back(dm::new_floating(tabs({Pane::tracks}), Rect{0, 0, 400, 300}));
    Loc floating;
    floating.anchor = Pane::tracks;
    floating.floating = Rect{5, 5, 50, 50};
    // No placement is set, and the default one joins the anchor's group as a tab. The window count
    // stays at 1, so the remembered rectangle opened no second window.
    ASSERT_TRUE(dm::restore(layout, Pane::clips, floating));
    EXPECT_EQ(layout.floating.size(), 1U);
    EXPECT_TRUE(dm::same_group(layout, Pane::tracks, Pane::clips));
  }
}

}  // namespace
