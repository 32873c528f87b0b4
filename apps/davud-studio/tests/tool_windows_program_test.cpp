// The tool windows in the real program, driven only through the control
// server: the MIDI Event List's velocity drag is one undo step and its cross
// deletes a note, typing in the Metadata window's notes is one step, and a
// swatch of the Color Palette paints the selected track. The windows open as
// OS windows of their own, so the whole X screen is read back (ImageMagick)
// to check them in the light and the dark theme.

#include "program_fixture.h"

namespace tool_windows_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

json request(const std::string& id, const char* method, json params = json::object()) {
  return {{"id", id}, {"method", method}, {"params", std::move(params)}};
}

json engine(const std::string& id, const char* command, json params = json::object()) {
  return request(id, "engine.execute", {{"command", command}, {"params", std::move(params)}});
}

// Two frames drawn: the window set has shown what the last request changed.
void settle(std::vector<json>& requests) {
  requests.push_back(request("frame", "ui.screenshot"));
  requests.push_back(request("frame", "ui.screenshot"));
}

class ToolWindowsProgramTest : public program_test::LiveProgram {
 protected:
  static json velocities(const json& notes_reply) {
    json out = json::array();
    for (const auto& note : notes_reply["result"]["notes"]) out.push_back(note["velocity"]);
    return out;
  }
  static json history(const json& reply) { return reply["result"]["undo"]; }
};

TEST_F(ToolWindowsProgramTest, EventListMetadataAndPaletteThroughTheControlServer) {
  ASSERT_EQ(std::system("command -v import >/dev/null && command -v convert >/dev/null"), 0)
      << "ImageMagick's import and convert are needed";
  // The program on a 1920 x 1200 screen: its 1600 x 1000 window at (160, 100);
  // a tool window opens as an OS window of its own, centred on it.
  launch({.screen = "1920x1200"});
  const auto port = port_;

  const auto made = ask(*port, {engine("keys", "track.new", {{"name", "Keys"}, {"kind", "midi"}}),
                                engine("clip", "midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96'000}})});
  ASSERT_EQ(made.size(), 2U);
  const json clip = made[1]["result"]["clip"];
  std::vector<json> setup;
  for (const auto& [pitch, velocity] : std::vector<std::pair<int, int>>{{60, 100}, {64, 90}, {67, 80}}) {
    setup.push_back(engine("note", "midi.note_add",
                           {{"clip", clip}, {"pitch", pitch}, {"start_ticks", (pitch - 60) * 480}, {"velocity", velocity}}));
  }
  setup.push_back(engine("open", "window.event_list", {{"value", true}}));
  settle(setup);
  setup.push_back(engine("before", "engine.history"));
  const auto ready = ask(*port, setup);
  ASSERT_EQ(ready.size(), setup.size());
  const std::size_t steps = history(ready.back()).size();

  // The Event List's rows: velocity fields at x 800, rows at y 359.5 and
  // 380.5 (window points); the delete crosses at x 932.5.
  std::vector<json> drag = {request("drag", "ui.drag", {{"x", 800}, {"y", 380}, {"to_x", 860}, {"to_y", 380}, {"steps", 12}})};
  settle(drag);
  drag.push_back(engine("dragged", "engine.history"));
  drag.push_back(engine("notes", "midi.notes", {{"clip", clip}}));
  const auto dragged = ask(*port, drag);
  ASSERT_EQ(dragged.size(), drag.size());
  const json after_drag = history(dragged[dragged.size() - 2]);
  ASSERT_EQ(after_drag.size(), steps + 1) << after_drag.dump();
  EXPECT_EQ(after_drag.back(), "Edit Note");
  const json moved = velocities(dragged.back());
  EXPECT_EQ(moved[0], 100);
  EXPECT_GT(moved[1].get<int>(), 90) << moved.dump();
  EXPECT_EQ(moved[2], 80);

  std::vector<json> remove = {request("delete", "ui.click", {{"x", 932}, {"y", 359}})};
  settle(remove);
  remove.push_back(engine("deleted", "engine.history"));
  remove.push_back(engine("left", "midi.notes", {{"clip", clip}}));
  const auto removed = ask(*port, remove);
  ASSERT_EQ(removed.size(), remove.size());
  EXPECT_EQ(history(removed[removed.size() - 2]).back(), "Delete Notes");
  EXPECT_EQ(velocities(removed.back()), (json::array({moved[1], 80})));

  // The Metadata window (380 x 260): its notes field fills the window's lower part.
  std::vector<json> notes = {engine("close", "window.event_list", {{"value", false}}),
                             engine("open", "window.metadata", {{"value", true}})};
  settle(notes);
  notes.push_back(request("field", "ui.click", {{"x", 800}, {"y", 600}}));
  notes.push_back(request("type", "ui.text", {{"text", "Verse idea"}}));
  notes.push_back(request("more", "ui.text", {{"text", " here"}}));
  // Leaving the field on the window's own facts keeps the track selection.
  notes.push_back(request("away", "ui.click", {{"x", 700}, {"y", 385}}));
  settle(notes);
  notes.push_back(engine("typed", "engine.history"));
  notes.push_back(engine("saved", "session.save_copy", {{"path", (dir_ / "home" / "copy.dvd").string()}}));
  const auto typed = ask(*port, notes);
  ASSERT_EQ(typed.size(), notes.size());
  const json after_notes = history(typed[typed.size() - 2]);
  ASSERT_EQ(after_notes.size(), steps + 3) << after_notes.dump();
  EXPECT_EQ(after_notes.back(), "Project Notes");
  EXPECT_EQ(json::parse(read_file(dir_ / "home" / "copy.dvd"))["comments"], "Verse idea here");

  // The Color Palette (332 x 250 at (794, 475) on the screen): the target
  // switch and the swatches, in both themes.
  const fs::path light = dir_ / "light.png";
  const fs::path dark = dir_ / "dark.png";
  const fs::path painted = dir_ / "painted.png";
  std::vector<json> open_palette = {engine("close", "window.metadata", {{"value", false}}),
                                    engine("open", "window.color_palette", {{"value", true}}),
                                    request("light", "ui.set", {{"theme", "light"}})};
  settle(open_palette);
  ASSERT_EQ(ask(*port, open_palette).size(), open_palette.size());
  ASSERT_TRUE(grab(light));
  std::vector<json> to_dark = {request("dark", "ui.set", {{"theme", "dark"}})};
  settle(to_dark);
  ASSERT_EQ(ask(*port, to_dark).size(), to_dark.size());
  ASSERT_TRUE(grab(dark));
  // Swatch i's centre: (794 + 31 + 40.25 (i mod 8), 475 + 104.5 + 44.25 (i div 8)).
  const auto swatch = [](int i) {
    return std::pair<double, double>{794 + 31 + 40.25 * (i % 8), 475 + 104.5 + 44.25 * (i / 8)};
  };
  const auto [x12, y12] = swatch(12);
  std::vector<json> paint = {request("paint", "ui.click", {{"x", x12 - 160}, {"y", y12 - 100}})};
  settle(paint);
  paint.push_back(engine("painted", "engine.history"));
  const auto painted_replies = ask(*port, paint);
  ASSERT_EQ(painted_replies.size(), paint.size());
  EXPECT_EQ(history(painted_replies.back()).size(), steps + 4);
  ASSERT_TRUE(grab(painted));
  stop();

  // The segment not chosen ("Clips"): the base grey brightened once.
  const std::map<std::string, std::array<int, 3>> segment = {{"light", {218, 220, 224}}, {"dark", {37, 39, 44}}};
  for (const auto& [theme, image] : {std::pair{std::string("light"), light}, std::pair{std::string("dark"), dark}}) {
    const auto got = pixel(image, 794 + 185, 475 + 58);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], segment.at(theme)[c], 3) << theme << " channel " << c;
    // Swatch 0 is blue, 5 yellow, 8 red, 3 green, whatever the theme.
    const auto blue = pixel(image, swatch(0).first, swatch(0).second);
    EXPECT_GT(blue[2], blue[0] + 30) << theme;
    const auto yellow = pixel(image, swatch(5).first, swatch(5).second);
    EXPECT_GT(yellow[1], yellow[2] + 30) << theme;
    const auto red = pixel(image, swatch(8).first, swatch(8).second);
    EXPECT_GT(red[0], red[1] + 30) << theme;
    const auto green = pixel(image, swatch(3).first, swatch(3).second);
    EXPECT_GT(green[1], green[0] + 30) << theme;
  }
  // The painted track's swatch carries the white ring (2.5 points out from the
  // swatch, grown by 1.5 under the pointer), and swatch 0 lost it.
  // The ring is a line of about one pixel: the brightest of five across it.
  const auto brightest = [&](double x, double y) {
    int best = 0;
    for (int dx = -2; dx <= 2; ++dx) {
      const auto rgb = pixel(painted, x + dx, y);
      best = std::max(best, std::min({rgb[0], rgb[1], rgb[2]}));
    }
    return best;
  };
  EXPECT_GT(brightest(x12 - 17.125 - 1.5 - 2.5, y12), 200);
  EXPECT_LT(brightest(swatch(0).first - 17.125 - 2.5, swatch(0).second), 120);
}

}  // namespace tool_windows_program_test
