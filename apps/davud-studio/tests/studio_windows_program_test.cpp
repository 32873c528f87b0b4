// The studio windows in the real program, driven only through the control
// server: each window.* command opens its window; with "Write to Clip" on,
// clicks on the MIDI Keyboard's keys write notes into the edited clip, one
// undo step each; a click on an Automation row changes the mode as one
// step. The windows open as OS windows of their own, so the whole X screen
// is read back (ImageMagick) to find the keys and rows and to check them in
// the light and the dark theme.

#include "program_fixture.h"

namespace studio_windows_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

json request(const std::string& id, const char* method, json params = json::object()) {
  return {{"id", id}, {"method", method}, {"params", std::move(params)}};
}

json engine(const std::string& id, const char* command, json params = json::object()) {
  return request(id, "engine.execute", {{"command", command}, {"params", std::move(params)}});
}

void settle(std::vector<json>& requests) {
  requests.push_back(request("frame", "ui.screenshot"));
  requests.push_back(request("frame", "ui.screenshot"));
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

// The main window lies at (160, 100) on the screen; control points are its own.
constexpr double kLeft = 160;
constexpr double kTop = 100;

class StudioWindowsProgramTest : public program_test::LiveProgram {
 protected:
  // One line of pixels of an image: a column at x or a row at y.
  std::vector<Rgb> line(const fs::path& image, bool column, int at) {
    const fs::path out = dir_ / "line.txt";
    const std::string crop = column ? "1x1200+" + std::to_string(at) + "+0" : "1920x1+0+" + std::to_string(at);
    const std::string command = "/usr/bin/convert '" + image.string() + "' -crop " + crop +
                                " +repage -depth 8 -format '%[fx:0]' txt:- | tail -n +2 | sed -E "
                                "'s/^[^(]*\\(([0-9]+),([0-9]+),([0-9]+).*/\\1 \\2 \\3/' > '" +
                                out.string() + "'";
    std::vector<Rgb> pixels;
    if (std::system(command.c_str()) != 0) return pixels;
    std::istringstream in(read_file(out));
    Rgb rgb{};
    while (in >> rgb[0] >> rgb[1] >> rgb[2]) pixels.push_back(rgb);
    return pixels;
  }
  // The longest run of pixels near `want`: (first, length).
  static std::pair<int, int> longest(const std::vector<Rgb>& pixels, const Rgb& want, int from = 0, int to = 1 << 30,
                                     int tolerance = 3) {
    std::pair<int, int> best{-1, 0};
    int start = -1;
    for (int i = from; i <= std::min<int>(to, static_cast<int>(pixels.size())); ++i) {
      const bool in = i < static_cast<int>(pixels.size()) && i < to && near(pixels[i], want, tolerance);
      if (in && start < 0) start = i;
      if (!in && start >= 0) {
        if (i - start > best.second) best = {start, i - start};
        start = -1;
      }
    }
    return best;
  }
  static json history(const json& reply) { return reply["result"]["undo"]; }
};

TEST_F(StudioWindowsProgramTest, KeysWriteStepsAndARowSetsTheMode) {
  ASSERT_EQ(std::system("command -v import >/dev/null && command -v convert >/dev/null"), 0)
      << "ImageMagick's import and convert are needed";
  launch({.screen = "1920x1200"});
  const auto port = port_;

  // Each window command opens its window.
  std::vector<json> opening;
  for (const char* id : {"window.disk_usage", "window.automation", "window.midi_keyboard", "window.renderer"}) {
    opening.push_back(engine(id, id, {{"value", true}}));
  }
  settle(opening);
  for (const char* id : {"window.disk_usage", "window.automation", "window.renderer"}) {
    opening.push_back(engine(id, id, {{"value", false}}));
  }
  const auto opened = ask(*port, opening);
  ASSERT_EQ(opened.size(), opening.size());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(opened[i]["result"]["value"], true) << opening[i].dump();

  const auto made = ask(*port, {engine("keys", "track.new", {{"name", "Keys"}, {"kind", "instrument"}}),
                                engine("clip", "midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 192'000}}),
                                engine("select", "edit.select", {{"tracks", {"Keys"}}}),
                                engine("home", "transport.locate", {{"at", 0}})});
  ASSERT_EQ(made.size(), 4U);
  const json clip = made[1]["result"]["clip"];
  std::vector<json> light = {request("light", "ui.set", {{"theme", "light"}})};
  settle(light);
  light.push_back(engine("before", "engine.history"));
  const auto lit = ask(*port, light);
  ASSERT_EQ(lit.size(), light.size());
  const std::size_t steps = history(lit.back()).size();
  const fs::path shot = dir_ / "keyboard-light.png";
  ASSERT_TRUE(grab(shot));

  // The keys: the longest white face (250, 250, 252) of some columns around
  // the middle of the screen (a white key's middle, clear of black keys),
  // the well (light: 224, 226, 228) to their left.
  int face_top = -1;
  int face_height = 0;
  for (int x = 900; x <= 1020; x += 6) {
    const auto [top, height] = longest(line(shot, true, x), {250, 250, 252});
    if (height > face_height) std::tie(face_top, face_height) = std::pair{top, height};
  }
  ASSERT_GT(face_height, 100) << "no white key at the middle of the screen";
  const int face_bottom = face_top + face_height;  // 10 points above the keys' bottom edge
  const auto row = line(shot, false, face_bottom - 20);
  int well_left = -1;
  for (int x = 0; x < static_cast<int>(row.size()); ++x) {
    if (near(row[x], {224, 226, 228})) {
      well_left = x;
      break;
    }
  }
  ASSERT_GT(well_left, 0);
  const double key_width = (836.0 - 8.0) / 22.0;
  const double keys_left = well_left + 4.0;
  const auto white_centre = [&](int index) { return keys_left + key_width * (index + 0.5); };
  // Keys area: 178 points, its keys from 5 points below its top to 5 above its bottom.
  const double keys_bottom = face_bottom + 10.0;
  const double keys_top = keys_bottom - 168.0;

  // "Write to Clip": the last item of the header row, 8 points above the keys area.
  // Its left edge: the sound button (at least 150), the stepper (96) and the slider (118), 8 apart.
  // 6 points into the pill, left of its label.
  const double chip_x = well_left + 150.0 + 8.0 + 96.0 + 8.0 + 118.0 + 8.0 + 6.0;
  const auto chip_column = line(shot, true, static_cast<int>(chip_x));
  const auto [chip_top, chip_height] =
      longest(chip_column, {214, 216, 220}, static_cast<int>(keys_top) - 70, static_cast<int>(keys_top) - 5, 1);
  ASSERT_GE(chip_height, 16) << "no chip above the keys";
  std::vector<json> write = {
      request("chip", "ui.click", {{"x", chip_x - kLeft}, {"y", chip_top + chip_height / 2.0 - kTop}})};
  settle(write);
  // A3 (white key 12) near its bottom, then B3 (13) at its middle height.
  const double a3_y = keys_bottom - 2.0;
  const double b3_y = keys_top + 0.8 * 168.0;
  write.push_back(request("a3", "ui.click", {{"x", white_centre(12) - kLeft}, {"y", a3_y - kTop}}));
  settle(write);
  write.push_back(request("b3", "ui.click", {{"x", white_centre(13) - kLeft}, {"y", b3_y - kTop}}));
  settle(write);
  write.push_back(engine("after", "engine.history"));
  write.push_back(engine("notes", "midi.notes", {{"clip", clip}}));
  const auto written = ask(*port, write);
  ASSERT_EQ(written.size(), write.size());
  const json after = history(written[written.size() - 2]);
  ASSERT_EQ(after.size(), steps + 2) << after.dump();
  EXPECT_EQ(after[after.size() - 1], "Add Note");
  EXPECT_EQ(after[after.size() - 2], "Add Note");
  const json notes = written.back()["result"]["notes"];
  ASSERT_EQ(notes.size(), 2U) << notes.dump();
  std::map<int, json> by_pitch;
  for (const auto& n : notes) by_pitch[n["pitch"].get<int>()] = n;
  ASSERT_TRUE(by_pitch.contains(69) && by_pitch.contains(71)) << notes.dump();
  EXPECT_EQ(by_pitch[69]["start"], 0);
  EXPECT_EQ(by_pitch[71]["start"], 480);
  EXPECT_EQ(by_pitch[69]["length"], 480);
  // 100 at the set velocity: near the bottom nearly all of it, at 80 % down 91.
  EXPECT_NEAR(by_pitch[69]["velocity"].get<int>(), 99, 2);
  EXPECT_NEAR(by_pitch[71]["velocity"].get<int>(), 91, 2);

  // The Automation window: the Read row is marked (light: 224, 232, 244);
  // Touch lies two rows below it. A click there is one "Automation Mode" step.
  std::vector<json> automation = {engine("close", "window.midi_keyboard", {{"value", false}}),
                                  engine("open", "window.automation", {{"value", true}})};
  settle(automation);
  ASSERT_EQ(ask(*port, automation).size(), automation.size());
  const fs::path auto_light = dir_ / "automation-light.png";
  ASSERT_TRUE(grab(auto_light));
  const auto rows = line(auto_light, true, 960 + 120);
  const auto [read_top, read_height] = longest(rows, {224, 232, 244});
  ASSERT_GE(read_height, 30) << "no marked row";
  const auto [off_top, off_height] = longest(rows, {204, 206, 210}, 0, read_top);
  ASSERT_GE(off_height, 30) << "no Off row above Read";
  const double pitch = read_top - off_top;
  std::vector<json> touch = {
      request("touch", "ui.click", {{"x", 960 + 120 - kLeft}, {"y", read_top + pitch + read_height / 2.0 - kTop}})};
  settle(touch);
  touch.push_back(engine("moded", "engine.history"));
  const auto touched = ask(*port, touch);
  ASSERT_EQ(touched.size(), touch.size());
  const json moded = history(touched.back());
  ASSERT_EQ(moded.size(), steps + 3) << moded.dump();
  EXPECT_EQ(moded.back(), "Automation Mode");
  std::vector<json> dark = {request("dark", "ui.set", {{"theme", "dark"}})};
  settle(dark);
  ASSERT_EQ(ask(*port, dark).size(), dark.size());
  const fs::path auto_dark = dir_ / "automation-dark.png";
  ASSERT_TRUE(grab(auto_dark));
  stop();

  // The marked row moved to Touch; in the dark theme it is 54, 57, 104.
  const auto after_rows = line(auto_dark, true, 960 + 120);
  const auto [touch_top, touch_height] = longest(after_rows, {54, 57, 104});
  EXPECT_GE(touch_height, 30);
  EXPECT_NEAR(touch_top, read_top + pitch, 3);
}

}  // namespace studio_windows_program_test
