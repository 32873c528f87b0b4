// The Undo History panel: its summary, the names its rows give, and a click
// on a row or a key travelling the right number of steps in a real engine.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/i18n/step_names.h"
#include "davud/ui/panels/history.h"
#include "panel_frames.h"

namespace history_test {

namespace hi = davud_ui::panels::history;

TEST(UndoHistoryTexts, SummaryCountsDoneAndUndoneSteps) {
  struct Case {
    std::size_t undo;
    std::size_t redo;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, 0, "0 steps"},
                                         {1, 0, "1 step"},
                                         {2, 0, "2 steps"},
                                         {1, 2, "1 step · 2 undone"},
                                         {0, 1, "0 steps · 1 undone"}}) {
    EXPECT_EQ(hi::summary(c.undo, c.redo), c.text) << c.undo << "/" << c.redo;
  }
}

TEST(UndoHistoryTexts, RowNamesTellPastCurrentAndFuture) {
  EXPECT_EQ(hi::row_name(0, 0, ""), "Project as opened: where the project is");
  EXPECT_EQ(hi::row_name(0, 2, ""), "Go back to Project as opened");
  EXPECT_EQ(hi::row_name(2, 2, "Mute"), "Mute: where the project is");
  EXPECT_EQ(hi::row_name(3, 2, "Solo"), "Redo up to Solo");
}

// A step whose label names its command only within its submenu is shown by
// the name the program gives that command where it stands alone; every
// other label as it is.
TEST(UndoHistoryTexts, StepsAreNamedAsTheCommandIsKnownAlone) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Audio...", "Import Audio"}, {"MIDI...", "Import MIDI"}, {"Video...", "Import Video"},
      {"New...", "New Tracks"},     {"Create...", "Fades"},     {"Duplicate...", "Duplicate..."},
      {"Split", "Split"},           {"", ""},
  };
  for (const auto& [label, shown] : cases) EXPECT_EQ(davud_ui::i18n::step_name(label), shown) << label;
  EXPECT_EQ(hi::row_name(1, 1, "MIDI..."), "Import MIDI: where the project is");
  EXPECT_EQ(hi::row_name(2, 1, "New..."), "Redo up to New Tracks");
}

class UndoHistoryPanel : public panel_frames::PanelFrames {
 protected:
  UndoHistoryPanel() : PanelFrames([](davud_ui::SoundApp& app) { hi::undo_history(app.core); }) {}

  // Three new tracks, two of them undone: rows 0 to 3, row 1 current.
  void three_edits_two_undone() {
    for (const char* name : {"A", "B", "C"}) ok("track.new", {{"name", name}, {"kind", "audio"}});
    ok("edit.undo");
    ok("edit.undo");
    frames(2);
  }
  ImVec2 row_centre(int i) {
    ImGuiWindow* rows = child("undo_history_rows");
    EXPECT_NE(rows, nullptr);
    return rows == nullptr ? ImVec2() : ImVec2(rows->Pos.x + 100, rows->Pos.y - rows->Scroll.y + 26.0F * i + 13.0F);
  }
  std::size_t redo_steps() const { return app_.engine.redo_history().size(); }
};

TEST_F(UndoHistoryPanel, ClickingARowTravelsToItsStep) {
  three_edits_two_undone();
  ASSERT_EQ(steps(), 1U);
  ASSERT_EQ(redo_steps(), 2U);
  struct Case {
    int row;
    std::size_t undo_after;
  };
  // Row 3 redoes twice, row 0 undoes all three, the current row does nothing.
  for (const Case& c : std::vector<Case>{{3, 3}, {3, 3}, {0, 0}, {2, 2}, {1, 1}}) {
    click(row_centre(c.row));
    EXPECT_EQ(steps(), c.undo_after) << "row " << c.row;
    EXPECT_EQ(steps() + redo_steps(), 3U);
  }
  EXPECT_EQ(app_.engine.session().tracks.size(), 1U);
}

TEST_F(UndoHistoryPanel, KeysUndoAndRedoOneStepAndAreDisabledWithNothingToDo) {
  frames(2);
  ImGuiWindow* panel = ImGui::FindWindowByName("panel");
  ASSERT_NE(panel, nullptr);
  // The keys' line: undo at the left, redo to its right, 40 points tall from y = 14.
  const ImVec2 undo_key(panel->Pos.x + 60, panel->Pos.y + 8 + 6 + 20);
  const ImVec2 redo_key(panel->Pos.x + 300, panel->Pos.y + 8 + 6 + 20);
  click(undo_key);
  click(redo_key);
  EXPECT_EQ(steps(), 0U);
  EXPECT_EQ(redo_steps(), 0U);
  three_edits_two_undone();
  click(redo_key);
  EXPECT_EQ(steps(), 2U);
  click(undo_key);
  click(undo_key);
  EXPECT_EQ(steps(), 0U);
  EXPECT_EQ(redo_steps(), 3U);
}

TEST_F(UndoHistoryPanel, AnUndoFromElsewhereCentresTheNewCurrentRow) {
  for (int i = 0; i < 60; ++i) ok("markers.add");
  frames(3);
  ImGuiWindow* rows = child("undo_history_rows");
  ASSERT_NE(rows, nullptr);
  // The newest step is at the bottom of a long list: the list was scrolled to it.
  EXPECT_GT(rows->Scroll.y, 0.0F);
  const float at_end = rows->Scroll.y;
  for (int i = 0; i < 50; ++i) ok("edit.undo");
  frames(3);
  EXPECT_LT(rows->Scroll.y, at_end);
  // Row 10 is current now; its centre sits in the middle of the area.
  const float centre = rows->Pos.y - rows->Scroll.y + 26.0F * 10 + 13.0F;
  EXPECT_NEAR(centre, rows->Pos.y + rows->Size.y / 2.0F, 14.0F);
}

}  // namespace history_test
