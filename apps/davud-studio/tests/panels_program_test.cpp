// The docked Undo History, Markers and Tracks lists in the real program,
// driven only through the control server: a click on a history row travels
// to its step, a marker renamed in its row and a track row dragged to a new
// place are one named undo step each, and the panels are drawn in the light
// and the dark theme (pixels read by ImageMagick and by the tests).

#include "program_fixture.h"
#include "program_picture.h"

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

// The Tracks panel's rows, found on the screen by the selected row's fill,
// reordered by a drag through the control server: one "Move Track" step,
// and the project saved and opened again keeps the new order.
class TracksPanelProgram : public program_test::LiveProgram {
 protected:
  program_test::Picture shot(const std::string& name) {
    const auto path = dir_ / "home" / (name + ".png");
    ask({program_test::ui("ui.move", {{"x", 3}, {"y", 3}})});
    ask({program_test::ui("ui.screenshot", {{"path", path.string()}})});
    return program_test::load(path);
  }
  // The selected track row: the top of the first run of 17 rows whose
  // pixels are the selected fill for at least 100 points, and its middle x.
  static std::optional<std::pair<int, int>> selected_row(const program_test::Picture& p, std::array<int, 3> fill) {
    int run = 0;
    int middle = 0;
    for (int y = 0; y < p.height; ++y) {
      int longest = 0, length = 0, end = 0;
      for (int x = 0; x < p.width; ++x) {
        length = program_test::distance(p.at(x, y), fill) <= 4 ? length + 1 : 0;
        if (length > longest) {
          longest = length;
          end = x;
        }
      }
      if (longest >= 100) {
        if (run == 0) middle = end - longest / 2;
        ++run;
        continue;
      }
      if (run >= 15 && run <= 19) return std::pair{middle, y - run};
      run = 0;
    }
    return std::nullopt;
  }
  // The names of the tracks made here, in session order (the master bus left out).
  std::vector<std::string> order(const json& session) {
    std::vector<std::string> out;
    for (const auto& t : session["tracks"]) {
      const auto name = t["name"].get<std::string>();
      if (name != "Master 1") out.push_back(name);
    }
    return out;
  }
};

TEST_F(TracksPanelProgram, DraggedTrackRowMovesTheTrackAsOneStepAndReopensEqual) {
  start(/*empty_settings=*/true);
  std::vector<std::uint64_t> ids;
  for (const char* name : {"Kick", "Snare", "Bass", "Keys"}) {
    ids.push_back(result(program_test::call("track.new", {{"name", name}, {"kind", "audio"}}))["tracks"][0].get<std::uint64_t>());
  }
  // The docked Tracks panel opened as its shortcut opens it.
  ask({program_test::ui("ui.set", {{"theme", "light"}}), program_test::call("window.track_list")});
  const std::array<int, 3> fill{174, 196, 226};
  // Selecting the first and then the third track shows where rows lie and how far apart.
  ask({program_test::call("edit.select", {{"tracks", json::array({ids[0]})}, {"exact", true}})});
  const auto first = selected_row(shot("first_selected"), fill);
  ASSERT_TRUE(first) << "the selected first row is on screen";
  ask({program_test::call("edit.select", {{"tracks", json::array({ids[2]})}, {"exact", true}})});
  const auto third = selected_row(shot("third_selected"), fill);
  ASSERT_TRUE(third);
  const double pitch = (third->second - first->second) / 2.0;
  ASSERT_GT(pitch, 16.0);
  ASSERT_LT(pitch, 30.0);

  const std::size_t before = result(program_test::call("engine.history"))["undo"].size();
  // The first row dragged into the gap below the last one.
  const double x = first->first;
  const double from = first->second + 8.5;
  ask({program_test::ui("ui.drag", {{"x", x}, {"y", from}, {"to_x", x}, {"to_y", from + 3 * pitch + 12}, {"steps", 12}})});
  const json undo = result(program_test::call("engine.history"))["undo"];
  ASSERT_EQ(undo.size(), before + 1) << undo.dump();
  EXPECT_EQ(undo.back(), "Move Track");
  const auto saved_path = dir_ / "home" / "order.dvd";
  ask({program_test::call("session.save_copy", {{"path", saved_path.string()}})});
  const json saved = json::parse(read_file(saved_path));
  EXPECT_EQ(order(saved), (std::vector<std::string>{"Snare", "Bass", "Keys", "Kick"}));

  ask({program_test::call("session.open", {{"path", saved_path.string()}})});
  const auto again_path = dir_ / "home" / "order-again.dvd";
  ask({program_test::call("session.save_copy", {{"path", again_path.string()}})});
  EXPECT_EQ(json::parse(read_file(again_path))["tracks"], saved["tracks"]);
}

}  // namespace panels_program_test
