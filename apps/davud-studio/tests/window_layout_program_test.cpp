// Where things lie in the running program's window, as a user and a driving
// program see them: nothing but the header bar above the edit window's
// toolbar, and the rectangles ui.inspect reports in the same window points as
// the clicks take, wherever the window stands on the screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"
#include "program_picture.h"

namespace window_layout_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;

// The program on an X screen larger than its window, which the window
// manager-less server leaves where the program centres it, off the corner.
class WindowLayout : public program_test::ProgramTest {
 protected:
  void start(const std::string& screen = "1920x1200", const std::string& settings = "{}") {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    fs::create_directories(dir_ / "cfg");
    std::ofstream(dir_ / "cfg" / "ui.json") << settings;
    program_.emplace(dir_,
                     std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 " + screen + "x24",
                                              DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"},
                     env);
    port_ = program_->port();
    ASSERT_TRUE(port_.has_value()) << program_test::read_file(dir_ / "err.txt");
  }
  void TearDown() override {
    if (!program_) return;
    (void)program_test::converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program_->finish();
    EXPECT_EQ(run.status, 0) << run.err;
  }
  json result(const json& request) {
    const auto replies = program_test::converse(*port_, {request});
    EXPECT_EQ(replies.size(), 1U);
    if (replies.size() != 1) return json();
    EXPECT_TRUE(replies[0].value("ok", false)) << request.dump() << " -> " << replies[0].dump().substr(0, 300);
    return replies[0].value("result", json());
  }
  // The window once two frames have been drawn after what came before.
  json inspect() {
    result(ui("ui.move", {{"x", 3}, {"y", 300}}));
    result(ui("ui.move", {{"x", 4}, {"y", 300}}));
    return result(ui("ui.inspect"));
  }
  program_test::Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / (name + ".png");
    result(ui("ui.screenshot", {{"path", path.string()}}));
    return program_test::load(path);
  }

  std::optional<program_test::Spawned> program_;
  std::optional<int> port_;
};

// The first row at or below `from` of a run of at least `length` equal pixels
// down the column at x; -1 when there is none.
int first_run(const program_test::Picture& picture, int x, int from, int length) {
  int start = from;
  for (int y = from + 1; y < picture.height; ++y) {
    if (picture.at(x, y) != picture.at(x, start)) start = y;
    if (y - start + 1 >= length) return start;
  }
  return -1;
}

// The project's name and its number of tracks are no lines of their own at
// the top left: the edit window's toolbar strip follows the header bar and
// its separator directly, whatever the session holds.
TEST_F(WindowLayout, TheToolbarFollowsTheHeaderBarWithNoLinesBetween) {
  start();
  result(call("session.new", {{"name", "First Song"}}));
  for (int i = 0; i < 4; ++i) result(call("track.new"));
  const json shown = inspect();
  const json timeline_button = shown["header_bar"]["Timeline"];
  ASSERT_TRUE(timeline_button.is_array()) << shown["header_bar"].dump();
  // [x, y, width, height] in window points.
  const int header_bottom = static_cast<int>(std::ceil(timeline_button[1].get<double>() + timeline_button[3].get<double>()));
  const auto picture = shot("top");
  ASSERT_GT(picture.width, 0);
  // Down a column left of the toolbar's first box: the strip is the first
  // run of one colour as tall as the toolbar (78 points).
  const int strip = first_run(picture, 12, header_bottom, 78);
  ASSERT_GT(strip, header_bottom);
  // The bar's lower margin and the separator lie between; one line of text
  // (17 points) would not fit, let alone two.
  EXPECT_LT(strip - header_bottom, 24) << "the toolbar starts " << strip - header_bottom << " points below the header";
}

}  // namespace window_layout_program_test
