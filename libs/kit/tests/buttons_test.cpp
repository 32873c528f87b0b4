/*
 * Checks an icon button in two ways: as plain functions, where a style turns state flags into a
 * look and strokes and focus rings are worked out from rectangles, and as a widget drawn in
 * headless frames. The widget tests store the response and the colour given to the paint callback
 * in locals captured by reference, so the checks after a frame read what that frame left there.
 */
#include <gtest/gtest.h>

#include "davud/kit/buttons.h"
#include "imgui_harness.h"

namespace buttons_test_detail {

using namespace davud_kit::buttons;
using davud_kit::layout::Rect;

IconButtonStyle looks() {
  IconButtonStyle s;
  s.inactive = {0, {}, {1, 1, 1, 255}, {10, 0, 0, 255}};
  s.hovered = {0, {}, {2, 2, 2, 255}, {20, 0, 0, 255}};
  s.selected = {0, {}, {3, 3, 3, 255}, {30, 0, 0, 255}};
  s.focus_color = {0, 0, 255, 255};
  return s;
}

TEST(IconButtonStyle, LookForEachState) {
  IconButtonStyle s = looks();
  EXPECT_EQ(s.visuals(true, 0, true), s.selected);
  EXPECT_EQ(s.visuals(false, 1, true), s.hovered);  // no pressed look: the hovered one stays
  s.pressed = IconVisuals{0, {}, {9, 9, 9, 255}, {90, 0, 0, 255}};
  EXPECT_EQ(s.visuals(false, 1, true), *s.pressed);
  EXPECT_EQ(s.visuals(false, 0, false), s.inactive);
  EXPECT_EQ(s.visuals(false, 2, false), s.selected);
}

TEST(IconButton, StrokeAndFocusRingLimits) {
  // A width of 10 is cut to 6, half of the 12-point side.
  EXPECT_FLOAT_EQ(*frame_stroke({10, {1, 1, 1, 255}, {}, {}}, Rect{0, 0, 12, 12}), 6);
  EXPECT_FALSE(frame_stroke({NAN, {1, 1, 1, 255}, {}, {}}, Rect{0, 0, 12, 12}));
  EXPECT_FALSE(frame_stroke({0, {1, 1, 1, 255}, {}, {}}, Rect{0, 0, 12, 12}));
  EXPECT_FALSE(focus_ring(Rect{0, 0, 4, 4}, 2, {0, 0, 255, 255}));
  // Taking 2 off each edge turns 5x5 into the square from 2 to 3, and half of that side limits the
  // width to 0.5. The 4x4 rectangle above shrinks to nothing, so it has no ring.
  const auto ring = focus_ring(Rect{0, 0, 5, 5}, 2, {0, 0, 255, 255});
  ASSERT_TRUE(ring);
  EXPECT_LE(ring->width, 0.5F);
  EXPECT_EQ(ring->rect, (Rect{2, 2, 3, 3}));
  EXPECT_FALSE(focus_ring(Rect{0, 0, 20, 20}, 2, {0, 0, 0, 0}));
}

TEST(IconButton, InvalidSizesAllocateAndPaintNothing) {
  kit_test::Headless h;
  const IconButtonStyle style = looks();
  for (std::array<float, 2> size : {std::array<float, 2>{0, 20}, {5000, 20}, {NAN, 20}}) {
    int painted = 0;
    davud_kit::ui::Response r;
    h.frame([&] {
      IconButton b{"Close", size, style, false};
      r = b.show(h.kit(), 99, [&](const auto&, const auto&, auto) { ++painted; });
      const auto* node = h.kit().access().find(99);
      // The node must exist even for a refused size. A failing ASSERT leaves just this lambda, so
      // the checks after the frame still run.
      ASSERT_NE(node, nullptr);
      EXPECT_FALSE(node->enabled);
    });
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(r.rect.width(), 0.0F);
  }
}

TEST(IconButton, ClicksAndPaintsWithTheLookOfItsState) {
  kit_test::Headless h;
  const IconButtonStyle style = looks();
  davud_kit::ui::Color seen;
  davud_kit::ui::Response r;
  auto ui = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    IconButton b{"Close", {20, 20}, style, false};
    r = b.show(h.kit(), 77, [&](const auto&, const auto&, davud_kit::ui::Color c) { seen = c; });
  };
  // Far outside the button, which covers 10 to 30 on both axes; (20, 20) later is its centre.
  h.move(500, 500);
  h.frame(ui);
  EXPECT_EQ(seen, style.inactive.icon_color);
  h.move(20, 20);
  h.frame(ui);
  EXPECT_EQ(seen, style.hovered.icon_color);
  bool clicked = false;
  h.press(ui);
  h.release([&] {
    ui();
    clicked = r.clicked;
  });
  EXPECT_TRUE(clicked);
}

}  // namespace buttons_test_detail
