/*
 * Builds workspaces by hand or from the factory and checks the rules for where panels may be, and
 * how layouts are stored in and read from the settings. Small helpers assemble the node trees, and
 * outcome turns a check into text for the tables. The first half covers the factory shapes, the
 * placement rules and the dropping of old layouts; the second covers the saved bytes, the nesting
 * depth and the order in which faults are told. Reading a layout and validating it are separate
 * steps, and the tests call them separately.
 */
#include "davud/ui/docking/layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/ui/docking/commands.h"
#include "davud/ui/ui_state.h"

namespace ui_docking_layouts_test {

namespace dm = davud_kit::docking::model;
namespace dd = davud_ui::docking;
using dd::Panel;
using dd::Workspace;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;
using Json = nlohmann::ordered_json;

// Success becomes "ok", so passing and failing rows can share one column of expected text.
std::string outcome(const dd::Check& check) { return check ? "ok" : check.error(); }

dm::Node<Panel> tabs(std::vector<Panel> panels) { return dm::Tabs<Panel>{std::move(panels), 0}; }
// Puts two subtrees side by side at half the width each; nesting calls builds deeper trees.
dm::Node<Panel> beside(dm::Node<Panel> a, dm::Node<Panel> b) {
  return dm::Split<Panel>{SplitAxis::Horizontal, SplitSize::ratio(0.5F), std::move(a), std::move(b)};
}
Workspace rooted(dm::Node<Panel> root) {
  Workspace w;
  w.layout.root = std::move(root);
  return w;
}
// Sets only the neighbour and the way to join it; the other members of the location keep their
// defaults.
dm::Location<Panel> next_to(Panel anchor, dm::Placement<Panel> placement) {
  dm::Location<Panel> location;
  location.anchor = anchor;
  location.placement = std::move(placement);
  return location;
}
using PL = dm::Placement<Panel>;

// The edit layout holds clips and midi, so it passes the general check and fails the console's.
// The console layout passes both.
TEST(FactoryLayouts, ShapesFlagsAndChecks) {
  struct Row {
    const char* name;
    Workspace workspace;
    std::vector<Panel> panels;  // root tree first, then each floating window
    const char* validate;
    const char* validate_mix;
  };
  const std::vector<Row> rows{
      {"edit", dd::edit_default(),
       {Panel::tracks, Panel::canvas, Panel::midi, Panel::clips, Panel::memory, Panel::history}, "ok",
       "Clips and MIDI panels belong to the Timeline"},
      {"console", dd::mix_default(), {Panel::tracks, Panel::canvas, Panel::memory, Panel::history}, "ok", "ok"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Workspace& w = row.workspace;
    EXPECT_EQ(dm::panels(w.layout), row.panels);
    EXPECT_EQ(outcome(dd::layouts::validate(w)), row.validate);
    EXPECT_EQ(outcome(dd::layouts::validate_mix(w)), row.validate_mix);
    EXPECT_TRUE(w.hidden.empty());
    EXPECT_FALSE(w.saved.has_value());
    EXPECT_EQ(w.version, 2U);
    EXPECT_FALSE(w.locked);
    // Stops the test if the count is wrong, because the lines below index both windows.
    ASSERT_EQ(w.layout.floating.size(), 2U);
    EXPECT_EQ(w.layout.floating[0].id, 1U);
    EXPECT_EQ(w.layout.floating[0].rect, (davud_kit::docking::Rect{160, 120, 480, 280}));
    EXPECT_EQ(w.layout.floating[1].id, 2U);
    EXPECT_EQ(w.layout.floating[1].rect, (davud_kit::docking::Rect{680, 120, 260, 300}));
    for (const auto& window : w.layout.floating) {
      EXPECT_FALSE(window.native.has_value());
      EXPECT_FALSE(window.monitor.has_value());
      EXPECT_FALSE(window.minimized);
    }
    // The track list's column starts as icons, 168 points wide when opened.
    const auto* outer = w.layout.root->as<dm::Split<Panel>>();
    ASSERT_NE(outer, nullptr);
    // The width of 168 is held twice, in the split and in the dock column, and both are checked.
    EXPECT_EQ(outer->size, SplitSize::fixed_first(168.0F));
    const auto* dock = outer->first->as<dm::Dock<Panel>>();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->side, dm::Side::Start);
    ASSERT_EQ(dock->columns.size(), 1U);
    EXPECT_TRUE(dock->columns[0].iconic);
    EXPECT_EQ(dock->columns[0].width, 168.0F);
    // The stored form reads back as the same workspace.
    auto again = dd::stored_workspace(dd::stored_json(w), true);
    // The flag decides which factory layout a null stands for. These documents are written out in
    // full, so true serves for the console row as well.
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, w);
  }
  // The edit layout's right-hand part: document view above NoteGrid, clips docked at the end.
  const Workspace edit = dd::edit_default();
  // This reference points into edit, so edit has to be a named object that outlives it.
  const auto& right = *edit.layout.root->as<dm::Split<Panel>>()->second;
  const auto* inner = right.as<dm::Split<Panel>>();
  ASSERT_NE(inner, nullptr);
  // Clips at the end keep 230 points and the document side takes the rest. Below, NoteGrid keeps
  // 346 points of height in the same way.
  EXPECT_EQ(inner->size, SplitSize::fixed_second(230.0F));
  const auto* column = inner->first->as<dm::Split<Panel>>();
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->axis, SplitAxis::Vertical);
  EXPECT_EQ(column->size, SplitSize::fixed_second(346.0F));
  const auto* clips = inner->second->as<dm::Dock<Panel>>();
  ASSERT_NE(clips, nullptr);
  EXPECT_EQ(clips->side, dm::Side::End);
  EXPECT_FALSE(clips->columns[0].iconic);
  EXPECT_EQ(clips->columns[0].width, 230.0F);
  // Null in the settings stands for the factory workspace of that layout.
  EXPECT_EQ(dd::stored_workspace(Json(), true).value(), dd::edit_default());
  EXPECT_EQ(dd::stored_workspace(Json(), false).value(), dd::mix_default());
}

// Each row builds one workspace and expects "ok" or one exact message. The message is the first
// fault found, so the order of the checks is part of what is tested.
TEST(LayoutChecks, FirstBrokenRuleNamesTheFault) {
  const auto floating_canvas = [] {
    Workspace w = rooted(tabs({Panel::tracks}));
    w.layout.floating.push_back(dm::single_floating<Panel>({Panel::canvas}, {10, 10, 300, 300}));
    return w;
  };
  // The document view is in the tree, but inside a dock column, where it could be shown as icons;
  // being present is not enough.
  const auto docked_canvas = [] {
    dm::Column<Panel> column;
    column.groups.push_back({{Panel::canvas}, 0, false, std::nullopt});
    column.width = 200;
    return rooted(beside(dm::Dock<Panel>{dm::Side::Start, {column}}, tabs({Panel::midi})));
  };
  // An open entry is refused as well, since being a stack entry is what makes a panel collapsible.
  const auto stacked_canvas = [] {
    dm::Stack<Panel> stack;
    stack.entries = {{Panel::canvas, true, std::nullopt}, {Panel::clips, true, std::nullopt}};
    return rooted(dm::Node<Panel>(stack));
  };
  // Canvas and tracks are placed, so a location may be anchored to either. History is in neither
  // place, which lets a row test an anchor that is gone.
  const auto hidden_at = [](Panel panel, dm::Location<Panel> location) {
    Workspace w = rooted(beside(tabs({Panel::canvas}), tabs({Panel::tracks})));
    w.hidden.emplace_back(panel, std::move(location));
    return w;
  };
  struct Row {
    const char* name;
    // Each workspace is built only when its row is checked, so a row can change one after creating
    // it.
    std::function<Workspace()> make;
    const char* validate;
  };
  // Restoring as a tab or at the centre would put the panel into the document view's tab group,
  // which is forbidden for placed panels too. A split at an edge lies beside it and passes. An
  // anchor that is no longer in the layout is accepted, and so is a tab on tracks.
  const std::vector<Row> rows{
      {"document view alone", [] { return rooted(tabs({Panel::canvas})); }, "ok"},
      {"document view beside others", [] { return rooted(beside(tabs({Panel::canvas}), tabs({Panel::midi}))); },
       "ok"},
      {"shares a tab group", [] { return rooted(tabs({Panel::canvas, Panel::midi})); },
       "The document view cannot share a tab group"},
      {"floats", floating_canvas, "The document view cannot float"},
      {"no root", [] { return Workspace{}; },
       "The panel layout must contain its document view and bounded hidden panels"},
      {"missing", [] { return rooted(tabs({Panel::midi})); },
       "The panel layout must contain its document view and bounded hidden panels"},
      {"in a dock column", docked_canvas, "The document view cannot join a dock column"},
      {"collapsible", stacked_canvas, "The document view cannot be collapsed"},
      {"a newer version",
       [] {
         Workspace w = rooted(tabs({Panel::canvas}));
         // The current version is 2, so 3 stands for data this program cannot be sure to
         // understand.
         w.version = 3;
         return w;
       },
       "docking data was saved by a newer version"},
      {"placed and hidden",
       [] {
         Workspace w = rooted(beside(tabs({Panel::canvas}), tabs({Panel::midi})));
         // Midi is in the tree already; a remembered place as well would make it appear twice once
         // restored.
         w.hidden.emplace_back(Panel::midi, next_to(Panel::canvas, PL{PL::Split{dm::Zone::Bottom}}));
         return w;
       },
       "panel occurs in more than one docking location"},
      {"hidden as a tab of the document view",
       [&] { return hidden_at(Panel::midi, next_to(Panel::canvas, PL{PL::Tab{}})); },
       "A hidden panel cannot restore over the document view"},
      {"hidden over the document view's centre",
       [&] { return hidden_at(Panel::midi, next_to(Panel::canvas, PL{PL::Split{dm::Zone::Center}})); },
       "A hidden panel cannot restore over the document view"},
      {"hidden below the document view",
       [&] { return hidden_at(Panel::midi, next_to(Panel::canvas, PL{PL::Split{dm::Zone::Bottom}})); }, "ok"},
      {"hidden next to a panel that is gone",
       [&] { return hidden_at(Panel::midi, next_to(Panel::history, PL{PL::Split{dm::Zone::Left}})); }, "ok"},
      {"hidden as a tab of a panel that refuses none",
       [&] { return hidden_at(Panel::midi, next_to(Panel::tracks, PL{PL::Tab{}})); }, "ok"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outcome(dd::layouts::validate(row.make())), row.validate) << row.name;
  }
  // Six hidden panels is the most a layout may remember (there are no more to hide).
  Workspace all_hidden = rooted(tabs({Panel::canvas}));
  for (Panel p : {Panel::tracks, Panel::clips, Panel::midi, Panel::memory, Panel::history}) {
    // All of them share the same anchor and side, which the check allows.
    all_hidden.hidden.emplace_back(p, next_to(Panel::canvas, PL{PL::Split{dm::Zone::Left}}));
  }
  EXPECT_EQ(outcome(dd::layouts::validate(all_hidden)), "ok");
}

// The same workspace goes through both checks, which shows that the ban comes from the console's
// check alone.
TEST(LayoutChecks, TheConsoleRefusesClipsAndNoteGrid) {
  for (Panel panel : {Panel::clips, Panel::midi}) {
    const Workspace w = rooted(beside(tabs({Panel::canvas}), tabs({panel})));
    EXPECT_EQ(outcome(dd::layouts::validate(w)), "ok");
    EXPECT_EQ(outcome(dd::layouts::validate_mix(w)), "Clips and MIDI panels belong to the Timeline");
  }
  EXPECT_EQ(outcome(dd::layouts::validate_mix(rooted(beside(tabs({Panel::canvas}), tabs({Panel::history}))))), "ok");
}

TEST(CanvasPlacement, SearchesFirstChildBeforeSecond) {
  // The first document view met decides, though the second would pass.
  const auto found = dd::canvas_placement(beside(tabs({Panel::canvas, Panel::midi}), tabs({Panel::tracks})));
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.message, "The document view cannot share a tab group");
  // With no document view there is nothing to complain about here: found is false and no message
  // is set. The validate check reports the absence in its own words.
  const auto none = dd::canvas_placement(beside(tabs({Panel::clips}), tabs({Panel::tracks})));
  EXPECT_FALSE(none.found);
  EXPECT_FALSE(none.message.has_value());
}

// Only an unsigned integer of 2 or more keeps the layouts. 2.0 is a floating-point value in JSON
// and does not count, nor does the text "2" or a negative number. The largest 64-bit value is
// kept, so a newer version's data is not thrown away at this point.
TEST(ResetOldLayouts, OnlyCurrentVersionsKeepTheirLayouts) {
  struct Row {
    const char* version;  // JSON text, or empty for a missing key
    bool kept;
  };
  const std::vector<Row> rows{{"2", true},   {"3", true},    {"18446744073709551615", true},
                              {"1", false},  {"1.5", false}, {"2.0", false},
                              {"\"2\"", false}, {"-3", false}, {"null", false}, {"", false}};
  for (const auto& row : rows) {
    Json value = Json::parse(R"({"docking": {"version": 2}, "mix_docking": null, "language": "fr"})");
    if (*row.version != '\0') value["docking_version"] = Json::parse(row.version);
    const Json before = value;
    dd::reset_old_layouts(value);
    if (row.kept) {
      // A kept document is left exactly as it was; in particular version 3 is not rewritten to 2.
      EXPECT_EQ(value, before) << row.version;
    } else {
      EXPECT_FALSE(value.contains("docking")) << row.version;
      EXPECT_FALSE(value.contains("mix_docking")) << row.version;
      // After the drop the version is stamped as current, so the next load does not reset again.
      // Settings unrelated to docking stay.
      EXPECT_EQ(value["docking_version"], Json(2)) << row.version;
      EXPECT_EQ(value["language"], Json("fr"));
    }
  }
  // An array has no keys to look up, so it must come back unchanged instead of raising an error.
  Json not_an_object = Json::array({1, 2});
  dd::reset_old_layouts(not_an_object);
  EXPECT_EQ(not_an_object, Json::array({1, 2}));
}

}  // namespace ui_docking_layouts_test

namespace ui_docking_layouts_test {

// The settings document as the program saves it after its first frame: the
// edit layout with the panels the default flags leave (the others remembered
// as hidden) and the console's factory layout.
davud_ui::UiState docked_settings() {
  davud_ui::UiState state = davud_ui::UiState::make_default();
  Workspace edit = dd::edit_default();
  // Clips is not listed because the default flags leave it visible.
  for (Panel panel : {Panel::tracks, Panel::memory, Panel::history, Panel::midi}) {
    EXPECT_TRUE(dd::set_visible(edit, panel, false).has_value());
  }
  state.docking = dd::stored_json(edit);
  state.mix_docking = dd::stored_json(dd::mix_default());
  return state;
}

std::string fixture(const std::string& name) {
  // Binary mode stops line endings from being translated, which would spoil the byte comparison. A
  // file that cannot be opened gives empty text, and the comparison then fails.
  std::ifstream in(std::string(DAVUD_UI_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Any change to the key order, number format or spacing of the saved settings breaks this test,
// even when the meaning stays the same.
TEST(StoredLayouts, SettingsWithBothLayoutsAreTheFixtureByteForByte) {
  const davud_ui::UiState state = docked_settings();
  auto text = davud_ui::to_text(state);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, fixture("ui_state_docked.json"));
  // Read back, both layouts are what was written and pass their checks.
  auto read = davud_ui::from_json_value(Json::parse(*text));
  ASSERT_TRUE(read.has_value()) << read.error();
  for (const bool edit : {true, false}) {
    auto workspace = dd::workspace_of(*read, edit);
    ASSERT_TRUE(workspace.has_value()) << workspace.error();
    EXPECT_EQ(*workspace, dd::workspace_of(state, edit).value());
    // Each layout gets its own check: the edit layout holds clips, which the console's check would
    // refuse.
    EXPECT_TRUE(edit ? dd::layouts::validate(*workspace).has_value() : dd::layouts::validate_mix(*workspace).has_value());
  }
}

// Counts levels of objects and arrays: a plain value is 0, an empty array 1, and {"a": [1]} is 2.
std::size_t nesting(const Json& value) {
  std::size_t deepest = 0;
  if (!value.is_object() && !value.is_array()) return 0;
  for (const auto& child : value) deepest = std::max(deepest, nesting(child));
  return deepest + 1;
}

// The stored layouts are read as the docking kit reads its own values: as
// deep as the model allows, and with members taken in the order of their keys.
TEST(StoredLayouts, AreReadWithTheDockingReadersDepthAndKeyOrder) {
  // 63 splits below the workspace nest 131 levels: deeper than the JSON
  // layer's usual limit of 127, well within the docking one.
  dm::Node<Panel> node = tabs({Panel::canvas});
  // Each split adds two levels, the object naming the kind and the body inside it, so 63 splits
  // give 126 and the rest of the document 5 more. Midi occurs 63 times, which reading accepts, as
  // rules about repeated panels belong to validation.
  for (int depth = 0; depth < 63; ++depth) node = beside(std::move(node), tabs({Panel::midi}));
  Workspace deep;
  deep.layout.root = std::move(node);
  const Json stored = dd::stored_json(deep);
  // Guards the test itself: were the stored form to become flatter, the depth might no longer pass
  // 127 and the read below would prove nothing.
  ASSERT_EQ(nesting(stored), 131U);
  auto read = dd::stored_workspace(stored, true);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->layout, deep.layout);

  // Two faults: "layout" sorts before "locked", so its fault is told, though
  // "locked" comes first in the document.
  Json faulty = Json::object();
  // A number where a boolean belongs is the first fault in the document, as ordered_json keeps the
  // order of insertion.
  faulty["locked"] = 1;
  faulty["layout"] = Json{{"root", Json{{"Grid", Json::object()}}}, {"floating", Json::array()}};
  auto refused = dd::stored_workspace(faulty, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "unknown variant `Grid`, expected one of `Split`, `Tabs`, `Stack`, `Dock`");
}

}  // namespace ui_docking_layouts_test
