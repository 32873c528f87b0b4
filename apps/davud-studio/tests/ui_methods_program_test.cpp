// The window's own control methods on the running program: a menu item run by
// its path, scripted pointer, key, wheel and pinch input, the UI inspection
// and screenshots, judged by ffprobe and ImageMagick rather than by ourselves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace ui_methods_program_test {

using program_test::json;
using program_test::ProgramRun;
using program_test::read_file;
namespace fs = std::filesystem;

class UiMethodsProgram : public program_test::ProgramTest {
 protected:
  // "codec,width,height" of an image as ffprobe reads it.
  std::string probe(const fs::path& image) {
    const fs::path out = dir_ / (image.stem().string() + ".probe");
    const std::string command = "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries"
                                " stream=codec_name,width,height -of csv=p=0 '" + image.string() + "' > '" +
                                out.string() + "'";
    if (std::system(command.c_str()) != 0) return "ffprobe failed";
    std::string text = read_file(out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Pixels that differ between two images, by ImageMagick's compare.
  long differing_pixels(const fs::path& a, const fs::path& b) {
    const fs::path out = dir_ / "ae.txt";
    const std::string command =
        "/usr/bin/compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2> '" + out.string() + "'";
    (void)std::system(command.c_str());
    return std::atol(read_file(out).c_str());
  }
};

TEST_F(UiMethodsProgram, MenuItemsInputQueriesAndScreenshotsWorkThroughTheControlServer) {
  ASSERT_EQ(std::system("command -v ffprobe >/dev/null && command -v compare >/dev/null"), 0)
      << "ffprobe and ImageMagick's compare are needed";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const fs::path before = dir_ / "home" / "before.png";
  const fs::path after = dir_ / "home" / "after.png";
  const std::vector<json> requests = {
      {{"id", "inspect"}, {"method", "ui.inspect"}},
      {{"id", "before"}, {"method", "ui.screenshot"}, {"params", {{"path", before.string()}}}},
      {{"id", "menu"}, {"method", "ui.menu.invoke"}, {"params", {{"path", "Window > Clip Library"}}}},
      {{"id", "after"}, {"method", "ui.screenshot"}, {"params", {{"path", after.string()}}}},
      {{"id", "click"}, {"method", "ui.click"}, {"params", {{"x", 400}, {"y", 600}}}},
      {{"id", "key"}, {"method", "ui.key"}, {"params", {{"key", "Escape"}}}},
      {{"id", "wheel"}, {"method", "ui.scroll"}, {"params", {{"x", 400}, {"y", 600}, {"dy", -3}, {"unit", "line"}}}},
      {{"id", "trackpad"}, {"method", "ui.scroll"}, {"params", {{"x", 400}, {"y", 600}, {"dy", -40}}}},
      {{"id", "zoom"}, {"method", "ui.zoom"}, {"params", {{"x", 400}, {"y", 600}, {"factor", 1.25}}}},
      {{"id", "inline"}, {"method", "ui.screenshot"}},
      {{"id", "missing"}, {"method", "ui.menu.invoke"}, {"params", {{"path", "Nowhere > Nothing"}}}},
      {{"id", "list"}, {"method", "ui.menu.list"}},
  };
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  std::map<std::string, json> reply;
  for (const auto& r : run.replies) reply[r["id"].get<std::string>()] = r;

  // The inspection: the window's size, the transport and the settings.
  const json& view = reply["inspect"]["result"];
  ASSERT_EQ(reply["inspect"]["ok"], true) << reply["inspect"].dump();
  ASSERT_TRUE(view["window_size"].is_array());
  const int width = static_cast<int>(view["window_size"][0].get<double>());
  const int height = static_cast<int>(view["window_size"][1].get<double>());
  EXPECT_EQ(view["playing"], false);
  EXPECT_EQ(view["audio_device"], nullptr);  // audio off
  EXPECT_TRUE(view["ui"].is_object());
  EXPECT_TRUE(view["edit_layout"].is_object());

  // The menu item opened the Clip List: the window looks different afterwards.
  EXPECT_EQ(reply["menu"], json({{"id", "menu"}, {"ok", true},
                                 {"result", {{"dialog", nullptr}, {"invoked", "window.clip_list"}}}}));
  EXPECT_EQ(reply["missing"]["error"], "menu item `Nowhere > Nothing` is not implemented yet");
  ASSERT_EQ(reply["before"]["ok"], true) << reply["before"].dump();
  ASSERT_EQ(reply["after"]["ok"], true) << reply["after"].dump();
  const std::string expected = "png," + std::to_string(width) + "," + std::to_string(height);
  EXPECT_EQ(probe(before), expected);
  EXPECT_EQ(probe(after), expected);
  EXPECT_GT(differing_pixels(before, after), 1000);

  // Scripted input is answered once it reached the window.
  EXPECT_EQ(reply["click"], json({{"id", "click"}, {"ok", true}, {"result", json::object()}}));
  EXPECT_EQ(reply["key"], json({{"id", "key"}, {"ok", true}, {"result", json::object()}}));
  EXPECT_EQ(reply["wheel"], json({{"id", "wheel"}, {"ok", true}, {"result", {{"source", "wheel"}}}}));
  EXPECT_EQ(reply["trackpad"], json({{"id", "trackpad"}, {"ok", true}, {"result", {{"source", "trackpad"}}}}));
  EXPECT_EQ(reply["zoom"], json({{"id", "zoom"}, {"ok", true}, {"result", json::object()}}));

  // The inline screenshot is a PNG of the same size.
  ASSERT_EQ(reply["inline"]["ok"], true) << reply["inline"].dump().substr(0, 300);
  const fs::path text = dir_ / "inline.b64";
  const fs::path png = dir_ / "inline.png";
  std::ofstream(text) << reply["inline"]["result"]["png_base64"].get<std::string>();
  ASSERT_EQ(std::system(("/usr/bin/base64 -d '" + text.string() + "' > '" + png.string() + "'").c_str()), 0);
  EXPECT_EQ(probe(png), expected);

  // Every catalogue item is listed, the application's own with their commands.
  bool clip_library = false;
  for (const auto& item : reply["list"]["result"]) {
    if (item["path"] == "Window > Clip Library") clip_library = item["command"] == "window.clip_list";
  }
  EXPECT_TRUE(clip_library);
}

}  // namespace ui_methods_program_test
