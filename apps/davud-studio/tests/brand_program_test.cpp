// The header bar and the splashes in the running program: clicks on the
// bar's "Console" and "Timeline" switch the main window's view as the menu
// does, "window.splash" shows the brand splash over the window, and the
// start-up splash covers the window also with a control server running
// (frozen by DAVUD_SPLASH_AT for its picture) until a click gives it back.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include "program_fixture.h"
#include "program_picture.h"

namespace brand_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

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
  void start_frozen_at(const char* at) { launch({.env = {{"DAVUD_SPLASH_AT", at}}}); }
  program_test::Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / name;
    result(ui("ui.screenshot", {{"path", path.string()}}));
    return program_test::load(path);
  }
  // How far the progress bar along the bottom edge is filled, 0 to 1: the
  // run of bright pixels from the left in the row two above the bottom.
  static double bar_fill(const program_test::Picture& picture) {
    int x = 0;
    while (x < picture.width) {
      const auto c = picture.at(x, picture.height - 2);
      if (c[0] + c[1] + c[2] <= 150) break;
      ++x;
    }
    return static_cast<double>(x) / picture.width;
  }
  static int brightness(std::array<int, 3> c) { return c[0] + c[1] + c[2]; }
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
  // The bar's state is what the last frame drew, so it may trail the setting
  // by a frame on a busy machine.
  view = await([](const json& v) {
    return v["ui"]["mix_separate"] == true && v["header_bar"]["current"] == "Timeline";
  });
  EXPECT_EQ(view["ui"]["mix_separate"], true);
  EXPECT_EQ(view["header_bar"]["current"], "Timeline");
  click_segment(view["header_bar"], "Console");
  view = await([](const json& v) { return v["ui"]["window"] == "Mix"; });
  EXPECT_EQ(view["ui"]["window"], "Mix");
  EXPECT_EQ(view["header_bar"]["current"], "Timeline");
}

TEST_F(BrandProgramTest, StartUpSplashCoversTheWindowUntilAClick) {
  start_frozen_at("1.2");
  // Under the card the engine answers, and the window shows nothing else.
  ask({call("session.new", {{"name", "Splash"}})});
  const program_test::Picture card = shot("card.png");
  ASSERT_EQ(card.width, 1600) << "the window's picture";
  // At 1.2 s the bar is at 1 - (1 - 0.95 / 2.25)^3 = 80.7 % of the width;
  // past it lies the card's dark ground.
  EXPECT_NEAR(bar_fill(card), 0.807, 0.005);
  EXPECT_LT(brightness(card.at(1450, card.height - 2)), 60);
  EXPECT_LT(program_test::distance(card.at(100, 600), {2, 3, 6}), 12) << "the card's ground";
  EXPECT_TRUE(view_now()["header_bar"].is_null()) << "nothing but the card is drawn";

  // A click gives the window back; the card does not come again.
  ask({ui("ui.click", {{"x", 800}, {"y", 500}})});
  json view = await([](const json& v) { return v["header_bar"].is_object(); });
  ASSERT_TRUE(view["header_bar"].is_object()) << view.dump();
  EXPECT_EQ(bar_fill(shot("after.png")), 0.0) << "the card's bar is gone";
}

TEST_F(BrandProgramTest, ADrivingProgramGetsTheWindowAtOnce) {
  start(true);
  // The card's three seconds start with the first frame, after the port is
  // announced. Requests about the window count as a press: it makes way at once.
  const auto started = std::chrono::steady_clock::now();
  const json view = await([](const json& v) { return v["header_bar"].is_object(); });
  EXPECT_TRUE(view["header_bar"].is_object()) << view.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

}  // namespace brand_program_test
