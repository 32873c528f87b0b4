/*
 * Checks knob geometry, the arcs knobs paint and the pan knob's drag behaviour. The geometry and
 * the drag law are called directly with worked values; painted arcs are found by searching the
 * vertices a harness frame adds to the ImGui draw list. Gestures go through a fixture whose `ui`
 * redraws one knob on the same `pan` value each frame, so an edit made in one frame is the input
 * of the next.
 */
#include "davud/ui/widgets/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "widget_harness.h"

namespace knobs_test_detail {

using namespace davud_ui::widgets;
constexpr float pi = std::numbers::pi_v<float>;

TEST(KnobArcs, TravelArcPoints) {
  // Screen y grows downward, so angles turn clockwise: 3 pi / 4 points down-left and 3 pi / 2
  // straight up. Forty segments need 41 points, which puts index 20 at the middle of the travel.
  const auto points = arc_points({50, 50}, 10, 3 * pi / 4, 9 * pi / 4, 40);
  ASSERT_EQ(points.size(), 41U);
  const struct {
    std::size_t i;
    float x, y;
  } cases[] = {
      {0, 50 - 10 / std::sqrt(2.0F), 50 + 10 / std::sqrt(2.0F)},   // down-left
      {20, 50, 40},                                                 // straight up
      {40, 50 + 10 / std::sqrt(2.0F), 50 + 10 / std::sqrt(2.0F)},  // down-right
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(points[c.i].first, c.x, 1e-4F) << c.i;
    EXPECT_NEAR(points[c.i].second, c.y, 1e-4F) << c.i;
  }
  EXPECT_FLOAT_EQ(knob_angle(0.5F), 3 * pi / 2);
}

TEST(KnobArcs, ConicDiscMesh) {
  const Mesh mesh = conic_disc_mesh({0, 0}, 10, 96, 2.0F, [](float a) {
    return Rgba{static_cast<std::uint8_t>(a < pi ? 200 : 100), 10, 0, 255};
  });
  // One centre plus an inner and an outer vertex for each of 96 directions: 1 + 2 x 96 = 193. Each
  // direction has three triangles, 288 in all.
  ASSERT_EQ(mesh.vertices.size(), 193U);
  EXPECT_EQ(mesh.indices.size(), 288U * 3);
  // Centre: the truncated mean of the directions' colours.
  EXPECT_EQ(mesh.vertices[0].colour, (Rgba{150, 10, 0, 255}));
  // The outer ring lies half a pixel outside and is clear; the inner ring
  // half a pixel inside.
  EXPECT_NEAR(mesh.vertices[1].x, 9.75F, 1e-5F);
  // At a scale of 2 a pixel is 0.5 points, so half a pixel moves the rings to 10 - 0.25 and 10 +
  // 0.25.
  EXPECT_NEAR(mesh.vertices[2].x, 10.25F, 1e-5F);
  EXPECT_EQ(mesh.vertices[2].colour, (Rgba{0, 0, 0, 0}));
  // The last direction closes onto the first.
  const std::size_t last = mesh.indices.size() - 9;
  // The last nine indices are the last direction's three triangles; the first of them must wrap to
  // vertex 1, or the disc would have a gap.
  EXPECT_EQ(mesh.indices[last + 2], 1U);
}

TEST(KnobArcs, ValueArcOnlyAwayFromItsOrigin) {
  widgets_test::Frames frames;
  const Rgba arc{255, 0, 255, 255};
  auto arc_drawn = [&](float angle, std::optional<float> origin, bool flat) {
    bool found = false;
    frames.frame([&] {
      ImDrawList& l = *ImGui::GetWindowDrawList();
      const int first = l.VtxBuffer.Size;
      if (flat) {
        knob_flat(l, {100, 100}, 20, angle, origin, arc);
      } else {
        knob_3d(l, {100, 100}, 20, angle, origin, arc);
      }
      // Looks through vertices added since `first`, as the window's list may already hold others.
      for (int i = first; i < l.VtxBuffer.Size; ++i) found = found || l.VtxBuffer[i].col == packed(arc);
    });
    return found;
  };
  for (bool flat : {false, true}) {
    // An angle 0.005 from the origin draws no arc, 0.5 does. Without an origin the arc starts from
    // the beginning of the travel, 3 pi / 4.
    EXPECT_FALSE(arc_drawn(3 * pi / 2 + 0.005F, 3 * pi / 2, flat));
    EXPECT_TRUE(arc_drawn(3 * pi / 2 + 0.5F, 3 * pi / 2, flat));
    EXPECT_FALSE(arc_drawn(3 * pi / 4, std::nullopt, flat));
    EXPECT_TRUE(arc_drawn(pi, std::nullopt, flat));
  }
}

TEST(PanKnob, DragLaw) {
  const struct {
    float pan, dx, dy, want;
  } cases[] = {
      {0.0F, 50, 0, 0.5F}, {0.0F, 50, -50, 1.0F}, {0.8F, 50, 0, 1.0F}, {0.0F, -30, 20, -0.5F}, {-0.9F, -50, 0, -1.0F},
  };
  // Right and up both add, 100 points per unit: from 0, (50 + 50) / 100 = 1.0 and (-30 - 20) / 100
  // = -0.5. Results are held within -1..1, so 0.8 + 0.5 gives 1.0.
  for (const auto& c : cases) EXPECT_NEAR(pan_drag(c.pan, c.dx, c.dy), c.want, 1e-6F) << c.dx << "," << c.dy;
}

class PanKnobGestures : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  float pan = 0.0F;
  // The knob fills 100..140 both ways, so the gestures at (120, 120) start on its centre.
  std::function<void()> ui = [this] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    pan_knob(frames.kit(), 40, pan, "Pan");
  };
};

TEST_F(PanKnobGestures, Drags) {
  const struct {
    float start, dx, dy, want;
  } cases[] = {{0.0F, 50, 0, 0.5F}, {0.0F, 50, -50, 1.0F}, {0.8F, 50, 0, 1.0F}};
  for (const auto& c : cases) {
    pan = c.start;
    frames.drag(120, 120, c.dx, c.dy, 5, ui);
    EXPECT_NEAR(pan, c.want, 1e-5F) << c.dx << "," << c.dy;
  }
}

TEST_F(PanKnobGestures, DoubleClickCentres) {
  pan = -0.6F;
  frames.click(120, 120, ui);
  EXPECT_EQ(pan, -0.6F);
  // The first click must leave the value alone; this second press at the same place completes the
  // double click that sets 0.
  frames.press(ui);
  frames.release(ui);
  EXPECT_EQ(pan, 0.0F);
  const auto* node = frames.find("Pan", davud_kit::ui::Role::Slider);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->rect, (Rect{100, 100, 140, 140}));
}

}  // namespace knobs_test_detail
