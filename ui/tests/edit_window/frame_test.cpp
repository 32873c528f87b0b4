/*
 * Checks where the edit window's main area puts its timeline and rows, and how the empty space
 * below the rows answers clicks. The fixture keeps one application alive through a test: a frame
 * draws the area and leaves its geometry in app.edit_layout, which the test then reads. A changed
 * setting or a click therefore shows in the layout only after another frame. Two plain tests check
 * the empty-space and column-title arithmetic without drawing.
 */
#include "davud/ui/edit_window/frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../imgui_null_frame.h"
#include "davud/ui/edit_window/ruler_corner.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/sound_app.h"

namespace edit_frame_test {

namespace ew = davud_ui::edit_window;
using ew::layout::Rect;

// The main area drawn into a fixed rectangle of a window on the windowless backend.
class EditMainArea : public ::testing::Test {
 protected:
  void frame(const std::function<void()>& input = nullptr) {
    frames.frame(input, nullptr, [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 800));
      ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ew::main_area_content(davud_ui::frame::edit_window_host(app), area);
      ImGui::Dummy(ImVec2(1, 1));
      ImGui::End();
    });
  }
  // Spreads the click over two frames, press and then release, so that ImGui sees the button held
  // before it is let go. Callers draw one more frame before they read a layout the click may have
  // changed.
  void click(float x, float y) {
    frame([&] {
      frames.io().AddMousePosEvent(x, y);
      frames.io().AddMouseButtonEvent(0, true);
    });
    frame([&] { frames.io().AddMouseButtonEvent(0, false); });
  }
  std::size_t tracks() const { return app.engine.session().tracks.size(); }

  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  // Starts away from the window's corner, so a layout that forgot the area's own left or top would
  // give other numbers.
  Rect area{20, 40, 1020, 640};
};

TEST_F(EditMainArea, TheTimelineLiesRightOfTheHeadersAndBelowTheRulers) {
  struct Row {
    const char* name;
    std::vector<std::string> rulers;
    std::vector<std::string> columns;  // "edit_view." flags
    // The band is 6 points plus 17 for each ruler, with 120 more for the BPM editor and 16 for the
    // column titles. In the second row that is 160, so the timeline's top is at 40 + 160 = 200.
    float header, band;
    bool bpm_editor = false;
  };
  const std::vector<Row> rows{
      {"no column, one ruler", {"min_secs"}, {}, 150.0F, 6.0F + 17.0F},
      {"with the BPM editor", {"min_secs", "tempo"}, {}, 150.0F, 6.0F + 34.0F + 120.0F, true},
      {"with columns", {"bars_beats", "min_secs"}, {"edit_view.io", "edit_view.comments"}, 0.0F, 6.0F + 34.0F + 16.0F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      auto& edit = app.engine.session_mut().edit;
      edit.rulers = row.rulers;
      // The rows share one session, so flags set by the row before must go first. The tempo
      // editor's flag has another prefix and is erased by name.
      for (auto it = edit.flags.begin(); it != edit.flags.end();) {
        it = it->starts_with("edit_view.") ? edit.flags.erase(it) : std::next(it);
      }
      for (const auto& flag : row.columns) edit.flags.insert(flag);
      edit.flags.erase("view.ruler.tempo_editor");
      if (row.bpm_editor) edit.flags.insert("view.ruler.tempo_editor");
    }
    frame();
    const auto columns = ew::layout::edit_columns(app.engine.session().edit);
    const float header = row.columns.empty() ? row.header : ew::layout::header_width(columns);
    EXPECT_EQ(columns.empty(), row.columns.empty());
    EXPECT_EQ(app.edit_layout.timeline, (Rect{area.left + header, area.top + row.band, area.right - 12.0F,
                                              area.bottom - 14.0F}));
  }
}

TEST_F(EditMainArea, RowsFollowTheTracksAndTheEmptySpaceAnswersClicks) {
  ASSERT_TRUE(app.run("track.new", {{"count", 2}}).has_value());
  ASSERT_TRUE(app.run("edit.select", {{"tracks", {app.engine.session().tracks[0].id.value}}}).has_value());
  frame();
  ASSERT_EQ(app.edit_layout.rows.size(), 2U);
  EXPECT_EQ(app.edit_layout.rows[0].second.top, app.edit_layout.timeline.top);
  ASSERT_TRUE(ew::has_empty_space(app.edit_layout));
  const float empty_y = ew::empty_space_top(app.edit_layout) + 20.0F;

  // A single click clears the selection; a double click adds a track.
  click(600, empty_y);
  frame();
  EXPECT_TRUE(app.engine.session().edit.selected_tracks.empty());
  EXPECT_EQ(tracks(), 2U);
  // Exactly one track more is expected, though three clicks have landed on this spot by the end.
  click(600, empty_y);
  click(600, empty_y);
  frame();
  EXPECT_EQ(tracks(), 3U);
  EXPECT_EQ(app.edit_layout.rows.size(), 3U);
}

TEST(EditFrame, EmptySpaceNeedsMoreThanFourPoints) {
  ew::layout::EditLayout layout;
  layout.timeline = {150, 100, 800, 400};
  EXPECT_EQ(ew::empty_space_top(layout), 100.0F);
  struct Row {
    float last_bottom;
    bool space;
  };
  // With the timeline's bottom at 400, a last row ending at 394 still leaves empty space and one
  // ending at 395 does not.
  for (const Row& r : {Row{200, true}, Row{394, true}, Row{395, false}, Row{500, false}}) {
    layout.rows = {{davud_model::TrackId{1}, Rect{0, 20, 800, r.last_bottom}}};
    EXPECT_EQ(ew::has_empty_space(layout), r.space) << r.last_bottom;
  }
}

TEST(EditFrame, ColumnTitlesAndTheirCommands) {
  const auto& all = ew::layout::header_columns();
  const auto cells = ew::rulers::title_cells({10, 0, 900, 60}, all);
  ASSERT_EQ(cells.size(), all.size());
  // The cells start 150 points right of the rect's left edge at 10 and follow each other without
  // gaps.
  float x = 160.0F;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(cells[i].left, x);
    EXPECT_EQ(cells[i].title, all[i].title);
    x += all[i].width;
  }
  EXPECT_EQ(ew::rulers::column_command(all.front()), "view.edit_instruments");
  EXPECT_TRUE(ew::rulers::title_cells({0, 0, 100, 20}, {}).empty());
}

}  // namespace edit_frame_test
