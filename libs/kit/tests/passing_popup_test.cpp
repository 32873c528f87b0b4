// A popup that lets clicks through: a widget sensing `through_popup` beneath
// it takes its click and the popup stays open; any other widget's click, or
// a click beneath a popup that does not let it through, only closes it.

#include <gtest/gtest.h>

#include <vector>

#include "imgui_harness.h"

namespace passing_popup_test_detail {

namespace ui = davud_kit::ui;

TEST(PassingPopup, AWidgetBeneathTakesItsClickOnlyWhereBothAgreeAndThePopupStaysThen) {
  struct Case {
    const char* what;
    bool popup_lets_through;
    bool widget_passes;
    bool clicked_and_kept;
  };
  const std::vector<Case> cases = {
      {"both agree", true, true, true},
      {"the popup keeps its clicks", false, true, false},
      {"the widget does not pass popups", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_test::Headless h;
    const ui::Id button = ui::derive(0, "beneath");
    ui::Response pressed;
    bool open_asked = true;
    bool shown = false;
    const auto frame = [&] {
      const ui::Sense sense = c.widget_passes ? ui::Sense::clicks().passing_popups() : ui::Sense::clicks();
      pressed = ui::interact(h.kit(), {0, 0, 100, 40}, button, sense);
      // The popup belongs to another window than the widget, as a strip's
      // menu and the toolbar do.
      ImGui::SetNextWindowPos(ImVec2(200, 200));
      ImGui::SetNextWindowSize(ImVec2(80, 80));
      ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (open_asked) ImGui::OpenPopup("menu");
      open_asked = false;
      ImGui::SetNextWindowPos(ImVec2(300, 300));
      shown = ImGui::BeginPopup("menu");
      if (shown) {
        if (c.popup_lets_through) ui::let_clicks_through_popup(h.kit());
        ImGui::Dummy(ImVec2(100, 100));
        ImGui::EndPopup();
      }
      ImGui::End();
    };
    h.move(50, 20);
    for (int i = 0; i < 3; ++i) h.frame(frame);
    ASSERT_TRUE(shown);
    h.press(frame);
    h.release(frame);
    const bool clicked = pressed.clicked;
    h.frame(frame);
    EXPECT_EQ(clicked, c.clicked_and_kept);
    EXPECT_EQ(shown, c.clicked_and_kept);
  }
}

}  // namespace passing_popup_test_detail
