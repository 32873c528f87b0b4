/*
 * Draws the docked main area in windowless Dear ImGui frames and checks what it leaves behind in
 * the app state. A test sets flags or a stored layout on app.state, runs frame(), then reads the
 * result through stored(), app.status and the list of drawn panels. The order matters: a changed
 * flag reaches the layout during the next frame, so a check made before it would see the old
 * workspace. The last test needs none of that state and measures minimum_body in a window of its
 * own.
 */
#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/docking/main_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../imgui_null_frame.h"
#include "davud/ui/docking/commands.h"
#include "davud/ui/docking/layouts.h"
#include "davud/ui/sound_app.h"

namespace ui_docking_main_area_test {

namespace dm = davud_kit::docking::model;
namespace dd = davud_ui::docking;
using dd::Panel;
using dd::Workspace;
using davud_ui::SoundApp;
using davud_ui::state::MainWindow;
using Json = nlohmann::ordered_json;

// The program's main window on the windowless backend, with the panel views
// replaced by ones that only note which panels were drawn.
class MainArea : public ::testing::Test {
 protected:
  // Clears drawn first, so the list holds the panels of the latest frame alone. The text in failed
  // is left as it was, and a test that reuses it has to clear it.
  void frame(bool console = false) {
    drawn.clear();
    frames.frame(nullptr, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1600, 1000));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      // Caught between Begin and End because Dear ImGui needs an End for every Begin. An exception
      // let through here would skip it and leave the window open.
      try {
        dd::show(app.core, console, views);
      } catch (const std::exception& failure) {
        failed = failure.what();
      }
      ImGui::End();
    });
  }
  // Reads the edit layout from app.state when edit is true and the console's otherwise. A failed
  // read fails the test but yields an empty Workspace, so the caller can go on without touching a
  // missing value.
  Workspace stored(bool edit = true) {
    auto read = dd::workspace_of(app.state, edit);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(Workspace{});
  }

  davud_ui::testing::NullFrames frames;
  // Declared after frames, so it is built later and destroyed earlier than the backend.
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  std::vector<Panel> drawn;
  std::string failed;
  dd::PanelViews views = [this](Panel panel, bool) { drawn.push_back(panel); };
};

TEST_F(MainArea, BrokenStoredLayoutsAreReplacedByTheFactoryOnes) {
  struct Row {
    const char* name;
    MainWindow window;
    Json stored;
    const char* status;
  };
  Workspace no_canvas;
  // A well-formed tab group without the canvas: it reads as a layout and is refused for its
  // content, unlike the last row, which fails while being read.
  no_canvas.layout.root = dm::Node<Panel>(dm::Tabs<Panel>{{Panel::history}, 0});
  Workspace console_clips = dd::mix_default();
  console_clips.layout.floating.push_back(dm::single_floating<Panel>({Panel::clips}, {40, 40, 300, 300}));
  const std::vector<Row> rows{
      {"no document view", MainWindow::Edit, dd::stored_json(no_canvas),
       "Panel layout could not be restored: The panel layout must contain its document view and bounded hidden "
       "panels"},
      {"clips in the console", MainWindow::Mix, dd::stored_json(console_clips),
       "Panel layout could not be restored: Clips and MIDI panels belong to the Timeline"},
      {"unreadable", MainWindow::Edit, Json{{"layout", 5}},
       "Panel layout could not be restored: invalid type: integer `5`, expected struct Layout"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool edit = row.window == MainWindow::Edit;
    // A fresh state for each row leaves the other window's layout null, which the check at the end
    // of the loop relies on.
    app.state = davud_ui::UiState::make_default();
    app.state.window = row.window;
    app.state.show_marker_list = true;
    (edit ? app.state.docking : app.state.mix_docking) = row.stored;
    app.status.clear();
    frame(!edit);
    EXPECT_EQ(app.status, row.status);
    // The factory layout is run through sync with the same core before comparing, because the
    // marker list flag is on and the stored result has to agree with the flags too.
    Workspace expected = dd::factory(edit);
    ASSERT_TRUE(dd::sync(expected, app.core, edit).has_value());
    EXPECT_EQ(stored(edit), expected);
    // The other layout and the flags are kept.
    EXPECT_TRUE((edit ? app.state.mix_docking : app.state.docking).is_null());
    EXPECT_TRUE(app.state.show_marker_list);
  }
}

// The marker list flag governs Panel::memory. Switching it off moves the panel from the layout to
// the hidden list, and switching it on again must restore the user's rectangle instead of a
// default one.
TEST_F(MainArea, FlagsHideAndBringBackPanelsWhereTheyWere) {
  app.state.show_marker_list = true;
  frame();
  const auto window = dm::window_of(stored().layout, Panel::memory);
  ASSERT_TRUE(window.has_value());
  // Moved by the user, then switched off: hidden with its place remembered.
  ASSERT_TRUE(
      dd::command(app.core, "ui.dock",
                  Json::parse(R"({"operation": "moveFloating", "panel": "memory", "rect": [500, 300, 400, 250]})"))
          .has_value());
  app.state.show_marker_list = false;
  frame();
  EXPECT_FALSE(dm::contains(stored().layout, Panel::memory));
  const auto hidden = stored().hidden;
  EXPECT_TRUE(std::any_of(hidden.begin(), hidden.end(), [](const auto& entry) { return entry.first == Panel::memory; }));
  app.state.show_marker_list = true;
  frame();
  const Workspace back = stored();
  const auto again = dm::window_of(back.layout, Panel::memory);
  ASSERT_TRUE(again.has_value());
  // window_of gives an index into layout.floating, so the panel has to have come back as a
  // floating window with the numbers sent by the command.
  EXPECT_EQ(back.layout.floating[*again].rect, (davud_kit::docking::Rect{500, 300, 400, 250}));
}

TEST_F(MainArea, QuietFramesLeaveTheLayoutAlone) {
  frame();
  // Taken after one frame because the stored layout starts out null and the first frame fills it
  // in.
  const Json first = app.state.docking;
  frame();
  frame();
  EXPECT_EQ(app.state.docking, first);
  EXPECT_TRUE(app.status.empty()) << app.status;
  // Every panel of the layout was drawn once a frame.
  EXPECT_EQ(drawn, (std::vector<Panel>{Panel::canvas, Panel::clips}));
}

// The area keeps what it read of the stored layout between frames; a stored
// value changed in between, by a command or by a plain assignment, is read
// afresh, also when it goes back to one read before.
TEST_F(MainArea, AStoredLayoutChangedBetweenFramesIsTheOneShown) {
  // Gives the width of the column that holds the clips, or -1 when the panel is not in the layout,
  // which matches none of the expected widths.
  const auto clip_width = [&] {
    const Workspace now = stored();
    const auto place = dm::place(now.layout, Panel::clips);
    const auto* column = place ? dm::column(now.layout, *place) : nullptr;
    return column != nullptr ? column->width : -1.0F;
  };
  frame();
  const Json factory = app.state.docking;
  EXPECT_EQ(clip_width(), 230.0F);
  Workspace wider = stored();
  ASSERT_TRUE(dm::apply(wider.layout, dm::Action<Panel>{dm::Action<Panel>::ResizeColumn{Panel::clips, 300.0F}}).has_value());
  // The plain assignment route: no command runs, so the area has to notice the new value by
  // itself.
  app.state.docking = dd::stored_json(wider);
  frame();
  EXPECT_EQ(clip_width(), 300.0F);
  ASSERT_TRUE(dd::command(app.core, "ui.dock", Json::parse(R"({"operation": "close", "panel": "clips"})")).has_value());
  frame();
  EXPECT_FALSE(dm::contains(stored().layout, Panel::clips));
  // Closing by command also turns the panel's flag off, so layout and flag agree.
  EXPECT_FALSE(app.state.show_clip_list);
  app.state.docking = factory;
  // The flag has to return together with the layout. Left false, it would have the next frame hide
  // the clips again.
  app.state.show_clip_list = true;
  frame();
  EXPECT_EQ(app.state.docking, factory);
  EXPECT_EQ(clip_width(), 230.0F);
  // A value the area cannot read is refused each time it is stored.
  for (int round = 0; round < 2; ++round) {
    // Cleared in both rounds, so the second message can't be a leftover of the first. The same bad
    // value is stored twice, and the factory layout replaces it each time.
    app.status.clear();
    app.state.docking = Json{{"layout", 5}};
    frame();
    EXPECT_EQ(app.status, "Panel layout could not be restored: invalid type: integer `5`, expected struct Layout");
    EXPECT_EQ(app.state.docking, factory);
  }
}

TEST_F(MainArea, TheNoteGridLeavesItsRectangleOnlyInFramesThatDrawIt) {
  // The view callback draws nothing, so a rectangle found here was put into the context's memory
  // by the area itself.
  const auto rect = [&] { return app.gui_context->memory().get<davud_kit::layout::Rect>(dd::midi_body_id()); };
  app.state.show_midi_editor = true;
  frame();
  ASSERT_TRUE(rect().has_value());
  EXPECT_GT(rect()->width(), 0.0F);
  app.state.show_midi_editor = false;
  // The entry must be gone, not merely old, after a frame without the note grid.
  frame();
  EXPECT_FALSE(rect().has_value());
}

TEST_F(MainArea, APanelFailingMidFramePutsTheUsersLayoutBack) {
  // The user's own layout: the track list open and a wider edge than the factory's.
  Workspace mine = dd::edit_default();
  mine.layout.root->as<dm::Split<Panel>>()->size = davud_kit::layout::geometry::SplitSize::fixed_first(240.0F);
  app.state.show_tracks_list = true;
  app.state.docking = dd::stored_json(mine);
  frame();
  const Json settled = app.state.docking;
  // Guards the test itself: if the settled layout equalled the factory one, a reset to the factory
  // layout would pass the checks below unnoticed.
  ASSERT_NE(settled, dd::stored_json(dd::edit_default()));

  views = [](Panel panel, bool) {
    if (panel == Panel::clips) throw std::runtime_error("clip list failed");
  };
  // The canvas draws normally and the clips throw. The exception has to leave show() and reach
  // frame(), with the stored layout as it was before.
  frame();
  EXPECT_EQ(failed, "clip list failed");
  EXPECT_EQ(app.state.docking, settled);
  // The toolkit's windows were closed behind it: the next frame draws as before.
  views = [this](Panel panel, bool) { drawn.push_back(panel); };
  failed.clear();
  frame();
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(app.state.docking, settled);
  // The track list shows as icons: no body of its own.
  EXPECT_EQ(drawn, (std::vector<Panel>{Panel::canvas, Panel::clips}));
}

TEST_F(MainArea, TheConsoleShowsItsOwnLayout) {
  app.state.window = MainWindow::Mix;
  app.state.show_tracks_list = true;
  frame(true);
  EXPECT_EQ(drawn, (std::vector<Panel>{Panel::canvas}));
  // Drawing the console must not fill in the edit window's layout.
  EXPECT_TRUE(app.state.docking.is_null());
  EXPECT_EQ(dm::panels(stored(false).layout), (std::vector<Panel>{Panel::tracks, Panel::canvas}));
}

// The minimum is 420 by 260. A window of exactly that size draws the body directly, while one
// point less in either direction puts it into a scrolling inner window.
TEST(MinimumBody, ScrollsOnlyWhenTheSpaceIsTooSmall) {
  davud_ui::testing::NullFrames frames;
  struct Row {
    float width;
    float height;
    bool scrolled;
  };
  const std::vector<Row> rows{{419, 300, true}, {420, 260, false}, {800, 259, true}, {1000, 900, false}};
  for (const auto& row : rows) {
    bool direct = false;
    ImVec2 content{0, 0};
    frames.frame(nullptr, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(row.width, row.height));
      // Without padding the space inside equals the window size, so the limits are hit to the
      // point. The value is popped right after Begin and doesn't reach inner windows.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("area", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      ImGuiWindow* outer = ImGui::GetCurrentWindow();
      dd::minimum_body(420, 260, [&] {
        ImGuiWindow* inner = ImGui::GetCurrentWindow();
        // Same window means that no inner one was opened around the body.
        direct = inner == outer;
        content = inner->ContentSizeExplicit;
      });
      ImGui::End();
    });
    EXPECT_EQ(direct, !row.scrolled) << row.width << "x" << row.height;
    if (row.scrolled) {
      // Only the short side grows: 419x300 gives a content size of 420x300, and 800x259 gives
      // 800x260.
      EXPECT_EQ(content.x, std::max(row.width, 420.0F)) << row.width;
      EXPECT_EQ(content.y, std::max(row.height, 260.0F)) << row.height;
    }
  }
}

}  // namespace ui_docking_main_area_test
