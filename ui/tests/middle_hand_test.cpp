// The middle button pans instead of clicking.

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "davud/ui/app/input.h"
#include "imgui_null_frame.h"

namespace middle_hand_test {

using davud_ui::app::input::MiddleHand;
using davud_ui::app::input::middle_hand;

struct MiddleHandTest : ::testing::Test {
  davud_ui::testing::NullFrames frames;
  MiddleHand hand;
  // One frame: the user's input, then the hand, then the toolkit.
  // The window system's word on the button, as the program's window reports it.
  std::optional<bool> platform_down;
  void frame(const std::function<void(ImGuiIO&)>& input) {
    frames.frame([&] { input(frames.io()); }, [&] { middle_hand(hand, frames.context(), platform_down); }, nullptr);
  }
};

TEST_F(MiddleHandTest, ADragOverTwoFramesPansByItsWholeTravelAndNeverClicks) {
  float total_x = 0.0f, total_y = 0.0f;
  platform_down = true;
  frame([](ImGuiIO& io) {
    io.AddMousePosEvent(10, 10);
    io.AddMouseButtonEvent(ImGuiMouseButton_Middle, true);
    io.AddMousePosEvent(20, 12);
  });
  total_x += hand.pan[0];
  total_y += hand.pan[1];
  EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Middle));
  frame([](ImGuiIO& io) { io.AddMousePosEvent(30, 15); });
  total_x += hand.pan[0];
  total_y += hand.pan[1];
  // The toolkit never saw the press, so it drops the release; the window system tells.
  platform_down = false;
  frame([](ImGuiIO& io) { io.AddMouseButtonEvent(ImGuiMouseButton_Middle, false); });
  total_x += hand.pan[0];
  total_y += hand.pan[1];
  EXPECT_FLOAT_EQ(total_x, 20.0f);
  EXPECT_FLOAT_EQ(total_y, 5.0f);
  EXPECT_FALSE(hand.held);
  // Released: moving pans no more.
  frame([](ImGuiIO& io) { io.AddMousePosEvent(80, 80); });
  EXPECT_EQ(hand.pan, (std::array<float, 2>{0.0f, 0.0f}));
}

TEST_F(MiddleHandTest, OtherButtonsPassAndAPointerThatLeavesLetsGo) {
  frame([](ImGuiIO& io) {
    io.AddMousePosEvent(5, 5);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
  });
  EXPECT_TRUE(ImGui::IsMouseDown(ImGuiMouseButton_Left));
  frame([](ImGuiIO& io) {
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    io.AddMouseButtonEvent(ImGuiMouseButton_Middle, true);
  });
  EXPECT_TRUE(hand.held);
  frame([](ImGuiIO& io) { io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); });
  EXPECT_FALSE(hand.held);
  frame([](ImGuiIO& io) { io.AddMousePosEvent(50, 50); });
  EXPECT_EQ(hand.pan, (std::array<float, 2>{0.0f, 0.0f}));
}

}  // namespace middle_hand_test
