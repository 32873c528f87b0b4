// The menu bar of the running program under a virtual X server: a menu
// opened and an item picked by pointer clicks, and menu items run by path
// through the control server (track sizes, an effect, a window, a recent
// project), judged by the engine's history and what the window reports.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace menus_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using program_test::call;
using program_test::ui;

class MenusProgram : public program_test::LiveProgram {
 protected:
  // A frame has been drawn once the pointer move is answered.
  json view_after_frame() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"));
  }
  // The centre of what the menu bar drew for `path` in the last frame.
  std::optional<std::pair<float, float>> centre(const json& view, const std::string& path) {
    for (const auto& drawn : view.value("menu_bar", json::array())) {
      if (drawn["path"] != path) continue;
      const auto& r = drawn["rect"];
      return std::pair(r[0].get<float>() + r[2].get<float>() / 2, r[1].get<float>() + r[3].get<float>() / 2);
    }
    return std::nullopt;
  }
  bool click(const std::string& path) {
    const auto at = centre(view_after_frame(), path);
    if (!at) return false;
    result(ui("ui.click", {{"x", at->first}, {"y", at->second}}));
    return true;
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json invoke(const std::string& path) { return result(ui("ui.menu.invoke", {{"path", path}})); }
};

TEST_F(MenusProgram, PointerPicksAndPathsRunTheirItems) {
  start();
  // The bar lists the catalogue's menus after the application menu.
  const json first = view_after_frame();
  ASSERT_TRUE(centre(first, "DAVUD STUDIO")) << first.dump();
  for (const char* menu : {"File", "Edit", "View", "Track", "Clip", "Render", "Studio", "Window", "Assist"}) {
    EXPECT_TRUE(centre(first, menu)) << menu;
  }
  EXPECT_FALSE(centre(first, "AI Session"));

  // A recent project that is gone says so on the status line (an untouched project asks nothing first).
  const std::string gone = (dir_ / "gone.davud").string();
  EXPECT_EQ(invoke("File > Recent Projects > " + gone)["invoked"], "ui.open_recent");
  const json after = view_after_frame();
  EXPECT_EQ(after["status"].get<std::string>().rfind("Could not open " + gone + ": ", 0), 0U) << after["status"];

  // Open the Track menu and pick an item with the pointer: one undo step named after the command.
  ASSERT_TRUE(click("Track"));
  ASSERT_TRUE(click("Track > Add Metronome Track")) << view_after_frame()["menu_bar"].dump();
  EXPECT_EQ(undo(), (std::vector<std::string>{"Add Metronome Track"}));
  EXPECT_FALSE(centre(view_after_frame(), "Track > Add Metronome Track"));  // the pick closed the menu

  // The list names every catalogue item with its command.
  bool track_size = false;
  for (const auto& item : result(ui("ui.menu.list"))) {
    if (item["path"] == "View > Track Size > 3") track_size = item["command"] == "track.height";
  }
  EXPECT_TRUE(track_size);

  // A track size item sizes every track at once, as one step.
  result(call("track.new", {{"kind", "audio"}, {"name", "Voice"}}));
  const auto before = undo().size();
  EXPECT_EQ(invoke("View > Track Size > 3")["invoked"], "track.height");
  auto steps = undo();
  ASSERT_EQ(steps.size(), before + 1);
  EXPECT_EQ(steps.back(), "Track Height");

  // An Effects leaf puts the effect on the audio track.
  view_after_frame();
  EXPECT_EQ(invoke("Effects > EQ > Zazu EQ")["invoked"], "ui.fx_add");
  steps = undo();
  ASSERT_EQ(steps.size(), before + 2);
  EXPECT_EQ(steps.back(), "Insert Plugin");

  // A window item opens its window.
  EXPECT_EQ(invoke("Window > Loudness")["invoked"], "window.loudness");
  json view = view_after_frame();
  EXPECT_EQ(view["ui"]["show_loudness"], true);

  EXPECT_EQ(undo().size(), before + 2);
}

// The bar keeps its tree between frames: a project saved while the program
// runs still appears under File > Recent Projects the next time it is opened.
TEST_F(MenusProgram, ASavedProjectShowsInTheRecentMenuOpenedAgain) {
  start();
  const auto open_recent = [&] {
    EXPECT_TRUE(click("File"));
    EXPECT_TRUE(click("File > Recent Projects"));
    return view_after_frame();
  };
  json view = open_recent();
  EXPECT_TRUE(centre(view, "File > Recent Projects > ")) << view["menu_bar"].dump();
  ASSERT_TRUE(click("File"));  // closes the menu again

  const std::string saved = (dir_ / "home" / "Kept.kelx").string();
  result(call("session.save_as", {{"path", saved}}));
  view_after_frame();
  view = open_recent();
  EXPECT_TRUE(centre(view, "File > Recent Projects > " + saved)) << view["menu_bar"].dump();
  EXPECT_FALSE(centre(view, "File > Recent Projects > "));
}

}  // namespace menus_program_test
