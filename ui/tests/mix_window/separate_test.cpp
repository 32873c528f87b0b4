// The console's own window where the toolkit opens no OS windows: the same
// console in a window inside the main one, with its title, sizes and close
// cross, driven through the toolkit's event queue.

#include <gtest/gtest.h>

#include <imgui.h>
#include "davud/kit/testing/imgui_state.h"

#include <string>

#include "davud/ui/frame/hosts.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/mix_window/separate.h"
#include "davud/ui/shortcuts/handle.h"
#include "console_fixture.h"

namespace separate_test {

namespace mw = davud_ui::mix_window;
using davud_kit::ui::Role;
using davud_ui::state::MainWindow;

TEST(SeparateTitle, SessionNameAndTheWord) {
  EXPECT_EQ(mw::separate_title("Song"), "Song - Console");
  EXPECT_EQ(mw::separate_title(""), " - Console");
}

TEST(SeparateClosed, TheConsoleComesBackIntoTheMainWindow) {
  for (const auto window : {MainWindow::Edit, MainWindow::Mix}) {
    davud_ui::UiState state;
    state.window = window;
    state.mix_separate = true;
    mw::separate_closed(state);
    EXPECT_FALSE(state.mix_separate);
    EXPECT_EQ(state.window, MainWindow::Mix);
  }
}

// Which call of the shortcuts takes the frame's key presses: the main
// window's (away false) or that of a window of its own (away true, `self` 7).
TEST(WindowPresses, TheWindowWithTheKeyboardTakesThemOnce) {
  constexpr unsigned kMain = 1;
  constexpr unsigned kOwn = 7;
  constexpr unsigned kOther = 9;
  const struct {
    const char* name;
    unsigned focused;
    bool handles_own;
    bool main_takes, own_takes;
  } cases[] = {
      {"no focus known", 0, false, true, false},
      {"the main window focused", kMain, false, true, false},
      {"the own window focused", kOwn, true, false, true},
      {"another window that forwards its keys", kOther, false, true, false},
      {"another window that handles its own", kOther, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(davud_ui::shortcuts::takes_window_presses(false, c.focused, kMain, c.handles_own), c.main_takes) << c.name;
    EXPECT_EQ(davud_ui::shortcuts::takes_window_presses(true, c.focused, kOwn, c.handles_own), c.own_takes) << c.name;
  }
}

class SeparateConsole : public console_fixture::Console {
 protected:
  void SetUp() override {
    add("Vox", "audio", "mono");
    app_.state.mix_separate = true;
  }
  // A frame of the main window's passes that draw the console's own window.
  void separate_frame(const std::function<void(ImGuiIO&)>& input = {}) {
    ImGui::SetCurrentContext(ctx_);
    ImGui_ImplNull_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600.0F, 1000.0F);
    io.DeltaTime = 1.0F / 60.0F;
    if (pointer_) io.AddMousePosEvent(pointer_->x, pointer_->y);
    if (input) input(io);
    ImGui::NewFrame();
    mw::show_separate(davud_ui::frame::mix_window_host(app_), *app_.gui_context, davud_ui::frame::program_views(app_));
    ImGui::Render();
    ImGui_ImplNullRender_RenderDrawData(ImGui::GetDrawData());
  }
  const ImGuiWindow* window() const {
    return ImGui::FindWindowByName((mw::separate_title(app_.engine.session().name) + std::string(mw::kSeparateName)).c_str());
  }
};

TEST_F(SeparateConsole, InsideTheMainWindowWithItsTitleSizesAndStrips) {
  app_.ui_requests.console_focus = true;
  separate_frame();
  separate_frame();
  const ImGuiWindow* drawn = window();
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(drawn->Active);
  // 1100 x 720 inside, under the title bar, centred on the main window.
  EXPECT_FLOAT_EQ(drawn->Size.x, 1100.0F);
  EXPECT_FLOAT_EQ(drawn->Size.y, 720.0F + ImGui::GetFrameHeight());
  EXPECT_FLOAT_EQ(drawn->Pos.x + drawn->Size.x / 2.0F, 800.0F);
  EXPECT_TRUE(find("Vox level", Role::Slider)) << "the console's strips are drawn in it";
  EXPECT_FALSE(app_.ui_requests.console_focus) << "the focus request is taken";
  const auto report = mw::separate_report(app_.core);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["own_window"], false);

  // The window keeps 480 x 320 inside at the least.
  ImGui::SetWindowSize(drawn->Name, ImVec2(100.0F, 100.0F));
  separate_frame();
  EXPECT_FLOAT_EQ(window()->Size.x, 480.0F);
  EXPECT_FLOAT_EQ(window()->Size.y, 320.0F + ImGui::GetFrameHeight());

  app_.state.mix_separate = false;
  separate_frame();
  EXPECT_FALSE(window()->Active) << "shown only while the flag is on";
  separate_frame();
  EXPECT_TRUE(mw::separate_report(app_.core).is_null());
}

TEST_F(SeparateConsole, ItsCloseCrossPutsTheConsoleBackIntoTheMainWindow) {
  app_.state.window = MainWindow::Edit;
  separate_frame();
  separate_frame();
  const ImGuiWindow* drawn = window();
  ASSERT_NE(drawn, nullptr);
  // The toolkit's close cross at the title bar's right end.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float side = ImGui::GetFontSize();
  const ImVec2 cross(drawn->Pos.x + drawn->Size.x - style.FramePadding.x - side / 2.0F,
                     drawn->Pos.y + style.FramePadding.y + side / 2.0F);
  move(cross.x, cross.y);
  separate_frame();
  separate_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
  separate_frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
  EXPECT_FALSE(app_.state.mix_separate);
  EXPECT_EQ(app_.state.window, MainWindow::Mix);
}

}  // namespace separate_test
