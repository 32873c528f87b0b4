// A built-in processor's face in the real program, driven through the
// control server: a compressor inserted on a track, its window opened, its
// first large knob found on the screen by its disc and dragged upwards as
// one named undo step that is saved with the project.

#include "program_fixture.h"
#include "program_picture.h"

namespace faces_program_test {

using program_test::call;
using program_test::json;
using program_test::Picture;
using program_test::ui;

class FacesProgram : public program_test::LiveProgram {
 protected:
  json history() { return result(call("engine.history")).value("undo", json::array()); }
  Picture shot(const std::string& name) {
    const auto path = dir_ / "home" / (name + ".png");
    ask({ui("ui.move", {{"x", 3}, {"y", 3}})});
    ask({ui("ui.screenshot", {{"path", path.string()}})});
    return program_test::load(path);
  }
  // The centre of the leftmost large knob: a disc 52 points across of the
  // knob face's colour, found as rows whose run of that colour is about that long.
  static std::optional<std::pair<int, int>> large_knob(const Picture& p, std::array<int, 3> face) {
    std::optional<std::pair<int, int>> best;
    std::map<int, std::pair<int, int>> open;  // run centre x -> (first row, rows)
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width;) {
        if (program_test::distance(p.at(x, y), face) > 6) {
          ++x;
          continue;
        }
        int end = x;
        while (end < p.width && program_test::distance(p.at(end, y), face) <= 6) ++end;
        const int length = end - x;
        const int centre = (x + end) / 2;
        if (length >= 46 && length <= 55) {
          // The disc's rows share their centre give or take a few pixels of smoothing.
          int key = centre;
          for (int near = centre - 3; near <= centre + 3; ++near) {
            if (const auto found = open.find(near); found != open.end() && found->second.first + found->second.second == y) {
              key = near;
            }
          }
          auto& run = open[key];
          if (run.second == 0 || run.first + run.second != y) run = {y, 0};
          ++run.second;
          // Several rows about the widest part make a disc, not a stray line (the pointer may cut the others).
          if (run.second >= 6 && (!best || key < best->first)) best = std::pair{key, run.first + run.second / 2};
        }
        x = end;
      }
    }
    return best;
  }
};

TEST_F(FacesProgram, CompressorKnobDragIsOneNamedStep) {
  start(/*empty_settings=*/true);
  const json made = result(call("track.new", {{"name", "Bass"}, {"kind", "audio"}, {"format", "stereo"}}));
  ASSERT_TRUE(made["tracks"].is_array() && !made["tracks"].empty()) << made.dump();
  const auto bass = made["tracks"][0].get<std::uint64_t>();
  ASSERT_TRUE(result(call("mix.insert", {{"track", bass}, {"slot", 0}, {"plugin", "compressor"}})).is_object());
  ask({ui("ui.set", {{"theme", "light"}, {"plugin_windows", json::array({json::array({bass, 0})})}})});
  const auto before = history();

  const Picture first = shot("compressor_light");
  ASSERT_GT(first.width, 0);
  const auto knob = large_knob(first, {232, 233, 236});
  ASSERT_TRUE(knob) << "the threshold knob is on screen";
  const auto [x, y] = *knob;
  ask({ui("ui.drag", {{"x", x}, {"y", y}, {"to_x", x}, {"to_y", y - 60}, {"steps", 10}})});
  const auto after = history();
  ASSERT_EQ(after.size(), before.size() + 1) << after.dump();
  EXPECT_EQ(after.back(), "Set Plugin Parameter");

  const auto saved_path = dir_ / "home" / "faces.dvd";
  ask({call("session.save_copy", {{"path", saved_path.string()}})});
  const json saved = json::parse(program_test::read_file(saved_path));
  json threshold;
  for (const auto& t : saved["tracks"]) {
    if (t["name"] == "Bass") threshold = t["mixer"]["inserts"][0]["params"]["threshold"];
  }
  ASSERT_TRUE(threshold.is_number()) << saved.dump().substr(0, 2000);
  EXPECT_GT(threshold.get<double>(), -20.0) << "dragged at " << x << ", " << y;  // up from its default

  // The dark theme draws the same face with its dark knob face.
  ask({ui("ui.set", {{"theme", "dark"}})});
  const Picture dark = shot("compressor_dark");
  EXPECT_TRUE(large_knob(dark, {34, 37, 45}));
}

}  // namespace faces_program_test
