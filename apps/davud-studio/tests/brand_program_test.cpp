// The header bar and the brand splash in the running program: clicks on the
// bar's "Console" and "Timeline" switch the main window's view as the menu
// does, and "window.splash" shows the brand splash over the window.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "program_fixture.h"

namespace brand_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;

class BrandProgramTest : public program_test::LiveProgram {
 protected:
  json view_now() { return result(ui("ui.inspect")); }
  // Polls the window report until `ready` holds for it (or 20 seconds pass).
  template <class F>
  json await(F&& ready) {
    json view;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      view = view_now();
      if (ready(view)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return view;
  }
  void click_segment(const json& bar, const char* label) {
    const json rect = bar[label];
    ask({ui("ui.click", {{"x", rect[0].get<float>() + rect[2].get<float>() / 2.0F},
                         {"y", rect[1].get<float>() + rect[3].get<float>() / 2.0F}})});
  }
};

TEST_F(BrandProgramTest, HeaderBarSwitchesTimelineAndConsole) {
  start(true);
  json view = await([](const json& v) { return v["header_bar"].is_object(); });
  ASSERT_TRUE(view["header_bar"].is_object()) << view.dump();
  EXPECT_EQ(view["header_bar"]["current"], "Timeline");
  EXPECT_EQ(view["ui"]["window"], "Edit");
  // The bar sits below the menu bar, the switch right of the wordmark.
  const json console = view["header_bar"]["Console"];
  EXPECT_FLOAT_EQ(console[2].get<float>(), 76.0F);
  EXPECT_FLOAT_EQ(console[3].get<float>(), 22.0F);
  EXPECT_GT(console[1].get<float>(), 9.0F);

  click_segment(view["header_bar"], "Console");
  view = await([](const json& v) { return v["ui"]["window"] == "Mix"; });
  EXPECT_EQ(view["ui"]["window"], "Mix");
  view = await([](const json& v) { return v["header_bar"]["current"] == "Console"; });
  EXPECT_EQ(view["header_bar"]["current"], "Console");

  click_segment(view["header_bar"], "Timeline");
  view = await([](const json& v) { return v["ui"]["window"] == "Edit"; });
  EXPECT_EQ(view["ui"]["window"], "Edit");

  // With the console in its own window the timeline counts as current, and
  // "Console" runs "window.mix" again.
  ask({call("window.mix_separate", {{"value", true}})});
  view = await([](const json& v) { return v["ui"]["mix_separate"] == true; });
  EXPECT_EQ(view["header_bar"]["current"], "Timeline");
  click_segment(view["header_bar"], "Console");
  view = await([](const json& v) { return v["ui"]["window"] == "Mix"; });
  EXPECT_EQ(view["ui"]["window"], "Mix");
  EXPECT_EQ(view["header_bar"]["current"], "Timeline");
}

}  // namespace brand_program_test
