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

class HiddenWindowProgram : public program_test::ScreenProgram {
 protected:
  void start() {
    // twm places new windows itself (by default it waits for a click to place them).
    const auto rc = dir_ / "twmrc";
    std::ofstream(rc) << "RandomPlacement\nUsePPosition \"on\"\nNoTitle\n";
    start_on_screen({}, false, "/usr/bin/twm -f '" + rc.string() + "'");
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
  // xdotool returns once the window is unmapped, which twm may do before it
  // writes the iconic state: on a busy machine that state comes a moment later.
  std::optional<std::string> state;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    state = on_display("/usr/bin/xprop -id " + window + " WM_STATE");
    if (!state || state->find("Iconic") != std::string::npos) break;
  }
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
