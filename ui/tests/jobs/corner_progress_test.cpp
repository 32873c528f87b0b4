#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/jobs/corner_progress.h"

#include <gtest/gtest.h>

#include "../imgui_null_frame.h"

namespace corner_progress_test {

// The window sits off the bottom right corner, sized to its line, and leaves
// the focus where the user had it.
TEST(CornerProgress, StandsOffTheBottomRightCornerWithoutTakingFocus) {
  davud_ui::testing::NullFrames frames;
  for (int i = 0; i < 3; ++i) {
    frames.frame(nullptr, nullptr, [] { davud_ui::jobs::show_corner_progress("job_progress", "Opening song"); });
  }
  const ImGuiWindow* window = ImGui::FindWindowByName("job_progress");
  ASSERT_NE(window, nullptr);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x, viewport->Pos.x + viewport->Size.x - 16.0F);
  EXPECT_FLOAT_EQ(window->Pos.y + window->Size.y, viewport->Pos.y + viewport->Size.y - 40.0F);
  EXPECT_GT(window->Size.x, ImGui::CalcTextSize("Opening song").x) << "the spinner stands before the text";
  EXPECT_NE(ImGui::GetCurrentContext()->NavWindow, window);
}

}  // namespace corner_progress_test
