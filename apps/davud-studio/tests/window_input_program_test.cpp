// Where the window's input goes, in the running program under a virtual X
// server, driven by clicks and keys as a user would: a click or a key that a
// dialog takes does nothing beneath it, keys pressed while one of the
// program's own OS windows has the focus still run their commands once, and
// Escape closes only what is in front.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace window_input_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;

// A second of a 16-bit mono square wave at 48 kHz.
void write_wav(const fs::path& path) {
  constexpr std::uint32_t kFrames = 48000;
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + kFrames * 2);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(48000);
  u32(96000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(kFrames * 2);
  for (std::uint32_t i = 0; i < kFrames; ++i) u16(static_cast<std::uint16_t>((i / 50) % 2 == 0 ? 3000 : -3000));
}

class WindowInput : public program_test::ScreenProgram {
 protected:
  void start() {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed (scripts/setup)";
    start_on_screen();
    result(call("session.new"));
    result(call("track.new"));
  }
  // The window once `frames` frames have been drawn (each pointer move is answered after one).
  json inspect(int frames = 2) {
    for (int i = 0; i < frames; ++i) result(ui("ui.move", {{"x", 1590 + i % 2}, {"y", 990}}));
    return result(ui("ui.inspect"));
  }
  json session() { return result(ui("session.inspect")); }
  void key(const std::string& name, json mods = json::object()) {
    mods["key"] = name;
    result(ui("ui.key", mods));
  }
  void click(double x, double y, const std::string& button = "primary") {
    result(ui("ui.click", {{"x", x}, {"y", y}, {"button", button}}));
  }
  bool playing() { return session()["transport"].value("playing", false); }
  // Gives the program's OS window of that title the keyboard focus, as a
  // window manager does on a click.
  void focus(const std::string& title) {
    const auto found = on_display("/usr/bin/xdotool search --sync --name '^" + title + "$'");
    ASSERT_TRUE(found.has_value() && !found->empty()) << title << " has no OS window: " << x_windows();
    const std::string window = found->substr(0, found->find('\n'));
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + window).has_value());
    (void)inspect();
  }
  // The items drawn of the open menu whose path starts with `prefix`, once
  // `open` says whether one should be open (a popup shows a frame late).
  std::size_t menu_items(const std::string& prefix, bool open) {
    std::size_t count = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      count = 0;
      const json shown = inspect();
      for (const auto& item : shown["menu_bar"]) count += item["path"].get<std::string>().starts_with(prefix + " > ");
      if ((count > 0) == open) break;
    }
    return count;
  }
};

TEST_F(WindowInput, ClicksAndKeysTakenByADialogDoNothingBeneathIt) {
  start();
  const auto clip = dir_ / "home" / "tone.wav";
  write_wav(clip);
  const json layout = inspect()["edit_layout"];
  const double left = layout["timeline"][0].get<double>();
  const double ruler_y = layout["timeline"][1].get<double>() - 45.0;

  // Import Audio moved so that its OK lies over the time ruler.
  ASSERT_EQ(result(ui("ui.menu.invoke", {{"path", "File > Import > Audio..."}}))["dialog"], "path");
  json window = inspect(10)["dialog_window"];
  ASSERT_TRUE(window.is_array()) << window.dump();
  key("A", {{"ctrl", true}});
  result(ui("ui.text", {{"text", clip.string()}}));
  const double ok_dx = window[2].get<double>() - 58.0;
  const double ok_dy = window[3].get<double>() - 24.0;
  const double grip_x = window[0].get<double>() + 60.0;
  const double grip_y = window[1].get<double>() + 8.0;
  result(ui("ui.drag", {{"x", grip_x}, {"y", grip_y}, {"to_x", grip_x},
                        {"to_y", grip_y - (window[1].get<double>() + ok_dy - ruler_y)}}));
  window = inspect(3)["dialog_window"];
  const double ok_x = window[0].get<double>() + ok_dx;
  const double ok_y = window[1].get<double>() + ok_dy;
  ASSERT_NEAR(ok_y, ruler_y, 2.0) << window.dump();
  ASSERT_GT(ok_x, left);
  const auto tracks = session()["tracks"].size();
  click(ok_x, ok_y);
  json after = inspect(6);
  // The import the OK started may take more frames on a loaded machine.
  for (int i = 0; i < 100 && session()["tracks"].size() != tracks + 1; ++i) after = inspect(2);
  EXPECT_TRUE(after["dialog"].is_null());
  EXPECT_EQ(session()["tracks"].size(), tracks + 1) << after["status"];
  EXPECT_EQ(session()["selection"]["start"], 0) << "the click on OK reached the ruler";
  EXPECT_EQ(session()["transport"]["position"], 0);
  // The same point of the ruler, clicked with no dialog over it, moves the cursor.
  click(ok_x, ok_y);
  (void)inspect();
  EXPECT_GT(session()["selection"]["start"].get<std::int64_t>(), 0);

  // Return that picks Export Mix in the command palette opens its dialog and
  // does not also answer it.
  result(call("window.search"));
  (void)inspect();
  result(ui("ui.text", {{"text", "Export Mix"}}));
  (void)inspect();
  key("Enter");
  const json picked = inspect(4);
  EXPECT_EQ(picked["dialog"], "bounce") << picked["status"];
  EXPECT_FALSE(fs::exists(dir_ / "home" / "Untitled Mix.wav"));
  key("Escape");
  EXPECT_TRUE(inspect()["dialog"].is_null());
}

TEST_F(WindowInput, KeysInTheProgramsOwnWindowsRunOnce) {
  start();
  for (const auto& [command, title] : std::vector<std::pair<std::string, std::string>>{
           {"window.system_usage", "Performance"}, {"window.settings", "Settings"}}) {
    result(call(command));
    (void)inspect(4);
    focus(title);
    key("Space");
    EXPECT_TRUE(playing()) << "Space in " << title;
    key("Space");
    EXPECT_FALSE(playing()) << "Space again in " << title;
    result(call(command));
  }
  // Escape closes an open menu of the menu bar while another OS window has the focus.
  result(call("window.system_usage"));
  (void)inspect(4);
  click(118, 9);
  ASSERT_GT(menu_items("File", true), 0U);
  focus("Performance");
  key("Escape");
  EXPECT_EQ(menu_items("File", false), 0U);
}

TEST_F(WindowInput, EscapeClosesOnlyWhatIsInFront) {
  start();
  // The New Tracks dialog with its type list open over it.
  ASSERT_EQ(result(ui("ui.menu.invoke", {{"path", "Track > New..."}}))["dialog"], "new_tracks");
  const json window = inspect(4)["dialog_window"];
  ASSERT_TRUE(window.is_array());
  click(window[0].get<double>() + 273.0, window[1].get<double>() + 36.0);
  ASSERT_TRUE(inspect(4)["outside_menu"].is_object());
  key("Escape");
  json shown = inspect();
  EXPECT_TRUE(shown["outside_menu"].is_null());
  EXPECT_EQ(shown["dialog"], "new_tracks") << "the dialog under the list stays";
  key("Escape");
  EXPECT_TRUE(inspect()["dialog"].is_null());

  // The lane menu.
  const json layout = inspect()["edit_layout"];
  const json& row = layout["rows"][0][1];
  click(layout["timeline"][0].get<double>() + 300.0, (row[1].get<double>() + row[3].get<double>()) / 2.0, "secondary");
  ASSERT_GT(menu_items("Lane", true), 0U);
  key("Escape");
  EXPECT_EQ(menu_items("Lane", false), 0U);
  // A menu of the menu bar, and a second Escape with nothing open changes nothing.
  click(118, 9);
  ASSERT_GT(menu_items("File", true), 0U);
  key("Escape");
  EXPECT_EQ(menu_items("File", false), 0U);
  key("Escape");
  EXPECT_EQ(session()["tracks"].size(), 2U) << "the track made at the start and the master";
}

TEST_F(WindowInput, TypedLevelsTakeTheKeysAndTheHeaderDragFollowsTheFaderLaw) {
  start();
  // The header's volume readout of the first track, dragged down 40 points
  // from 0 dB: the fader travel moves by 40/78 from its 0 dB point at 0.75,
  // below the -24 dB knee, so -24 - 120 (1 - 4 p)^1.5 dB.
  const json layout = inspect()["edit_layout"];
  const double top = layout["rows"][0][1][1].get<double>();
  result(ui("ui.drag", {{"x", 280}, {"y", top + 52.0}, {"to_x", 280}, {"to_y", top + 92.0}, {"steps", 10}}));
  (void)inspect();
  const double p = 0.75 - 40.0 / 78.0;
  EXPECT_NEAR(session()["tracks"][0]["volume_db"].get<double>(), -24.0 - 120.0 * std::pow(1.0 - 4.0 * p, 1.5), 0.01);

  // The console's level readout of that track, typed into with the keyboard:
  // the keys go into the field, none to the key map (Minus zooms out, a
  // digit recalls a marker).
  result(ui("ui.set", {{"window", "Mix"}}));
  (void)inspect(4);
  const json zoom = session()["zoom"];
  click(56, 940);
  (void)inspect();
  const auto main = on_display("/usr/bin/xdotool search --name 'DAVUD FREE'");
  ASSERT_TRUE(main.has_value() && !main->empty());
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + main->substr(0, main->find('\n'))).has_value());
  ASSERT_TRUE(on_display("/usr/bin/xdotool type --delay 40 -- -6").has_value());
  (void)inspect();
  ASSERT_TRUE(on_display("/usr/bin/xdotool key Return").has_value());
  const json after = inspect(3);
  EXPECT_FLOAT_EQ(session()["tracks"][0]["volume_db"].get<float>(), -6.0F);
  EXPECT_EQ(session()["zoom"], zoom);
  EXPECT_EQ(after["status"], "");
}

}  // namespace window_input_program_test
