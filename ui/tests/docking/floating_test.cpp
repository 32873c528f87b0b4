/*
 * Tests floating windows in two stages. The pure rules for size, place and fitting are checked
 * with tables first; then windows are drawn frame by frame on a backend without a screen.
 * show_native keeps its state in the context's memory under ids made from the window's key, so
 * consecutive calls on one fixture act as the life of one window. The last tests cover the
 * hand-off mark and the grip.
 */
#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/docking/floating.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "../imgui_null_frame.h"

namespace ui_floating_test {

namespace fl = davud_ui::floating;
using fl::Size;
// NaN compares unequal to everything, itself included, so it may appear in the inputs below but
// not in an expected size.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each side is held between 40 and 8000 on its own: {10, 9000} becomes {40, 8000}. A side that is
// not finite falls back to 480 for the width or 320 for the height, so infinity gives 320 and not
// the upper bound.
TEST(FloatingSizes, SidesAreClampedAndNonNumbersFallBack) {
  struct Row {
    Size given;
    bool fit;
    std::optional<Size> fitted;
    Size expected;
  };
  // A fitted window that has no measured size yet uses the default size, clamped like any other,
  // as the last row shows.
  const std::vector<Row> rows{
      {{10, 9000}, false, std::nullopt, {40, 8000}},
      {{300, 200}, false, Size{500, 500}, {300, 200}},  // only fitted windows read the fitted size
      {{300, 200}, true, Size{500, 501}, {500, 501}},
      {{300, 200}, true, Size{nan, 20}, {480, 40}},
      {{nan, inf}, false, std::nullopt, {480, 320}},
      {{-5, 8000.5}, true, std::nullopt, {40, 8000}},
  };
  for (const auto& row : rows) {
    fl::NativeWindowSpec spec;
    spec.default_size = row.given;
    spec.fit = row.fit;
    EXPECT_EQ(fl::window_size(spec, row.fitted), row.expected) << row.given[0] << "x" << row.given[1];
  }
}

// One bad coordinate discards the whole place, even if the other is fine. -20000 is already too
// far, while 19999.5 in either direction is kept.
TEST(FloatingPlaces, AFarOrBrokenPlaceOpensAtTheCallingWindow) {
  struct Row {
    Size remembered;
    Size expected;
  };
  const Size corner{100, 50};
  const std::vector<Row> rows{
      {{25000, 10}, corner},        {{10, -20000}, corner}, {{nan, 10}, corner},
      {{19999.5F, -19999.5F}, {19999.5F, -19999.5F}},       {{300, 200}, {300, 200}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fl::opening_place(row.remembered, corner), row.expected) << row.remembered[0];
  }
}

// Returns the size to store, or nothing when the current one should stay. Sizes are rounded to
// whole points, so 300.4 by 200.6 is stored as 300 by 201. Later on each side keeps the larger
// value: 250 by 280 measured against 300 by 201 gives 300 by 280.
TEST(FloatingFit, ShrinksOnlyInTheFirstFramesAndIgnoresSmallMoves) {
  struct Row {
    Size measured;
    Size current;
    std::uint64_t age;
    std::optional<Size> stored;
  };
  const std::vector<Row> rows{
      {{300.4F, 200.6F}, {480, 320}, 0, Size{300, 201}},
      {{300.4F, 200.6F}, {480, 320}, 2, Size{300, 201}},
      {{250, 180}, {300, 201}, 5, std::nullopt},        // grows only, from the fourth frame
      {{250, 280}, {300, 201}, 5, Size{300, 280}},
      {{301.2F, 201.4F}, {300, 201}, 5, std::nullopt},  // 1.5 points or less: kept
      {{301.6F, 201}, {300, 201}, 5, Size{302, 201}},
      {{40, 300}, {480, 320}, 0, std::nullopt},         // sides of 40 or less are no measure
      {{nan, 300}, {480, 320}, 0, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fl::refit(row.measured, row.current, row.age), row.stored) << row.measured[0] << "x" << row.measured[1];
  }
}

// Windows on the windowless backend, which embeds secondary viewports.
class FloatingWindows : public ::testing::Test {
 protected:
  FloatingWindows() : kit(&frames.context()) {}

  // The values of -1 remain if the window's body never ran, so they cannot be mistaken for a real
  // place or size.
  struct Seen {
    ImVec2 pos{-1, -1};
    ImVec2 size{-1, -1};
    bool closed = false;
  };
  // Draws exactly one frame. Place and size are read inside the body, where the floating window is
  // ImGui's current one.
  Seen show(const fl::NativeWindowSpec& spec, ImVec2 content = ImVec2(100, 60)) {
    Seen seen;
    frames.frame(nullptr, nullptr, [&] {
      seen.closed = fl::show_native(kit, spec, [&] {
        seen.pos = ImGui::GetWindowPos();
        seen.size = ImGui::GetWindowSize();
        ImGui::Dummy(content);
      });
    });
    return seen;
  }

  // Must be declared before kit: members are built in this order, and kit is given the address of
  // this object's context.
  davud_ui::testing::NullFrames frames;
  davud_kit::ui::Context kit;
};

TEST_F(FloatingWindows, OpenAtTheirOffsetAndRememberThePlace) {
  ASSERT_FALSE(fl::native());
  fl::NativeWindowSpec spec;
  spec.key = "send";
  spec.title = "Send";
  spec.default_size = {300, 200};
  spec.offset = {120, 80};
  const Seen first = show(spec);
  EXPECT_FALSE(first.closed);
  EXPECT_EQ(first.pos.x, 120.0F);
  EXPECT_EQ(first.pos.y, 80.0F);
  EXPECT_EQ(first.size.x, 300.0F);
  EXPECT_EQ(first.size.y, 200.0F);
  EXPECT_EQ(kit.memory().get<Size>(fl::place_id("send")), (Size{120, 80}));
  EXPECT_TRUE(kit.memory().get<std::uint64_t>(fl::born_id("send")).has_value());
  // Not fitted: the fitted-size entry is neither written nor read.
  EXPECT_FALSE(kit.memory().get<Size>(fl::size_id("send")).has_value());
  // Resizing writes the fitted size even for a window that is not fitted, and forgetting the
  // window drops its place but leaves that size in memory.
  fl::resize(kit, "send", {500, 500});
  fl::forget(kit, "send");
  EXPECT_FALSE(kit.memory().get<Size>(fl::place_id("send")).has_value());
  EXPECT_EQ(kit.memory().get<Size>(fl::size_id("send")), (Size{500, 500}));
}

// The window opens at 0, 0 instead of at the spec's offset, since a place is already remembered.
// The unusable entry is not overwritten by the fallback.
TEST_F(FloatingWindows, AFarRememberedPlaceIsLeftAsItIs) {
  kit.memory().insert(fl::place_id("far"), Size{25000, 10});
  fl::NativeWindowSpec spec;
  spec.key = "far";
  spec.default_size = {300, 200};
  spec.offset = {120, 80};
  const Seen seen = show(spec);
  EXPECT_EQ(seen.pos.x, 0.0F);
  EXPECT_EQ(seen.pos.y, 0.0F);
  EXPECT_EQ(kit.memory().get<Size>(fl::place_id("far")), (Size{25000, 10}));
}

TEST_F(FloatingWindows, FittedWindowsTakeTheirContentsSize) {
  fl::NativeWindowSpec spec;
  spec.key = "loose-fader-7";
  spec.default_size = {480, 320};
  spec.fit = true;
  spec.scoped = true;
  spec.frame.inner = {4, 4, 2, 2};
  show(spec, ImVec2(92.4F, 300.6F));
  // The content plus its inner margins, rounded: 92.4 + 4 + 4 = 100.4 gives 100, and 300.6 + 2 + 2
  // = 304.6 gives 305. The content is measured while it is drawn, so the size takes effect one
  // frame later.
  EXPECT_EQ(kit.memory().get<Size>(fl::size_id("loose-fader-7")), (Size{100, 305}));
  // The next frame's window has that size.
  const Seen next = show(spec, ImVec2(92.4F, 300.6F));
  EXPECT_EQ(next.size.x, 100.0F);
  EXPECT_EQ(next.size.y, 305.0F);
}

// Both windows open at 120, 80 and are then told 310, 95. The one with a place follows; the one
// with an offset stays, because its remembered place now counts. The memory holds the actual place
// in both cases.
TEST_F(FloatingWindows, AGivenPlaceIsTakenEveryFrameAnOffsetOnlyAtOpening) {
  struct Row {
    const char* key;
    bool given;
    ImVec2 second;  // where the window lies in the second frame
  };
  const std::vector<Row> rows{{"follows", true, ImVec2(310, 95)}, {"stays", false, ImVec2(120, 80)}};
  for (const auto& row : rows) {
    fl::NativeWindowSpec spec;
    spec.key = row.key;
    spec.default_size = {300, 200};
    spec.offset = {120, 80};
    if (row.given) spec.place = Size{120, 80};
    EXPECT_EQ(show(spec).pos.x, 120.0F) << row.key;
    spec.offset = {310, 95};
    if (row.given) spec.place = Size{310, 95};
    const Seen second = show(spec);
    EXPECT_EQ(second.pos.x, row.second.x) << row.key;
    EXPECT_EQ(second.pos.y, row.second.y) << row.key;
    EXPECT_EQ(kit.memory().get<Size>(fl::place_id(row.key)), (Size{row.second.x, row.second.y})) << row.key;
  }
}

TEST_F(FloatingWindows, TheHandOffMarkIsTakenOnce) {
  EXPECT_FALSE(fl::take_hand(kit));
  fl::leave_hand(kit);
  EXPECT_TRUE(fl::take_hand(kit));
  EXPECT_FALSE(fl::take_hand(kit));
}

// Points at and presses on the grip at the top of a window; the id of the
// widget the pointer is over afterwards.
davud_kit::ui::Id grip_under_pointer(bool native) {
  davud_ui::testing::NullFrames frames;
  davud_kit::ui::Context kit(&frames.context());
  // ImGui would otherwise spread queued input events over several frames; here each step's events
  // must all count in that same frame.
  frames.io().ConfigInputTrickleEventQueue = false;
  davud_kit::ui::Id hovered = 0;
  // ImGui finds the hovered window from the windows of the frame before, so a single frame is not
  // enough. The pointer arrives in step 0, the button goes down in step 1, and step 2 gives the id
  // that is returned.
  for (int step = 0; step < 3; ++step) {
    frames.frame(
        [&] {
          frames.io().AddMousePosEvent(20, 20);
          if (step == 1) frames.io().AddMouseButtonEvent(0, true);
        },
        nullptr, [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImVec2(300, 200));
          ImGui::Begin("fader", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          fl::grip(kit, 1, {0, 0, 300, 40}, native);
          hovered = kit.kit_id(ImGui::GetHoveredID());
          ImGui::End();
        });
  }
  return hovered;
}

// The id 0 means that no widget is under the pointer. In an embedded window the grip must leave
// the pointer to ImGui's own window.
TEST(FloatingGrip, IsAHandleOnlyInAnOsWindow) {
  EXPECT_EQ(grip_under_pointer(false), 0U);
  EXPECT_EQ(grip_under_pointer(true), davud_kit::ui::derive(1, "floating-grip"));
}

}  // namespace ui_floating_test
