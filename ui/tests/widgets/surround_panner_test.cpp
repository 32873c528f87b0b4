/*
 * Drives the surround panner with simulated clicks, drags and a held Alt key, and checks the edits
 * it returns. The panner reports a change without applying it, so the fixture's `ui` writes each
 * edit back to its own values, which the next frame draws from. Sliders under the square are
 * located by label through the harness once a frame has been drawn.
 */
#include "davud/ui/widgets/surround_panner.h"

#include <gtest/gtest.h>

#include <vector>

#include "widget_harness.h"

namespace surround_panner_test_detail {

using namespace davud_ui::widgets;

class Panner : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  const std::vector<PannerSpeaker> speakers{{"L", -1, 1, false}, {"R", 1, 1, false}, {"C", 0, 1, false},
                                            {"Ls", -1, -1, false}, {"Rs", 1, -1, false}, {"Ltf", -1, 1, true}};
  float x = 0, y = 0, divergence = 0, elevation = 0;
  bool elevation_row = true;
  std::vector<PannerEdit> edits;
  // The panner's square is 100 points at (50, 50): field half-width 44.
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(50, 50));
    const PannerEdit e = surround_panner(frames.kit(), 100, speakers, x, y, divergence, elevation_row, elevation);
    // A frame without a change adds an entry too, holding std::monostate; any_edit() skips those.
    edits.push_back(e);
    // The edit must be stored here, or the next frame would draw the old position again.
    if (auto* p = std::get_if<PannerEdit::Position>(&e.edit)) x = p->x, y = p->y;
    if (auto* d = std::get_if<PannerEdit::Divergence>(&e.edit)) divergence = d->value;
    if (auto* v = std::get_if<PannerEdit::Elevation>(&e.edit)) elevation = v->value;
  };
  bool any_edit() const {
    for (const auto& e : edits) {
      if (!std::holds_alternative<std::monostate>(e.edit)) return true;
    }
    return false;
  }
};

TEST_F(Panner, ClicksPlaceThePuckWithinTheField) {
  const struct {
    float px, py, x, y;
  } cases[] = {
      {56, 56, -1, 1},     // top-left corner of the field
      {51, 148, -1, -1},   // in the margin: clamped to the edge
      {100, 100, 0, 0},
      {122, 78, 0.5F, 0.5F},
  };
  // The field's centre is (100, 100) and y points up: (122, 78) gives 22 / 44 = 0.5 on both axes.
  // At x = 51 the result would be -49 / 44, so it is held at -1. Successive points lie far apart,
  // so no two clicks join into a double click.
  for (const auto& c : cases) {
    frames.click(c.px, c.py, ui);
    EXPECT_NEAR(x, c.x, 1e-5F) << c.px << "," << c.py;
    EXPECT_NEAR(y, c.y, 1e-5F) << c.px << "," << c.py;
  }
}

TEST_F(Panner, DoubleClickGoesFrontCentre) {
  // The first click moves the puck off centre, so the final position can come only from the double
  // click.
  frames.click(70, 120, ui);
  frames.press(ui);
  frames.release(ui);
  EXPECT_EQ(x, 0.0F);
  EXPECT_EQ(y, 1.0F);
}

TEST_F(Panner, AltDragSetsDivergenceAltClickNothing) {
  // Alt stays down for the rest of the test. Clearing the edits drops what this frame recorded
  // before the click is judged.
  frames.hold(ImGuiMod_Alt, true, ui);
  edits.clear();
  frames.click(100, 100, ui);
  EXPECT_FALSE(any_edit());
  frames.drag(100, 140, 0, -100, 10, ui);
  EXPECT_NEAR(divergence, 1.0F, 1e-5F);
  EXPECT_EQ(x, 0.0F);
  EXPECT_EQ(y, 0.0F);
}

TEST_F(Panner, RowsSetDivergenceAndElevation) {
  // Rows lie under the square, 11 points high each, after the item spacing.
  frames.frame(ui);
  // The sliders can be found just after a frame has drawn them.
  const auto* div = frames.find("Divergence (0 = point source)", davud_kit::ui::Role::Slider);
  const auto* z = frames.find("Elevation (height speakers)", davud_kit::ui::Role::Slider);
  ASSERT_NE(div, nullptr);
  ASSERT_NE(z, nullptr);
  // The toolkit keeps the pointer on whole points.
  const float track_left = div->rect.left + 16;
  // The track runs from 16 points inside the row's left edge to 2 inside its right edge, and a
  // value is the distance along it over this width.
  const float track_width = div->rect.right - 2 - track_left;
  frames.click(track_left + 20, div->rect.center_y(), ui);
  EXPECT_NEAR(divergence, 20 / track_width, 1e-5F);
  // The divergence track's left edge serves here too, because both rows share the same horizontal
  // extent.
  frames.click(track_left + 61, z->rect.center_y(), ui);
  EXPECT_NEAR(elevation, 61 / track_width, 1e-5F);
  // One point from the right edge lies beyond the track's end, so the value is held at 1.
  frames.click(z->rect.right - 1, z->rect.center_y(), ui);
  EXPECT_EQ(elevation, 1.0F);
  // A second press at the same place makes a double click, which resets the row to 0.
  frames.press(ui);
  frames.release(ui);
  EXPECT_EQ(elevation, 0.0F);
}

TEST_F(Panner, WithoutHeightSpeakersOnlyTheDivergenceRow) {
  elevation_row = false;
  frames.frame(ui);
  EXPECT_NE(frames.find("Divergence (0 = point source)", davud_kit::ui::Role::Slider), nullptr);
  EXPECT_EQ(frames.find("Elevation (height speakers)", davud_kit::ui::Role::Slider), nullptr);
  // Drops the first frame's entry, so the check covers a frame drawn without new input.
  edits.clear();
  frames.frame(ui);
  EXPECT_FALSE(any_edit());
}

}  // namespace surround_panner_test_detail
