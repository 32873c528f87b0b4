/*
 * Runs docking commands against a complete SoundApp and compares the answer, the stored layout and
 * the panel flags with expected values. The App fixture sends an id and JSON params through
 * dd::command and folds the answer into one string, so tables of rows can treat success and
 * failure alike. The layout in the settings and the show_ flags both say which panels are visible,
 * so they are checked against each other. Later tests call set_visible, arrange, tracks_key and
 * cancel_replaced_state directly, without going through a command id.
 */
#include "davud/ui/docking/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/kit/docking/area.h"
#include "davud/ui/sound_app.h"

namespace ui_docking_commands_test {

namespace dm = davud_kit::docking::model;
namespace dd = davud_ui::docking;
using dd::Panel;
using dd::Workspace;
using davud_ui::SoundApp;
using davud_ui::state::MainWindow;
using Json = nlohmann::ordered_json;

// An application with the shown main window and its panel flags set.
struct App {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Only the window is chosen here. The layouts stay as the default state leaves them;
  // state.docking starts as null, which stands for the factory layout.
  explicit App(MainWindow window = MainWindow::Edit) { app.state.window = window; }

  // Picks the edit layout or the console layout by the window in front, so a test reads the same
  // one its command acted on. A failed read is recorded without stopping the test, and an empty
  // Workspace is handed back.
  Workspace shown() const {
    auto read = dd::workspace_of(app.state, app.state.window == MainWindow::Edit);
    EXPECT_TRUE(read.has_value());
    return read.value_or(Workspace{});
  }
  // Gives "ok" only when the answer holds "docking" and nothing else. A refusal gives its error
  // text and an answer of another shape gives its JSON, so a failed comparison prints what really
  // came back.
  std::string run(const std::string& id, const Json& params) {
    auto result = dd::command(app.core, id, params);
    if (!result) return result.error();
    return result->contains("docking") && result->size() == 1 ? "ok" : result->dump();
  }
  // Each flag equals the presence of its panel in the shown layout.
  void expect_flags_follow_layout() const {
    const Workspace w = shown();
    const auto& s = app.state;
    EXPECT_EQ(s.show_tracks_list, dm::contains(w.layout, Panel::tracks));
    EXPECT_EQ(s.show_marker_list, dm::contains(w.layout, Panel::memory));
    EXPECT_EQ(s.show_undo_history, dm::contains(w.layout, Panel::history));
    // The console layout refuses clips and NoteGrid, so their flags say nothing about it and are
    // compared for the edit window only.
    if (s.window == MainWindow::Edit) {
      EXPECT_EQ(s.show_clip_list, dm::contains(w.layout, Panel::clips));
      EXPECT_EQ(s.show_midi_editor, dm::contains(w.layout, Panel::midi));
    }
  }
};

// Each row sends one faulty request and expects one exact message. Where a request has two faults,
// the message shows which check comes first, so reordering the checks changes the expected texts.
TEST(DockCommand, ParameterErrorsComeBeforeAnyChange) {
  struct Row {
    MainWindow window;
    const char* id;
    const char* params;
    const char* expected;
  };
  // Null params count as an empty object, while an array or a string is refused outright.
  // {"operation": 3} lacks a panel too, but the wrong type is told first. A move with "zone": null
  // has no target either, yet the zone is named; only with no zone given does the missing `target`
  // come up.
  const std::vector<Row> rows{
      {MainWindow::Edit, "ui.dock", R"([1])", "Docking params must be an object"},
      {MainWindow::Edit, "ui.dock", R"("open")", "Docking params must be an object"},
      {MainWindow::Edit, "ui.dock", R"(null)", "operation is required"},
      {MainWindow::Edit, "ui.dock", R"({})", "operation is required"},
      {MainWindow::Edit, "ui.dock", R"({"operation": 3})", "operation must be a string"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "close"})", "panel is required"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "open", "panel": 2})", "panel must be a panel ID"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "open", "panel": "piano"})", "Unknown panel: piano"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "open", "panel": "Canvas"})", "Unknown panel: Canvas"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "move", "panel": "clips", "target": null})",
       "target must be a panel ID"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "move", "panel": "clips", "target": "MIDI"})",
       "Unknown panel: MIDI"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "move", "panel": "tracks", "zone": null})",
       "zone must be tab, center, left, right, top, bottom, above or below"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "move", "panel": "tracks", "zone": "middle"})",
       "zone must be tab, center, left, right, top, bottom, above or below"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "fly", "panel": "tracks"})",
       "unknown variant `fly`, expected one of `open`, `close`, `activate`, `float`, `moveFloating`, `move`, "
       "`setStackOpen`, `resizeStack`, `resizeSplit`"},
      {MainWindow::Edit, "ui.dock", R"({"operation": "move", "panel": "tracks"})", "missing field `target`"},
      // The mixer refuses the timeline's own panels before anything else is looked at.
      {MainWindow::Mix, "ui.dock", R"({"operation": 3, "panel": "midi"})",
       "Clips and MIDI panels belong to the Timeline"},
      {MainWindow::Mix, "window.panel.close", R"({"target": "clips"})", "Clips and MIDI panels belong to the Timeline"},
      {MainWindow::Edit, "window.workspace.new", R"({"name": "mine"})", "Named panel workspaces are not supported"},
      {MainWindow::Edit, "window.workspace", R"({"name": "mine"})", "Named panel workspaces are not supported"},
      {MainWindow::Edit, "window.workspace.delete", R"({"name": "mine"})", "Named panel workspaces are not supported"},
      {MainWindow::Edit, "window.panel.fold", R"({})",
       "unknown variant `window.panel.fold`, expected one of `window.panel.layout`, `window.panel.move`, "
       "`window.panel.float`, `window.panel.dock`, `window.panel.activate`, `window.panel.close`, "
       "`window.panel.closeGroup`, `window.panel.closeOthers`, `window.panel.minimize`, `window.panel.iconic`, "
       "`window.panel.window`, `window.workspace`, `window.workspace.new`, `window.workspace.delete`, "
       "`ui.dock.reset`, `window.workspace.reset`, `window.workspace.lock`, `ui.dock`"},
      {MainWindow::Edit, "window.panel.close", R"({})", "missing field `panel`"},
      // The document view never closes.
      {MainWindow::Edit, "window.panel.close", R"({"panel": "canvas"})",
       "this panel does not allow the requested docking operation"},
  };
  for (const auto& row : rows) {
    // A new application for each row keeps one row's state from deciding the next row's result.
    App a(row.window);
    const auto before = a.app.state.docking;
    EXPECT_EQ(a.run(row.id, Json::parse(row.params)), row.expected) << row.id << " " << row.params;
    EXPECT_EQ(a.app.state.docking, before) << row.params;
  }
}

// A split is addressed by its path from the root instead of by a panel, so this operation must get
// past the "panel is required" check that stops a bare close. The empty path means the root split
// itself.
TEST(DockCommand, ResizeSplitNeedsNoPanel) {
  App a;
  EXPECT_EQ(a.run("ui.dock", Json::parse(R"({"operation": "resizeSplit", "path": [], "size": {"FixedFirst": 200}})")),
            "ok");
  const Workspace w = a.shown();
  // The cast gives null when the root is another kind of node, so the assertion has to come before
  // the size is read.
  const auto* root = w.layout.root->as<dm::Split<Panel>>();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->size, davud_kit::layout::geometry::SplitSize::fixed_first(200.0F));
}

// Close is spelled four ways here: as a window command, as an operation, and as an action under
// "ui.dock" and under "window.panel.layout". All four must take clips out of the layout and clear
// its flag.
TEST(DockCommand, SuccessfulCommandsLeaveTheFlagsEqualToTheLayout) {
  struct Row {
    const char* id;
    const char* params;
    Panel panel;
    bool present;
  };
  // History and midi are hidden by default, so activating them has to open them first. Floating
  // clips only moves it to a window of its own; it is still present, and its flag stays set.
  const std::vector<Row> rows{
      {"ui.dock", R"({"operation": "open", "panel": "memory"})", Panel::memory, true},
      {"ui.dock", R"({"operation": "activate", "panel": "history"})", Panel::history, true},
      {"window.panel.activate", R"({"panel": "midi"})", Panel::midi, true},
      {"window.panel.close", R"({"panel": "clips"})", Panel::clips, false},
      {"ui.dock", R"({"operation": "close", "panel": "clips"})", Panel::clips, false},
      {"ui.dock", R"({"action": {"Close": {"panel": "clips"}}})", Panel::clips, false},
      {"window.panel.layout", R"({"action": {"Close": {"panel": "clips"}}})", Panel::clips, false},
      {"window.panel.float", R"({"panel": "clips", "x": 300, "y": 200, "width": 250, "height": 400})", Panel::clips,
       true},
  };
  for (const auto& row : rows) {
    App a;
    EXPECT_EQ(a.run(row.id, Json::parse(row.params)), "ok") << row.params;
    EXPECT_EQ(dm::contains(a.shown().layout, row.panel), row.present) << row.params;
    a.expect_flags_follow_layout();
  }
}

// Markers start hidden, and opening them gives back the window rectangle of the factory layout
// instead of a new place.
TEST(DockCommand, OpeningAHiddenMarkerListRestoresItsWindow) {
  App a;
  ASSERT_FALSE(a.app.state.show_marker_list);
  EXPECT_EQ(a.run("ui.dock", Json::parse(R"({"operation": "open", "panel": "memory"})")), "ok");
  EXPECT_TRUE(a.app.state.show_marker_list);
  const Workspace w = a.shown();
  const auto window = dm::window_of(w.layout, Panel::memory);
  // The index is checked before it is used to reach into the list of floating windows.
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(w.layout.floating[*window].rect, (davud_kit::docking::Rect{160, 120, 480, 280}));
  // The factory's other window followed its flag out of the layout.
  EXPECT_FALSE(dm::contains(w.layout, Panel::history));
}

// The factory console holds tracks, canvas, memory and history. With only the history flag set,
// the reset must leave canvas and history: flags win over the factory's panels, and a reset does
// not turn them back on. The command also accepts null params.
TEST(DockCommand, AResetConsoleFollowsTheFlags) {
  App a(MainWindow::Mix);
  a.app.state.show_tracks_list = false;
  a.app.state.show_marker_list = false;
  a.app.state.show_undo_history = true;
  EXPECT_EQ(a.run("ui.dock.reset", Json()), "ok");
  const Workspace w = a.shown();
  EXPECT_EQ(dm::panels(w.layout), (std::vector<Panel>{Panel::canvas, Panel::history}));
  EXPECT_TRUE(a.app.state.docking.is_null()) << "the edit layout is not touched";
  a.expect_flags_follow_layout();
}

// The answer must equal the stored JSON as a whole, so a caller can replace its copy without
// asking again. The key is "docking" even when the value comes from mix_docking, so it does not
// tell which window was changed.
TEST(DockCommand, TheResultIsTheWholeWorkspace) {
  App a;
  auto result = dd::command(a.app.core, "window.panel.close", Json{{"panel", "clips"}});
  // The streamed error is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, Json({{"docking", a.app.state.docking}}));
  // The console's command answers under the same key.
  App m(MainWindow::Mix);
  auto mixed = dd::command(m.app.core, "window.workspace.reset", Json());
  ASSERT_TRUE(mixed.has_value()) << mixed.error();
  EXPECT_EQ(*mixed, Json({{"docking", m.app.state.mix_docking}}));
}

// Comparing whole workspaces, not just their panels, also covers the list of remembered places:
// hiding clips a second time must not add a second entry or alter the first.
TEST(SetVisible, ShowingWhatIsShownAndHidingWhatIsHiddenChangeNothing) {
  Workspace w = dd::edit_default();
  const Workspace before = w;
  EXPECT_TRUE(dd::set_visible(w, Panel::clips, true).has_value());
  EXPECT_EQ(w, before);
  ASSERT_TRUE(dd::set_visible(w, Panel::clips, false).has_value());
  const Workspace hidden = w;
  EXPECT_TRUE(dd::set_visible(w, Panel::clips, false).has_value());
  EXPECT_EQ(w, hidden);
  // Hiding remembers the place and showing puts it back there.
  ASSERT_TRUE(dd::set_visible(w, Panel::clips, true).has_value());
  // Only the panels and their order are compared after the round trip, not the sizes.
  EXPECT_EQ(dm::panels(w.layout), dm::panels(before.layout));
}

// With no remembered places, each panel needs a default of its own: tracks in the dock at the
// start, clips in the dock at the end, markers and history in windows with the factory rectangles,
// and midi somewhere in the root tree.
TEST(SetVisible, PanelsWithoutARememberedPlaceGoToTheirOwn) {
  Workspace w;
  // The document view alone is a valid layout, and it leaves no other panel to anchor the new ones
  // to.
  w.layout.root = dm::Node<Panel>(dm::Tabs<Panel>{{Panel::canvas}, 0});
  for (Panel p : {Panel::tracks, Panel::clips, Panel::memory, Panel::history, Panel::midi}) {
    ASSERT_TRUE(dd::set_visible(w, p, true).has_value()) << static_cast<int>(p);
  }
  ASSERT_TRUE(w.layout.root.has_value());
  EXPECT_EQ(dd::dock_panel(*w.layout.root, dm::Side::Start), Panel::tracks);
  EXPECT_EQ(dd::dock_panel(*w.layout.root, dm::Side::End), Panel::clips);
  const auto markers = dm::window_of(w.layout, Panel::memory);
  const auto history = dm::window_of(w.layout, Panel::history);
  ASSERT_TRUE(markers && history);
  EXPECT_EQ(w.layout.floating[*markers].rect, (davud_kit::docking::Rect{160, 120, 480, 280}));
  EXPECT_EQ(w.layout.floating[*history].rect, (davud_kit::docking::Rect{680, 120, 260, 300}));
  EXPECT_FALSE(dm::window_of(w.layout, Panel::midi).has_value());
  // The places chosen by default must also satisfy the layout rules, for example that nothing
  // shares a tab group with the document view.
  EXPECT_TRUE(dd::layouts::validate(w).has_value());
}

TEST(ArrangeWindows, CascadesFromTheTopLeftKeepingSizes) {
  App a;
  // Both flags are set before the command runs, so the marker and history windows stay in the
  // layout and the floated clips window comes third.
  a.app.state.show_marker_list = true;
  a.app.state.show_undo_history = true;
  ASSERT_EQ(a.run("window.panel.float", Json::parse(R"({"panel": "clips", "x": 900, "y": 500, "width": 250,
                                                          "height": 400})")),
            "ok");
  ASSERT_TRUE(dd::arrange(a.app.core).has_value());
  const Workspace w = a.shown();
  ASSERT_EQ(w.layout.floating.size(), 3U);
  std::vector<davud_kit::docking::Rect> rects;
  for (const auto& window : w.layout.floating) rects.push_back(window.rect);
  // Each window lies 28 points further right and down than the one before: 32, 60, 88 across and
  // 80, 108, 136 down. Clips had been put at 900, 500 and loses that place, but keeps its 250 by
  // 400.
  EXPECT_EQ(rects, (std::vector<davud_kit::docking::Rect>{
                       {32, 80, 480, 280}, {60, 108, 260, 300}, {88, 136, 250, 400}}));
}

TEST(TracksToggle, ShowsIconsOpensThemAndHides) {
  App a;
  ASSERT_FALSE(a.app.state.show_tracks_list);
  // The result says whether the list is visible after the key press. The factory column starts as
  // icons, so showing the list must also clear that state.
  EXPECT_TRUE(dd::tracks_key(a.app.core));
  EXPECT_TRUE(a.app.state.show_tracks_list);
  // False both for an open column and for no column at all; the checks next to each call tell the
  // two apart.
  auto column_iconic = [&] {
    Workspace w = a.shown();
    auto column = dm::column_of(w.layout, Panel::tracks);
    return column && (*column)->iconic;
  };
  EXPECT_FALSE(column_iconic()) << "the toggle opens the list out of its icons";
  // Shown and open already: the toggle hides it (the next frame takes it out).
  EXPECT_FALSE(dd::tracks_key(a.app.core));
  EXPECT_FALSE(a.app.state.show_tracks_list);
  // A list shown as icons is opened, not hidden.
  dd::show_tracks(a.app.core, true);
  EXPECT_TRUE(column_iconic());
  EXPECT_TRUE(dd::tracks_key(a.app.core));
  EXPECT_FALSE(column_iconic());
}

// The four rows cover each combination of changed layouts. A drag refers to the workspace it began
// in, so it must end when that workspace is replaced and must survive when only the other area
// changes.
TEST(ReplacedSettings, CancelTheDragOfEachAreaWhoseWorkspaceChanges) {
  namespace ds = davud_kit::docking::surface;
  const auto drag_of = [](bool edit) { return davud_kit::ui::derive(dd::area_id(edit), "drag"); };
  struct Row {
    const char* name;
    bool edit_changes;
    bool console_changes;
  };
  const std::vector<Row> rows{{"nothing", false, false}, {"edit", true, false}, {"console", false, true},
                              {"both", true, true}};
  for (const auto& row : rows) {
    App a;
    // The drags are kept in the memory of the GUI context, so the application needs one before any
    // can be planted.
    a.app.gui_context = std::make_shared<davud_kit::ui::Context>(nullptr);
    auto& memory = a.app.gui_context->memory();
    // One drag goes in for each area, so a row can see one cancelled and the other kept.
    for (const bool edit : {true, false}) memory.insert(drag_of(edit), ds::Drag<Panel>{});
    davud_ui::UiState other = a.app.state;
    Workspace changed = dd::edit_default();
    // Only the lock differs from the factory workspace, so a change outside the layout tree counts
    // as a change too. In the unchanged rows null is compared with the factory layout written out
    // in full, which shows that meanings are compared, not JSON.
    changed.locked = true;
    // The same workspace in another spelling is no change.
    if (!row.edit_changes) other.docking = dd::stored_json(dd::edit_default());
    if (row.edit_changes) other.docking = dd::stored_json(changed);
    if (row.console_changes) other.mix_docking = dd::stored_json(changed);
    dd::cancel_replaced_state(a.app.core, other);
    EXPECT_EQ(memory.get<ds::Drag<Panel>>(drag_of(true)).has_value(), !row.edit_changes) << row.name;
    EXPECT_EQ(memory.get<ds::Drag<Panel>>(drag_of(false)).has_value(), !row.console_changes) << row.name;
  }
}

}  // namespace ui_docking_commands_test
