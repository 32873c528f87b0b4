// The Welcome screen in the running program under a virtual X server,
// reached as a user does: it shows after "Close Project", a click on a
// recent project opens it, "Clear" empties the list and the demo song's
// button then opens a copy of the demo from the Music folder, and the
// Feature Tour card opens the tour, where a row picks another clip and
// Escape goes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace welcome_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

class WelcomeProgram : public program_test::LiveProgram {
 protected:
  void start_with_demo() {
    launch({.settings = "{}", .env = {{"DAVUD_DEMO", (dir_ / "home" / "Installed" / "Sample").string()}}});
  }
  // The screen as the window reports it, once `ready` holds (at most 10 s).
  template <class Ready>
  json welcome_when(Ready ready) {
    json seen;
    for (int i = 0; i < 200; ++i) {
      seen = result(ui("ui.inspect"))["welcome"];
      if (ready(seen)) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the Welcome screen never reached the awaited state: " << seen.dump();
    return seen;
  }
  static const json* control(const json& welcome, const std::string& label) {
    if (!welcome.is_object()) return nullptr;
    for (const auto& c : welcome["controls"])
      if (c["label"] == label) return &c;
    return nullptr;
  }
  // Clicks the middle of a control the screen drew, once it is drawn.
  void click(const std::string& label) {
    const json shown = welcome_when([&](const json& w) { return control(w, label) != nullptr; });
    const json* c = control(shown, label);
    ASSERT_NE(c, nullptr) << label;
    const auto& r = (*c)["rect"];
    const double x = (r[0].get<double>() + r[2].get<double>()) / 2;
    const double y = (r[1].get<double>() + r[3].get<double>()) / 2;
    ask({ui("ui.click", {{"x", x}, {"y", y}})});
  }
  std::string session_path() {
    const json view = result({{"id", "inspect"}, {"method", "session.inspect"}, {"params", json::object()}});
    return view["path"].is_string() ? view["path"].get<std::string>() : std::string();
  }
  std::string path_when(const std::string& wanted) {
    std::string path;
    for (int i = 0; i < 200 && path != wanted; ++i) {
      path = session_path();
      if (path != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return path;
  }
};

TEST_F(WelcomeProgram, RecentProjectDemoAndTourByClicks) {
  const fs::path first = dir_ / "home" / "Songs" / "First Song.kelx";
  const fs::path installed = dir_ / "home" / "Installed" / "Sample";
  fs::create_directories(first.parent_path());
  fs::create_directories(installed);
  start_with_demo();
  // The installed demo and a project of the user's own, both saved by the program.
  ask({call("session.new", {{"name", "Sample"}, {"path", (installed / "Sample.kelx").string()}}),
       call("track.new", {{"name", "Demo Keys"}}), call("session.save")});
  ask({call("session.new", {{"name", "First Song"}, {"path", first.string()}}), call("track.new", {{"name", "Bass"}}),
       call("session.save")});
  // The recent list notes the open project once per frame.
  for (int i = 0; i < 200; ++i) {
    const json recent = result(ui("ui.inspect"))["ui"]["recent_sessions"];
    if (recent.is_array() && std::find(recent.begin(), recent.end(), json(first.string())) != recent.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ask({call("session.close")});

  // Closing the project shows the screen with both in the recent list.
  click("Open First Song");
  EXPECT_EQ(path_when(first.string()), first.string());
  EXPECT_TRUE(result(ui("ui.inspect"))["welcome"].is_null()) << "opening a project closes the screen";

  // Clear, then the demo song's button: its copy in the Music folder opens.
  ask({call("session.close")});
  click("Clear");
  const json cleared = welcome_when([](const json& w) { return control(w, "Open the Demo Song") != nullptr; });
  EXPECT_EQ(control(cleared, "Clear"), nullptr);
  click("Open the Demo Song");
  const fs::path copy = dir_ / "home" / "Music" / "DAVUD" / "Sample" / "Sample.kelx";
  EXPECT_EQ(path_when(copy.string()), copy.string());
  EXPECT_TRUE(fs::is_regular_file(copy));
  const json tracks = result({{"id", "inspect"}, {"method", "session.inspect"}, {"params", json::object()}})["tracks"];
  ASSERT_TRUE(tracks.is_array());
  EXPECT_TRUE(std::any_of(tracks.begin(), tracks.end(), [](const json& t) { return t["name"] == "Demo Keys"; }));

  // The Feature Tour card opens the tour on its first clip; a row picks another; Escape goes back.
  ask({call("session.close")});
  click("Feature Tour");
  const json tour = welcome_when([](const json& w) { return w.is_object() && w["page"] == "tour"; });
  EXPECT_EQ(tour["clip"], 0);
  click("Mix on the Console");
  const json picked = welcome_when([](const json& w) {
    const json* row = control(w, "Mix on the Console");
    return w.is_object() && w["clip"] == 1 && row != nullptr && (*row)["selected"] == true;
  });
  EXPECT_EQ(picked["clip"], 1);
  ask({ui("ui.key", {{"key", "Escape"}})});
  const json start = welcome_when([](const json& w) { return w.is_object() && w["page"] == "start"; });
  EXPECT_NE(control(start, "Feature Tour"), nullptr);
  // Escape on the start page closes the screen.
  ask({ui("ui.key", {{"key", "Escape"}})});
  welcome_when([](const json& w) { return w.is_null(); });
}

}  // namespace welcome_program_test
