// The running program with its window minimised by a window manager (twm
// under a virtual X server, driven with xdotool): its frames go on unpainted,
// yet a screenshot asked for through the control port is painted and answered
// with the window's picture, and scripted input is still delivered.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/b64.h"
#include "program_fixture.h"

namespace hidden_window_program_test {

using program_test::json;
using program_test::read_file;
using program_test::ui;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

class HiddenWindowProgram : public program_test::ProgramTest {
 protected:
  void start() {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    // twm places new windows itself (by default it waits for a click to place them).
    const auto rc = dir_ / "twmrc";
    std::ofstream(rc) << "RandomPlacement\nUsePPosition \"on\"\nNoTitle\n";
    const std::string shell = "echo \"$DISPLAY $XAUTHORITY\" > '" + (dir_ / "display.txt").string() +
                              "'; /usr/bin/twm -f '" + rc.string() + "' >/dev/null 2>&1 & sleep 0.5; exec \"$0\" --control 0 --no-audio";
    program_.emplace(dir_,
                     std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "/bin/sh",
                                              "-c", shell, DAVUD_STUDIO_EXE},
                     env);
    port_ = program_->port();
    ASSERT_TRUE(port_.has_value()) << read_file(dir_ / "err.txt");
  }
  json reply(const json& request) {
    auto replies = program_test::converse(*port_, {request});
    return replies.size() == 1 ? replies[0] : json();
  }
  // A command line run on the program's display; its output, or none when it fails.
  std::optional<std::string> on_display(const std::string& command) {
    const std::string display = read_file(dir_ / "display.txt");
    const auto space = display.find(' ');
    if (space == std::string::npos) return std::nullopt;
    std::string auth = display.substr(space + 1);
    while (!auth.empty() && (auth.back() == '\n' || auth.back() == ' ')) auth.pop_back();
    const auto out = dir_ / "command.txt";
    const std::string line = "DISPLAY='" + display.substr(0, space) + "' XAUTHORITY='" + auth + "' /usr/bin/timeout 30 " + command + " > '" +
                             out.string() + "' 2>&1";
    if (std::system(line.c_str()) != 0) return std::nullopt;
    return read_file(out);
  }
  // The picture of an inline screenshot reply.
  static Picture picture_of(const json& answer) {
    Picture picture;
    const auto png = davud_model::b64::decode(answer["result"].value("png_base64", std::string()));
    if (!png) return picture;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &picture.width,
                                                  &picture.height, &channels, 4);
    if (pixels) {
      picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 4);
      stbi_image_free(pixels);
    }
    return picture;
  }
  void TearDown() override {
    if (!program_ || !port_) return;
    (void)program_test::converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program_->finish();
    EXPECT_EQ(run.status, 0) << run.err;
  }

  std::optional<program_test::Spawned> program_;
  std::optional<int> port_;
};

TEST_F(HiddenWindowProgram, AMinimisedWindowStillAnswersScreenshotsAndScriptedInput) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v twm >/dev/null"), 0)
      << "twm and xdotool are needed (scripts/setup)";
  start();
  ASSERT_TRUE(reply(ui("ui.inspect")).value("ok", false));
  const json shown = reply(ui("ui.screenshot"));
  ASSERT_TRUE(shown.value("ok", false)) << shown.dump();
  const Picture before = picture_of(shown);
  ASSERT_GT(before.width, 0);

  const auto found = on_display("/usr/bin/xdotool search --sync --class org.davud.DavudFree");
  ASSERT_TRUE(found.has_value()) << "the program's window is listed";
  const std::string window = found->substr(0, found->find('\n'));
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowminimize --sync " + window).has_value());
  // The window manager holds it iconic and the X server shows nothing of it.
  const auto state = on_display("/usr/bin/xprop -id " + window + " WM_STATE");
  ASSERT_TRUE(state.has_value());
  EXPECT_NE(state->find("Iconic"), std::string::npos) << *state;
  const auto map = on_display("/usr/bin/xwininfo -id " + window);
  ASSERT_TRUE(map.has_value());
  EXPECT_NE(map->find("IsUnMapped"), std::string::npos) << *map;
  // Focus and minimised state settle in the program's frames before the shot is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(reply(ui("ui.inspect")).value("ok", false));

  const json hidden = reply(ui("ui.screenshot"));
  ASSERT_TRUE(hidden.value("ok", false)) << hidden.dump();
  EXPECT_EQ(hidden["result"]["width"], shown["result"]["width"]);
  EXPECT_EQ(hidden["result"]["height"], shown["result"]["height"]);
  const Picture after = picture_of(hidden);
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  // The same window, painted for the shot: at most a few pixels differ.
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 3 < after.rgba.size(); i += 4) {
    if (std::abs(after.rgba[i] - before.rgba[i]) > 8 || std::abs(after.rgba[i + 1] - before.rgba[i + 1]) > 8 ||
        std::abs(after.rgba[i + 2] - before.rgba[i + 2]) > 8) {
      ++differing;
    }
  }
  EXPECT_LT(differing, after.rgba.size() / 4 / 100) << "pixels that differ from the shown window's picture";
  if (HasFailure()) {
    for (const auto& [name, answer] : {std::pair{"shown.png", shown}, std::pair{"minimised.png", hidden}}) {
      const auto png = davud_model::b64::decode(answer["result"].value("png_base64", std::string()));
      if (png) std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    }
  }

  // Scripted input is delivered too: the move is answered once the toolkit took it.
  const json moved = reply(ui("ui.move", {{"x", 400}, {"y", 300}}));
  EXPECT_TRUE(moved.value("ok", false)) << moved.dump();
  const auto still = on_display("/usr/bin/xprop -id " + window + " WM_STATE");
  ASSERT_TRUE(still.has_value());
  EXPECT_NE(still->find("Iconic"), std::string::npos) << "still minimised: " << *still;
}

}  // namespace hidden_window_program_test
