// The re-time tool in the running program under a virtual X server, driven
// through the control server as a user would: with the tool picked, a drag
// on an audio clip adds a time point where it is released as one undo step,
// dragging that point again moves it as a second, an Alt-click removes it as
// a third, and undo brings it back; the points are read from the saved project.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace retime_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

class RetimeProgram : public program_test::LiveProgram {
 protected:
  json view_after_frame(float x = 5, float y = 5) {
    ask({ui("ui.move", {{"x", x}, {"y", y}}), ui("ui.move", {{"x", x + 1}, {"y", y}})});
    return result(ui("ui.inspect"));
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json clip() { return result(ui("session.inspect"))["tracks"][0]["clips"][0]; }
  // The first object in `value` holding key `key`, searched depth first.
  static const json* find_key(const json& value, const std::string& key) {
    if (value.is_object() && value.contains(key)) return &value;
    if (value.is_structured()) {
      for (const auto& child : value) {
        if (const json* found = find_key(child, key)) return found;
      }
    }
    return nullptr;
  }
  // The timeline positions of the clip's time points, read from the project
  // as saved (the answer of session.inspect leaves the time points out).
  std::vector<long long> point_positions() {
    const fs::path project = dir_ / "home" / "saved" / "retime.dvd";
    fs::create_directories(project.parent_path());
    ask({call("session.save_as", {{"path", project.string()}})});
    const json saved = json::parse(program_test::read_file(project), nullptr, false);
    const json summary = clip();
    std::vector<long long> out;
    const json* holder = find_key(saved, "retime");
    if (holder == nullptr) return out;
    const long long start = summary["start"].get<long long>();
    const long long offset = summary.value("offset", 0LL);
    for (const auto& point : (*holder)["retime"].value("points", json::array())) {
      out.push_back(start + point["at"].get<long long>() - offset);
    }
    return out;
  }
};

TEST_F(RetimeProgram, PointsAddedMovedAndRemovedOneUndoStepEach) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  // A steady tone: no attack near the points, so none pulls them aside.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
  start(true);
  ask({call("session.new", {{"name", "Retime"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 100}}), call("view.scroll", {{"to", 0}}),
       call("edit.mode", {{"mode", "free_move"}}), call("edit.select_none"), call("edit.retime")});
  const json layout = view_after_frame()["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const float lane_top = layout["rows"][0][1][1].get<float>();
  const float lane_bottom = layout["rows"][0][1][3].get<float>();
  const float middle = (lane_top + lane_bottom) / 2.0F;
  const auto x_of = [&](double sample) { return left + static_cast<float>(sample / 100.0); };
  ASSERT_EQ(clip()["start"], 0) << clip().dump();
  const std::size_t before = undo().size();

  // A drag from an empty spot of the clip: the point is made where the drag ends.
  ask({ui("ui.drag", {{"x", x_of(20'000)}, {"y", middle}, {"to_x", x_of(26'000)}, {"to_y", middle}})});
  view_after_frame();
  auto steps = undo();
  ASSERT_EQ(steps.size(), before + 1) << result(ui("ui.inspect"))["status"];
  ASSERT_EQ(point_positions(), (std::vector<long long>{26'000})) << clip().dump();

  // Dragging the point moves it: a second step.
  ask({ui("ui.drag", {{"x", x_of(26'000)}, {"y", middle}, {"to_x", x_of(30'000)}, {"to_y", middle}})});
  view_after_frame();
  ASSERT_EQ(undo().size(), before + 2) << result(ui("ui.inspect"))["status"];
  EXPECT_EQ(point_positions(), (std::vector<long long>{30'000})) << clip().dump();

  // An Alt-click removes it: a third.
  ask({ui("ui.click", {{"x", x_of(30'000)}, {"y", middle}, {"alt", true}})});
  view_after_frame();
  ASSERT_EQ(undo().size(), before + 3) << result(ui("ui.inspect"))["status"];
  EXPECT_TRUE(point_positions().empty()) << clip().dump();

  // Undo brings the moved point back.
  ask({call("edit.undo")});
  EXPECT_EQ(point_positions(), (std::vector<long long>{30'000})) << clip().dump();
}

}  // namespace retime_program_test
