#include "davud/ui/edit_window/ruler_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The top and bottom of what the draw list holds within a point or two of x.
std::pair<float, float> vertical_extent(const ImDrawList& list, int from, float x) {
  float top = 1e9F;
  float bottom = -1e9F;
  for (int i = from; i < list.VtxBuffer.Size; ++i) {
    const ImVec2 p = list.VtxBuffer[i].pos;
    if (p.x < x - 1.01F || p.x > x + 2.01F) continue;
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return {top, bottom};
}

TEST(RulerRowDrawing, TicksCoverWholePixelsDownToTheRowsBottom) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("r", 48'000);
  session.edit.zoom.samples_per_px = 60.0;
  session.edit.zoom.scroll = 24'000;
  const Rect timeline{150, 100, 950, 500};
  const Rect row{0, 40, 962, 57};
  frames.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int before = list->VtxBuffer.Size;
    const std::vector<DrawnTick> drawn = draw_time_row(*list, session, row, timeline, "bars_beats", false);
    std::size_t minors = 0;
    for (const auto& t : drawn) {
      // Beats 2 to 4 of bar 1, whose line and label lie left of the view: nothing else is drawn near them.
      if (t.major || t.x < timeline.left || t.x > timeline.right) continue;
      ++minors;
      const auto [top, bottom] = vertical_extent(*list, before, t.x);
      EXPECT_FLOAT_EQ(top, row.bottom - 4.0F) << "minor tick at " << t.x << " is 4 pixels tall";
      EXPECT_FLOAT_EQ(bottom, row.bottom) << "minor tick at " << t.x;
    }
    EXPECT_GT(minors, 0U);
  });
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

namespace edit_window_tempo_drawing_test {

using davud_ui::edit_window::layout::Rect;
using namespace davud_ui::edit_window::rulers;
using davud_ui::edit_window::rulers::Point;

// Vertices of a filled circle of that radius about (x, y).
int circle_vertices(const ImDrawList& list, int from, float x, float y, float radius) {
  int n = 0;
  for (int i = from; i < list.VtxBuffer.Size; ++i) {
    const ImVec2 p = list.VtxBuffer[i].pos;
    if (std::abs(std::hypot(p.x - x, p.y - y) - radius) < 0.75F) ++n;
  }
  return n;
}

TEST(TempoGraphDrawing, PointsSitOnTheirTicksAndBpms) {
  widgets_test::Frames frames;
  auto session = davud_model::session::Session::create("t", 48'000);
  session.edit.zoom.samples_per_px = 25.0;  // a quarter note is 960 points at 120 BPM
  session.edit.zoom.scroll = 0;
  session.tempo.tempos = {{0, 120.0}, {480, 100.0}};
  session.tempo.reindex();
  TempoGraph graph;
  graph.session = &session;
  graph.timeline = Rect{150, 200, 1150, 600};
  graph.graph = Rect{150, 60, 1150, 180};
  graph.scale = tempo_scale(session.tempo);
  graph.step = tempo_step(session);
  const float x1 = graph.x_of_tick(480);
  const struct {
    std::optional<Point> hover;
    float second_radius;
  } cases[] = {{std::nullopt, 3.2F}, {Point{x1 + 3, graph.y_of(100)}, 5.0F}};
  for (const auto& c : cases) {
    frames.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int before = list->VtxBuffer.Size;
      draw_tempo_graph(*list, graph, nullptr, c.hover);
      EXPECT_GT(circle_vertices(*list, before, 150.0F, graph.y_of(120), 3.2F), 4);
      EXPECT_GT(circle_vertices(*list, before, x1, graph.y_of(100), c.second_radius), 4);
    });
  }
  EXPECT_FLOAT_EQ(x1, 150.0F + 480.0F);  // 480 ticks of 25 samples at 25 samples per point
}

}  // namespace edit_window_tempo_drawing_test
