#include "davud/ui/edit_window/ruler_rows.h"

#include <gtest/gtest.h>

#include "../widgets/widget_harness.h"

namespace edit_window_ruler_rows_test {

using davud_ui::edit_window::layout::Rect;
using namespace davud_ui::edit_window::rulers;

// Whether the draw list holds a one-point vertical line centred at x from y0 down to y1.
bool has_vertical_line(const ImDrawList& list, int from, float x, float y0, float y1) {
  bool top = false;
  bool bottom = false;
  for (int i = from; i < list.VtxBuffer.Size; ++i) {
    const ImVec2 p = list.VtxBuffer[i].pos;
    if (std::abs(p.x - x) > 1.01F) continue;
    // The toolkit draws lines through pixel centres, half a point down and right.
    top = top || std::abs(p.y - y0) <= 1.01F;
    bottom = bottom || std::abs(p.y - y1) <= 1.01F;
  }
  return top && bottom;
}

TEST(RulerRowDrawing, TicksAtTheirComputedPositions) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("r", 48'000);
  session.edit.zoom.samples_per_px = 60.0;  // 0.1 s steps of 80 points on the Time row
  session.edit.zoom.scroll = 24'000;
  const Rect timeline{150, 100, 950, 500};
  const Rect row{0, 40, 962, 57};
  const struct {
    std::string_view id;
    std::vector<float> majors;  // x of the major ticks in view
    std::size_t minors;         // minor ticks in view
  } cases[] = {
      // 0.5 s lies at the left edge; 0.1 s steps every 80 points with quarter ticks.
      {"min_secs", {150, 230, 310, 390, 470, 550, 630, 710, 790, 870, 950}, 30},
      // One bar is 1600 points: no bar line in view, beats 2, 3 and 4 of bar 1 are.
      {"bars_beats", {}, 3},
      {"timecode2", {}, 0},  // no time format: nothing drawn
  };
  for (const auto& c : cases) {
    std::vector<DrawnTick> drawn;
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      drawn = draw_time_row(*list, session, row, timeline, c.id, true);
      for (const auto& t : drawn) {
        if (t.x < timeline.left || t.x > timeline.right) continue;
        EXPECT_TRUE(has_vertical_line(*list, before, t.x, t.major ? row.top + 2.0F : row.bottom - 4.0F, row.bottom))
            << c.id << " tick at " << t.x;
      }
    });
    std::vector<float> majors;
    std::size_t minors = 0;
    for (const auto& t : drawn) {
      if (t.x < timeline.left || t.x > timeline.right) continue;
      if (t.major) {
        majors.push_back(t.x);
      } else {
        ++minors;
      }
    }
    EXPECT_EQ(majors, c.majors) << c.id;
    EXPECT_EQ(minors, c.minors) << c.id;
  }
}

}  // namespace edit_window_ruler_rows_test
