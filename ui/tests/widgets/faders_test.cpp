/*
 * Checks the mixer fader and the level meter, first as plain arithmetic and then as widgets driven
 * by simulated input. The fader part follows a level in dB through the mixer law to a position
 * from 0 to 1 and on to a y inside the travel, and a drag back the other way. The gesture tests
 * feed the fader's answer into the level it is given on the next frame, as a caller would. The
 * meter part goes from dB to a scale position, then to a colour and a mesh cut at the peak. The
 * light theme flag is global, so the test that changes it puts it back to dark.
 */
#include "davud/ui/widgets/faders.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "davud/model/mixer_fader.h"
#include "davud/ui/look/theme.h"
#include "widget_harness.h"

namespace faders_test_detail {

using namespace davud_ui::widgets;
using davud_model::mixer::fader_db_to_pos;
using davud_model::mixer::fader_pos_to_db;
// NaN compares false with everything, so an ordinary clamp lets it through; the tables use it to
// check that the code catches it.
constexpr float fader_nan = std::numeric_limits<float>::quiet_NaN();

// Half the cap's width is held to 10..13.5; of these widths only 40 falls between, at 11.2. The
// column stands one point in from the left edge plus that half, so 40 gives 100 + 11.2 + 1 =
// 112.2. The travel leaves out 26 points at each end: 300 high gives 26..274.
TEST(FaderGeometry, CapWidthAndColumn) {
  const struct {
    float width;
    float cap_half;
  } cases[] = {{30.0F, 10.0F}, {60.0F, 13.5F}, {20.0F, 10.0F}, {40.0F, 11.2F}, {100.0F, 13.5F}};
  for (const auto& c : cases) {
    const Rect rect{100, 0, 100 + c.width, 300};
    const FaderGeometry g = fader_geometry(rect);
    EXPECT_FLOAT_EQ(g.cap_half, c.cap_half) << c.width;
    EXPECT_FLOAT_EQ(g.cx, 100 + c.cap_half + 1) << c.width;
    EXPECT_FLOAT_EQ(g.top, 26);
    EXPECT_FLOAT_EQ(g.bottom, 274);
    EXPECT_FLOAT_EQ(g.length, 248);
    EXPECT_EQ(fader_slot(rect), (Rect{g.cx - 2, 26, g.cx + 2, 274}));
  }
}

// The centre is the bottom of the travel less position times length: 0 dB sits at 0.75, so 226 -
// 0.75 * 200 = 76. Levels above 12 dB stop at the top, and NaN is drawn like -144 dB at the
// bottom.
TEST(FaderGeometry, CapFollowsTheMixerLaw) {
  const Rect rect{0, 0, 30, 252};  // travel 26..226, 200 points
  const struct {
    float db;
    float y;
  } cases[] = {{12.0F, 26.0F}, {40.0F, 26.0F}, {0.0F, 76.0F}, {-144.0F, 226.0F}, {fader_nan, 226.0F}, {-24.0F, 176.0F}};
  for (const auto& c : cases) {
    const Rect cap = fader_cap(rect, c.db);
    EXPECT_FLOAT_EQ((cap.top + cap.bottom) / 2, c.y) << c.db;
    // Half of 48 fits in the 26 points kept free at each end: with the centre at 26 the cap starts
    // at y 2, still inside the strip.
    EXPECT_FLOAT_EQ(cap.height(), 48.0F);
    EXPECT_FLOAT_EQ(cap.left, 1.0F);
    EXPECT_FLOAT_EQ(cap.right, 21.0F);
  }
}

// The ticks are positions held apart from the law, so a change to the law has to change them too;
// this test ties the two together.
TEST(FaderGeometry, NarrowTicksSitWhereTheLabelledMarksDo) {
  const float marks[] = {12, 6, 0, -5, -10, -15, -20, -30, -40, -60};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(narrow_fader_ticks[i], fader_db_to_pos(marks[i]), 1e-6F) << i;
}

// Screen y grows downwards, so a negative dy raises the level. The drag turns the start level into
// a position, moves it by dy / length and turns it back into dB.
TEST(FaderDrag, MovementToLevel) {
  const struct {
    float from_db;
    float dy;
    bool fine;
    float want_pos;
  } cases[] = {
      {-144.0F, -100.0F, false, 0.5F},     // 100 up on 200 points: half the travel
      {-144.0F, -100.0F, true, 0.05F},     // fine: a tenth of that
      {0.0F, 0.0F, false, 0.75F},          // a still pointer keeps the level
      {0.0F, -1000.0F, false, 1.0F},       // clamped at the top
      {0.0F, 1000.0F, false, 0.0F},        // and the bottom
      {fader_nan, -50.0F, false, 0.25F},         // not finite counts as -144 dB
  };
  for (const auto& c : cases) {
    // Compared as positions, because equal movements are not equal steps in dB.
    EXPECT_NEAR(fader_db_to_pos(fader_drag(c.from_db, c.dy, 200.0F, c.fine)), c.want_pos, 1e-5F) << c.from_db;
  }
  // The ends must come back exactly, not merely near, so a fader pushed right down reads -144 dB.
  EXPECT_EQ(fader_drag(0.0F, 1000.0F, 200.0F, false), -144.0F);
  EXPECT_EQ(fader_drag(0.0F, -1000.0F, 200.0F, false), 12.0F);
}

// Holds one fader and the level its caller would keep. The rectangle is 40 wide, so the cap spans
// x 101 to 123.4 and the pointer at x 120 is over it.
class FaderGestures : public ::testing::Test {
 protected:
  widgets_test::Frames frames;
  const Rect rect{100, 100, 140, 352};  // travel 126..326
  float level = -144.0F;
  std::vector<std::optional<float>> results;
  // An empty answer means no change this frame and leaves the level alone; any other is stored
  // before the next frame, so later frames draw and drag from the new value.
  std::function<void()> ui = [this] {
    const auto r = fader(frames.kit(), rect, level, 77, "Volume");
    results.push_back(r);
    if (r) level = *r;
  };
  // Worked out from the current level, so a drag begins on the cap itself: at -144 dB that is y
  // 326.
  float cap_y() const { return fader_geometry(rect).y_of(level); }
  bool any_result() const {
    for (const auto& r : results) {
      if (r) return true;
    }
    return false;
  }
};

TEST_F(FaderGestures, DragUpHalfTheTravel) {
  frames.drag(120, cap_y(), 0, -100, 10, ui);
  EXPECT_NEAR(fader_db_to_pos(level), 0.5F, 0.02F);
}

TEST_F(FaderGestures, CtrlDragIsFine) {
  // Ctrl is held from before the press until after the release, so the whole drag is fine: 100 of
  // 200 points, then a tenth, is 0.05.
  frames.hold(ImGuiMod_Ctrl, true, ui);
  frames.drag(120, cap_y(), 0, -100, 10, ui);
  frames.hold(ImGuiMod_Ctrl, false, ui);
  EXPECT_NEAR(fader_db_to_pos(level), 0.05F, 0.005F);
}

TEST_F(FaderGestures, SingleClickChangesNothingDoubleClickGivesZero) {
  level = -20.0F;
  frames.click(120, 200, ui);
  EXPECT_FALSE(any_result());
  EXPECT_EQ(level, -20.0F);
  // Follows the click above at the same place, so the two make a double click. The level was still
  // -20 after the first.
  frames.press(ui);
  frames.release(ui);
  EXPECT_EQ(level, 0.0F);
}

TEST_F(FaderGestures, DoubleClickAtZeroStillAnswers) {
  level = 0.0F;
  frames.click(120, 200, ui);
  // Drops the answers of the first click. The fader must report the double click even though 0 dB
  // replaces 0 dB: an answer tells of the gesture, not of a different value.
  results.clear();
  frames.press(ui);
  frames.release(ui);
  EXPECT_TRUE(any_result());
}

TEST_F(FaderGestures, AltClickGivesZero) {
  level = -30.0F;
  frames.hold(ImGuiMod_Alt, true, ui);
  frames.click(120, 200, ui);
  EXPECT_EQ(level, 0.0F);
}

TEST_F(FaderGestures, AnnouncesASlider) {
  frames.frame(ui);
  const auto* node = frames.find("Volume", davud_kit::ui::Role::Slider);
  ASSERT_NE(node, nullptr);
  // The node covers the whole strip, not just the cap.
  EXPECT_EQ(node->rect, rect);
}

// The scale is straight between its points: 0.05 at -60 dB, 0.1 at -40, 0.3 at -20, then 0.035 for
// each dB up to 1 at 0 dB. So -12 gives 0.3 + 8 * 0.035 = 0.58. At -80 and below, and for NaN,
// there is no position at all rather than 0.
TEST(MeterLaw, LevelToScalePosition) {
  const struct {
    float db;
    std::optional<float> pos;
  } cases[] = {
      {-80.0F, std::nullopt}, {-90.0F, std::nullopt}, {fader_nan, std::nullopt}, {0.0F, 1.0F},   {6.0F, 1.0F},
      {-60.0F, 0.05F},        {-40.0F, 0.1F},         {-20.0F, 0.3F},       {-12.0F, 0.58F}, {-3.0F, 0.895F},
      {-30.0F, 0.2F},         {-79.0F, 0.0025F},
  };
  for (const auto& c : cases) {
    const auto got = meter_position(c.db);
    ASSERT_EQ(got.has_value(), c.pos.has_value()) << c.db;
    if (got) {
      EXPECT_NEAR(*got, *c.pos, 1e-6F) << c.db;
    }
  }
}

// Green, yellow and red differ by theme, while the bottom colour and the orange at 0.7375 are
// shared. By the scale above, yellow at 0.58 is -12 dB and red at 0.895 is -3 dB. Positions
// outside 0..1 take the nearest end's colour.
TEST(MeterLaw, GradientStops) {
  for (bool light : {false, true}) {
    davud_ui::theme::LIGHT_THEME = light;
    const Rgba green = light ? opaque(36, 160, 58) : opaque(52, 222, 140);
    const Rgba yellow = light ? opaque(190, 162, 20) : opaque(250, 208, 70);
    const Rgba red = light ? opaque(195, 42, 35) : opaque(255, 64, 64);
    const struct {
      float p;
      Rgba want;
    } cases[] = {
        {0.0F, opaque(22, 150, 110)},
        {-0.5F, opaque(22, 150, 110)},
        {0.319F, green},
        {0.58F, yellow},
        {0.7375F, opaque(255, 150, 56)},
        {0.895F, red},
        {1.0F, red},
        {1.7F, red},
        // Half way between yellow and orange: each channel mixed, + 0.5.
        {(0.58F + 0.7375F) / 2,
         {static_cast<std::uint8_t>((yellow.r + 255) / 2.0F + 0.5F),
          static_cast<std::uint8_t>((yellow.g + 150) / 2.0F + 0.5F),
          static_cast<std::uint8_t>((yellow.b + 56) / 2.0F + 0.5F), 255}},
    };
    for (const auto& c : cases) {
      const Rgba got = meter_gradient(c.p);
      EXPECT_NEAR(got.r, c.want.r, 1) << c.p;
      EXPECT_NEAR(got.g, c.want.g, 1) << c.p;
      EXPECT_NEAR(got.b, c.want.b, 1) << c.p;
      EXPECT_EQ(got.a, 255);
    }
  }
  // The flag outlives this test, and colours checked elsewhere depend on it.
  davud_ui::theme::LIGHT_THEME = false;
}

// One quad for each stretch between colour stops that begins below the peak. A peak of 0.5 passes
// 0.319 only, so 2 quads; exactly 0.319 gives 1, with no empty second quad; 0.9 is past the last
// stop and gives all 5.
TEST(MeterLaw, BarIsCutAtThePeak) {
  const Rect area{0, 0, 10, 100};
  const struct {
    float t;
    std::size_t quads;
  } cases[] = {{1.0F, 5}, {0.5F, 2}, {0.319F, 1}, {0.32F, 2}, {0.9F, 5}, {0.01F, 1}};
  for (const auto& c : cases) {
    const Mesh mesh = meter_bar(area, c.t);
    ASSERT_EQ(mesh.vertices.size(), 4 * c.quads) << c.t;
    // The top of the last quad is at the peak and coloured as the gradient there.
    const Vertex& top = mesh.vertices[mesh.vertices.size() - 4];
    EXPECT_NEAR(top.y, 100.0F - c.t * 100.0F, 1e-4F);
    EXPECT_EQ(top.colour, meter_gradient(c.t));
    // Quads run from the bottom up, each with its top vertices first, so vertex 2 is at the foot
    // of the bar.
    EXPECT_EQ(mesh.vertices[2].colour, meter_gradient(0.0F));
    EXPECT_FLOAT_EQ(mesh.vertices[2].y, 100.0F);
  }
}

// Every reading draws as many shapes, so a drawing of meters keeps its shape
// while the levels move.
TEST(MeterLaw, EveryReadingDrawsAsManyShapes) {
  // A bar alone has 1 to 5 quads depending on its peak, as tested above, so the meter as a whole
  // has to even that out. The readings include a zero peak and holds below, equal to and above the
  // peak.
  widgets_test::Frames frames;
  const struct {
    float peak;
    float hold;
    bool clipped;
  } readings[] = {{0.0F, 0.0F, false}, {0.0002F, 0.0F, false}, {0.01F, 0.02F, false},
                  {0.5F, 0.7F, false}, {1.0F, 1.0F, true},     {4.0F, 0.0F, true}};
  std::vector<std::pair<int, int>> sizes;
  for (const auto& r : readings) {
    frames.frame([&] {
      const ImDrawList& painter = *ImGui::GetWindowDrawList();
      // The window's list already holds other shapes, so only the growth during the call is
      // counted.
      const int vertices = painter.VtxBuffer.Size;
      const int indices = painter.IdxBuffer.Size;
      meter(frames.kit(), {50, 50, 60, 150}, r.peak, r.hold, r.clipped);
      sizes.emplace_back(painter.VtxBuffer.Size - vertices, painter.IdxBuffer.Size - indices);
    });
  }
  for (std::size_t k = 1; k < sizes.size(); ++k) EXPECT_EQ(sizes[k], sizes[0]) << "reading " << k;
}

TEST(MeterLaw, MultiMeterSlots) {
  // One point separates the meters: (21 - 1) / 2 = 10 each. The lowest 16 points are left free.
  const Rect rect{0, 0, 21, 100};
  EXPECT_EQ(multi_meter_slot(rect, 2, 0), (Rect{0, 0, 10, 84}));
  EXPECT_EQ(multi_meter_slot(rect, 2, 1), (Rect{11, 0, 21, 84}));
  // Too many channels for the width: each meter is still a point wide.
  EXPECT_FLOAT_EQ(multi_meter_slot({0, 0, 4, 100}, 8, 3).width(), 1.0F);
}

TEST(MeterClipLight, OnlyALitLightTakesClicks) {
  for (bool lit : {false, true}) {
    widgets_test::Frames frames;
    bool clicked = false;
    // A click takes several frames and is not reported on each of them, so the answers are joined
    // with or.
    auto ui = [&] { clicked = meter(frames.kit(), {50, 50, 60, 150}, 0.5F, 0.5F, lit) || clicked; };
    frames.click(55, 51, ui);
    EXPECT_EQ(clicked, lit);
  }
}

// The light can be hit a little outside its own edges: the pointer here is right of and above the
// meter's whole rectangle.
TEST(MeterClipLight, GrownAreaTakesANearMiss) {
  widgets_test::Frames frames;
  bool clicked = false;
  auto ui = [&] { clicked = meter(frames.kit(), {50, 50, 60, 150}, 0.5F, 0.5F, true) || clicked; };
  frames.click(61.5F, 47.5F, ui);  // 1.5 right of the light, 2.5 above it
  EXPECT_TRUE(clicked);
}

}  // namespace faders_test_detail
