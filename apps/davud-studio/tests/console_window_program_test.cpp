// The console in an OS window of its own, in the real program under a virtual
// X server and driven only through the control server: the X server lists the
// window with its title and size, clicks, drags and keys work in it, and it
// comes back at the next start from ui.json. Beside it, the level tip over a
// fader while automation is written, against its picture in both themes.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/studio/png.h"
#include "program_fixture.h"
#include "program_picture.h"

namespace console_window_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::load;
using program_test::Picture;
using program_test::read_file;
using program_test::ui;
using program_test::ui_command;

class ConsoleWindowProgram : public program_test::ScreenProgram {
 protected:
  // A 1600 x 1000 screen: the main window fills it from (0, 0).
  void start(bool audio = false) { start_on_screen({}, audio); }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  bool playing() { return result(ui("ui.inspect")).value("playing", false); }
};

TEST_F(ConsoleWindowProgram, OwnOsWindowTakesClicksDragsAndKeysAndReturnsAtTheNextStart) {
  ASSERT_EQ(std::system("command -v xwininfo >/dev/null"), 0) << "xwininfo is needed";
  start();
  result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  EXPECT_EQ(x_windows().find("\"Untitled - Console\""), std::string::npos) << "no console window before it is asked";
  EXPECT_EQ(result(ui_command("window.mix_separate", {{"value", true}}))["value"], true);
  const json shown = console_window();
  ASSERT_TRUE(shown.is_object()) << "the console is drawn in an OS window of its own";
  // 1100 x 720, centred on the main window.
  EXPECT_EQ(shown["rect"], json::array({250.0, 140.0, 1100.0, 720.0}));
  const std::string tree = x_windows();
  const auto line = tree.find("\"Untitled - Console\"");
  ASSERT_NE(line, std::string::npos) << tree;
  EXPECT_NE(tree.substr(line, tree.find('\n', line) - line).find("1100x720+250+140"), std::string::npos) << tree;
  // The main window shows the Timeline meanwhile.
  EXPECT_EQ(result(ui("ui.inspect"))["ui"]["window"], "Edit");

  // In a 1100 x 720 console the Vox strip's mute key lies at (72, 628) and the
  // master's fader cap at (217, 590), from the window's corner.
  const double x = shown["rect"][0].get<double>();
  const double y = shown["rect"][1].get<double>();
  const auto steps = undo().size();
  result(ui("ui.click", {{"x", x + 72}, {"y", y + 628}}));
  result(ui("ui.drag", {{"x", x + 217}, {"y", y + 590}, {"to_x", x + 217}, {"to_y", y + 630}, {"steps", 10}}));
  const auto now = undo();
  ASSERT_EQ(now.size(), steps + 2) << json(now).dump();
  EXPECT_EQ(now[steps], "Mute");
  EXPECT_EQ(now[steps + 1], "Set Volume");
  const json session = result(call("session.inspect"));
  bool muted = false;
  for (const auto& track : session["tracks"]) muted = muted || (track["name"] == "Vox" && track["mute"] == true);
  EXPECT_TRUE(muted) << session["tracks"].dump().substr(0, 400);

  // The window that has the keyboard runs a key's command once: Space starts
  // the transport, a second Space stops it.
  ASSERT_FALSE(playing());
  result(ui("ui.key", {{"key", "Space"}}));
  (void)result(ui("ui.screenshot"));
  EXPECT_TRUE(playing()) << "Space once starts the transport";
  result(ui("ui.key", {{"key", "Space"}}));
  (void)result(ui("ui.screenshot"));
  EXPECT_FALSE(playing());

  stop();
  EXPECT_NE(read_file(dir_ / "cfg" / "ui.json").find("\"mix_separate\": true"), std::string::npos);
  start();
  ASSERT_TRUE(console_window().is_object()) << "the console opens in its own window again";
  EXPECT_NE(x_windows().find("\"Untitled - Console\""), std::string::npos);
  // Back into the main window by the command.
  EXPECT_EQ(result(ui_command("window.mix_separate", {{"value", false}}))["value"], false);
  bool gone = false;
  for (int attempt = 0; attempt < 50 && !gone; ++attempt) {
    (void)result(ui("ui.screenshot"));
    gone = x_windows().find("\"Untitled - Console\"") == std::string::npos;
  }
  EXPECT_TRUE(gone) << "the OS window closes with the flag";
  EXPECT_TRUE(result(ui("ui.inspect"))["console_window"].is_null());
}

// A loose fader window of its own beside the main window: a key pressed while
// the main window has the keyboard runs its command once, not once for each
// window.
TEST_F(ConsoleWindowProgram, KeysRunOnceWithALooseFaderWindowOpen) {
  start();
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  ASSERT_TRUE(made["tracks"].is_array());
  EXPECT_EQ(result(ui_command("window.track_fader", {{"track", made["tracks"][0]}}))["open"], true);
  bool listed = false;
  for (int attempt = 0; attempt < 50 && !listed; ++attempt) {
    (void)result(ui("ui.screenshot"));
    listed = x_windows().find("\"Vox\"") != std::string::npos;
  }
  ASSERT_TRUE(listed) << "the loose fader is an OS window of its own:\n" << x_windows();
  ASSERT_FALSE(playing());
  result(ui("ui.key", {{"key", "Space"}}));
  (void)result(ui("ui.screenshot"));
  EXPECT_TRUE(playing()) << "Space once starts the transport";
}

// While the transport plays a Touch track, a level set from elsewhere shows
// its tip over the fader cap for three seconds: compared with its picture in
// each theme (DAVUD_REGOLD=1 rewrites them), and its dark box read back.
TEST_F(ConsoleWindowProgram, LevelTipOverTheFaderMatchesItsPictureInBothThemes) {
  start(true);
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  const auto track = made["tracks"][0];
  result(ui("ui.set", {{"window", "Mix"}}));
  result(call("mix.automation_mode", {{"tracks", {track}}, {"mode", "touch"}}));
  result(call("transport.play", {{"from", 0}}));
  const bool regold = std::getenv("DAVUD_REGOLD") != nullptr;
  const fs::path golden_dir = fs::path(DAVUD_STUDIO_TESTS_DIR) / "golden";
  // The Vox strip's fader band in the 1600 x 1000 window.
  constexpr int kLeft = 0, kTop = 650, kWidth = 100, kHeight = 300;
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    result(ui_command("ui.theme", {{"mode", theme}}));
    (void)result(ui("ui.screenshot"));
    const fs::path shot = dir_ / "home" / (std::string("tip_") + theme + ".png");
    // The tip runs three seconds from the change; the shot right after it.
    result(call("mix.volume", {{"track", track}, {"db", -7.0}}));
    result(call("mix.volume", {{"track", track}, {"db", -6.0}}));
    result(ui("ui.screenshot", {{"path", shot.string()}}));
    ASSERT_TRUE(playing());
    const Picture whole = load(shot);
    ASSERT_GE(whole.width, kLeft + kWidth);
    ASSERT_GE(whole.height, kTop + kHeight);
    // The box's fill, (22, 22, 24) in both themes, left of its text.
    std::size_t fill = 0;
    for (int y = kTop; y < kTop + kHeight; ++y) {
      for (int x = kLeft; x < kLeft + kWidth; ++x) fill += program_test::distance(whole.at(x, y), {22, 22, 24}) <= 6;
    }
    EXPECT_GT(fill, 150U) << "the tip's dark box";
    Picture part{kWidth, kHeight, {}};
    for (int y = kTop; y < kTop + kHeight; ++y) {
      for (int x = kLeft; x < kLeft + kWidth; ++x) {
        const auto c = whole.at(x, y);
        part.rgba.insert(part.rgba.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                           static_cast<unsigned char>(c[2]), 255});
      }
    }
    const fs::path golden = golden_dir / (std::string("fader_tip_") + theme + ".png");
    if (regold) {
      ASSERT_TRUE(davud_studio::png::write_rgba(golden, part.width, part.height, part.rgba,
                                                static_cast<std::size_t>(part.width) * 4));
      continue;
    }
    const Picture expected = load(golden);
    ASSERT_EQ(expected.width, kWidth) << golden << " is missing: run once with DAVUD_REGOLD=1";
    ASSERT_EQ(expected.height, kHeight);
    std::size_t differ = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        differ += program_test::distance(expected.at(x, y), {part.rgba[i], part.rgba[i + 1], part.rgba[i + 2]}) > 48;
      }
    }
    EXPECT_LE(differ, static_cast<std::size_t>(0.004 * kWidth * kHeight)) << "this run's picture: " << shot;
  }
}

}  // namespace console_window_program_test
