// The docked Undo History and Markers lists in the real program, driven only
// through the control server: a click on a history row travels to its step,
// a marker renamed in its row is one named undo step, and both panels are
// drawn in the light and the dark theme (pixels read by ImageMagick).

#include "program_fixture.h"

namespace panels_program_test {

using program_test::json;
using program_test::ProgramRun;
using program_test::read_file;
namespace fs = std::filesystem;

class PanelsProgramTest : public program_test::ProgramTest {
 protected:
  // "r,g,b" of one pixel, as ImageMagick reads it.
  std::string pixel(const fs::path& image, int x, int y) {
    const fs::path out = dir_ / "pixel.txt";
    const std::string command = "/usr/bin/convert '" + image.string() + "' -format '%[fx:int(255*p{" +
                                std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
                                std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
                                std::to_string(x) + "," + std::to_string(y) + "}.b)]' info: > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return "convert failed";
    return read_file(out);
  }
};

json request(const char* id, const char* method, json params = json::object()) {
  return {{"id", id}, {"method", method}, {"params", std::move(params)}};
}

json engine(const char* id, const char* command, json params = json::object()) {
  return request(id, "engine.execute", {{"command", command}, {"params", std::move(params)}});
}

TEST_F(PanelsProgramTest, HistoryJumpsAndMarkerRenameThroughThePanels) {
  ASSERT_EQ(std::system("command -v convert >/dev/null"), 0) << "ImageMagick's convert is needed";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const fs::path light = dir_ / "home" / "light.png";
  const fs::path dark = dir_ / "home" / "dark.png";
  // A fresh 1600 x 1000 window shows the two panels floating at the top left:
  // the history's rows 26 points apart from (544, 141) (dots at x = 544), the
  // marker's badge at (24, 115) and its name field from x = 50.
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {engine("track", "track.new", {{"name", "Vox"}, {"kind", "audio"}}),
       engine("marker", "markers.add"),
       request("show", "ui.set", {{"show_undo_history", true}, {"show_marker_list", true}, {"theme", "light"}}),
       request("frame", "ui.screenshot"),
       request("light", "ui.screenshot", {{"path", light.string()}}),
       request("opened", "ui.click", {{"x", 604}, {"y", 141}}),
       engine("back", "engine.history"),
       request("last", "ui.click", {{"x", 604}, {"y", 193}}),
       engine("forth", "engine.history"),
       request("name", "ui.click", {{"x", 85}, {"y", 115}}),
       request("all", "ui.key", {{"key", "A"}, {"ctrl", true}}),
       request("typed", "ui.text", {{"text", "Verse"}}),
       request("enter", "ui.key", {{"key", "Enter"}}),
       engine("renamed", "engine.history"),
       request("theme", "ui.set", {{"theme", "dark"}}),
       request("frame2", "ui.screenshot"),
       request("dark", "ui.screenshot", {{"path", dark.string()}}),
       engine("saved", "session.save_copy", {{"path", (dir_ / "home" / "copy.dvd").string()}})});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 19U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump().substr(0, 300);

  // "Project as opened" undid both steps; the last row redid them.
  EXPECT_EQ(run.replies[6]["result"]["undo"], json::array());
  EXPECT_TRUE(run.replies[6]["result"]["can_redo"].get<bool>());
  EXPECT_EQ(run.replies[8]["result"]["undo"], json::array({"New...", "New Marker"}));
  // The rename is one step of its own.
  EXPECT_EQ(run.replies[13]["result"]["undo"], json::array({"New...", "New Marker", "Edit Marker"}));
  const json saved = json::parse(read_file(dir_ / "home" / "copy.dvd"));
  EXPECT_EQ(saved["markers"][0]["name"], "Verse");

  // The current step's dot in the theme's accent (row 2 before, row 3 after
  // the rename), and the marker badge's default colour in both themes.
  EXPECT_EQ(pixel(light, 540, 192), "62,116,180");
  EXPECT_EQ(pixel(dark, 540, 218), "120,126,255");
  EXPECT_EQ(pixel(light, 15, 114), "236,196,62");
  EXPECT_EQ(pixel(dark, 15, 114), "236,196,62");
}

}  // namespace panels_program_test
