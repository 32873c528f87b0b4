// The main window's docked panels in the real program, driven only through
// the control server: a panel opened by its setting, a tab dragged to
// another edge, and the layout kept in ui.json for the next start.

#include "program_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "davud/ui/docking/layouts.h"
#include "davud/ui/ui_state.h"

namespace docking_program_test {

using program_test::json;
using program_test::ProgramRun;
using program_test::read_file;

class DockingProgramTest : public program_test::ProgramTest {};

// The side dock on `side` ("Start" or "End") of a stored layout's root split
// and the panels of its first group, or an empty list.
json dock_panels(const json& layout, const std::string& side) {
  const json& split = layout["root"]["Split"];
  for (const char* child : {"first", "second"}) {
    const json& node = split[child];
    if (node.contains("Dock") && node["Dock"]["side"] == side) return node["Dock"]["columns"][0]["groups"][0]["panels"];
  }
  return json::array();
}

// The width of the side-dock column holding the clip list, anywhere in a
// layout tree; 0 when no column holds it.
double clip_list_width(const json& node) {
  if (node.contains("Split")) {
    return std::max(clip_list_width(node["Split"]["first"]), clip_list_width(node["Split"]["second"]));
  }
  if (!node.contains("Dock")) return 0.0;
  for (const auto& column : node["Dock"]["columns"]) {
    for (const auto& group : column["groups"]) {
      for (const auto& panel : group["panels"]) {
        if (panel == "clips") return column["width"].get<double>();
      }
    }
  }
  return 0.0;
}

json floating_panels(const json& layout) {
  json panels = json::array();
  for (const auto& window : layout["floating"]) {
    for (const auto& panel : window["panels"]) panels.push_back(panel);
  }
  return panels;
}

TEST_F(DockingProgramTest, PanelsOpenMoveAndReturnAtTheNextStart) {
  const auto cfg = dir_ / "cfg";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  // The fresh edit layout holds the document view and the clip list docked at
  // the right edge; its tab sits at (1388, 182) of the 1600-point window, under
  // the header bar and the edit window's toolbar strip.
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {{{"id", "markers"}, {"method", "ui.set"}, {"params", {{"show_marker_list", true}}}},
       {{"id", "frame"}, {"method", "ui.screenshot"}},
       {{"id", "drag"},
        {"method", "ui.drag"},
        {"params", {{"x", 1388}, {"y", 182}, {"to_x", 30}, {"to_y", 466}, {"steps", 24}}}},
       {{"id", "after"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 5U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(run.replies[2]["result"], json::object());

  // The first frame after the setting put the Markers window into the layout;
  // the drag moved the clip list to the left edge.
  const json after = run.replies[3]["result"];
  EXPECT_TRUE(after["show_marker_list"].get<bool>());
  EXPECT_EQ(floating_panels(after["docking"]["layout"]), json::array({"memory"})) << after["docking"].dump();
  EXPECT_EQ(dock_panels(after["docking"]["layout"], "Start"), json::array({"clips"})) << after["docking"].dump();
  EXPECT_EQ(dock_panels(after["docking"]["layout"], "End"), json::array());

  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["docking"], after["docking"]);
  EXPECT_TRUE(saved["show_marker_list"].get<bool>());
  EXPECT_TRUE(saved["show_clip_list"].get<bool>());

  // The next start shows the same layout and keeps it.
  const ProgramRun again = run_windowed({"--no-audio"}, env,
                                        {{{"id", "frame"}, {"method", "ui.screenshot"}},
                                         {{"id", "state"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(again.replies.size(), 3U) << again.err;
  EXPECT_EQ(again.replies[1]["result"]["docking"], saved["docking"]) << again.replies[1].dump();
  EXPECT_EQ(json::parse(read_file(cfg / "ui.json"))["docking"], saved["docking"]);
}

// The NoteGrid tab closed from the dock area's own menu: the panel leaves the
// layout and its setting follows.
TEST_F(DockingProgramTest, ClosingATabFromItsMenuClearsThePanelsSetting) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // NoteGrid's tab sits at (43, 606) below the document view, above the edit
  // window's dock tabs and status line; its menu opens at the pointer with
  // "Close Panel" as the third item.
  const ProgramRun run =
      run_windowed({"--no-audio"}, env,
                   {{{"id", "show"}, {"method", "ui.set"}, {"params", {{"show_midi_editor", true}}}},
                    {{"id", "frame"}, {"method", "ui.screenshot"}},
                    {{"id", "menu"}, {"method", "ui.click"}, {"params", {{"x", 43}, {"y", 606}, {"button", "secondary"}}}},
                    {{"id", "frame"}, {"method", "ui.screenshot"}},
                    {{"id", "close"}, {"method", "ui.click"}, {"params", {{"x", 90}, {"y", 654}}}},
                    {{"id", "frame"}, {"method", "ui.screenshot"}},
                    {{"id", "state"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 8U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump().substr(0, 300);
  const json state = run.replies[6]["result"];
  EXPECT_FALSE(state["show_midi_editor"].get<bool>());
  EXPECT_EQ(state["docking"]["layout"].dump().find("\"midi\""), std::string::npos) << state["docking"].dump();
  // Its place is remembered for when it is shown again.
  EXPECT_NE(state["docking"]["hidden"].dump().find("[\"midi\","), std::string::npos) << state["docking"].dump();
}

// A stored layout the program cannot use is replaced by the factory one, and
// the program runs on with the rest of its settings.
TEST_F(DockingProgramTest, ABrokenStoredLayoutFallsBackToTheFactoryOne) {
  const auto cfg = dir_ / "cfg";
  std::filesystem::create_directories(cfg);
  // The document view floating in a window of its own.
  std::ofstream(cfg / "ui.json") << R"({"docking_version": 2, "language": "fr", "docking": {"version": 2,
      "layout": {"root": null, "floating": [{"id": 7, "panels": ["canvas"], "active": 0, "rect": [10, 10, 400, 300]}]}}})";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun run = run_windowed({"--no-audio"}, env,
                                      {{{"id", "frame"}, {"method", "ui.screenshot"}},
                                       {{"id", "state"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 3U) << run.err;
  const json docking = run.replies[1]["result"]["docking"];
  EXPECT_EQ(run.replies[1]["result"]["language"], "fr");
  EXPECT_EQ(dock_panels(docking["layout"], "End"), json::array({"clips"})) << docking.dump();
  EXPECT_EQ(floating_panels(docking["layout"]), json::array());
  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["docking"], docking);
}

// A stored console layout holding the clip list gives way to the factory
// console layout, and the status line says so; the file stays readable, so
// the exit save replaces it in place with everything else the user stored.
TEST_F(DockingProgramTest, AConsoleLayoutWithClipsIsReplacedAndSaidAndTheFileIsKept) {
  const auto cfg = dir_ / "cfg";
  std::filesystem::create_directories(cfg);
  // The user's own edit layout: a wider clip list than the factory's.
  auto mine = davud_ui::docking::edit_default();
  auto& right = *mine.layout.root->as<davud_kit::docking::model::Split<davud_ui::docking::Panel>>()->second;
  auto& clips = *right.as<davud_kit::docking::model::Split<davud_ui::docking::Panel>>();
  clips.size = davud_kit::layout::geometry::SplitSize::fixed_second(300.0F);
  clips.second->as<davud_kit::docking::model::Dock<davud_ui::docking::Panel>>()->columns[0].width = 300.0F;
  const json edit = davud_ui::docking::stored_json(mine);
  const json console_with_clips = davud_ui::docking::stored_json(davud_ui::docking::edit_default());
  std::ofstream(cfg / "ui.json") << json{{"docking_version", 2},
                                         {"language", "fr"},
                                         {"docking", edit},
                                         {"mix_docking", console_with_clips}}
                                        .dump();
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun run = run_windowed({"--no-audio"}, env,
                                      {{{"id", "frame"}, {"method", "ui.screenshot"}},
                                       {{"id", "look"}, {"method", "ui.inspect"}},
                                       {{"id", "state"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 4U) << run.err;
  EXPECT_EQ(run.replies[1]["result"]["status"],
            "Panel layout could not be restored: Clips and MIDI panels belong to the Timeline")
      << run.replies[1].dump().substr(0, 400);
  EXPECT_NE(run.err.find("Panel layout could not be restored: Clips and MIDI panels belong to the Timeline"),
            std::string::npos)
      << run.err;
  const json state = run.replies[2]["result"];
  EXPECT_EQ(state["language"], "fr");
  EXPECT_EQ(clip_list_width(state["docking"]["layout"]["root"]), 300.0) << state["docking"].dump();

  // Nothing was set aside: the one settings file holds the user's edit
  // layout and language beside the factory console layout.
  for (const auto& entry : std::filesystem::directory_iterator(cfg)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("ui.json.")) << entry.path();
  }
  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["language"], "fr");
  EXPECT_EQ(saved["docking"], state["docking"]);
  const auto console = davud_ui::docking::workspace_of(davud_ui::from_json_value(saved).value(), false);
  ASSERT_TRUE(console.has_value()) << console.error();
  EXPECT_EQ(*console, davud_ui::docking::mix_default());

  // The next start reads the file as it is, without a word.
  const ProgramRun again = run_windowed({"--no-audio"}, env, {{{"id", "look"}, {"method", "ui.inspect"}}});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(again.replies.size(), 2U) << again.err;
  EXPECT_EQ(again.replies[0]["result"]["status"], "");
  EXPECT_EQ(again.err.find("could not be restored"), std::string::npos) << again.err;
}

// Over the document view's body a tab is offered no place of its own: the
// view takes no tabs and, while side docks offer their edges, no edge zones
// of its body either. Along the layout's top edge the tab docks above it.
TEST_F(DockingProgramTest, ATabDocksAboveTheDocumentViewFromTheLayoutsTopEdgeAndNotFromItsBody) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // The clip list's tab sits at (1388, 182); the document view's body spans
  // the left of the window from y = 158, the layout's top edge, downwards.
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {{{"id", "frame"}, {"method", "ui.screenshot"}},
       {{"id", "body"},
        {"method", "ui.drag"},
        {"params", {{"x", 1388}, {"y", 182}, {"to_x", 600}, {"to_y", 500}, {"steps", 24}}}},
       {{"id", "frame"}, {"method", "ui.screenshot"}},
       {{"id", "kept"}, {"method", "ui.set"}, {"params", json::object()}},
       {{"id", "edge"},
        {"method", "ui.drag"},
        {"params", {{"x", 1388}, {"y", 182}, {"to_x", 600}, {"to_y", 163}, {"steps", 24}}}},
       {{"id", "frame"}, {"method", "ui.screenshot"}},
       {{"id", "docked"}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 8U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump().substr(0, 300);
  const json kept = run.replies[3]["result"]["docking"]["layout"];
  EXPECT_EQ(clip_list_width(kept["root"]), 230.0) << kept.dump();
  const json docked = run.replies[6]["result"]["docking"]["layout"]["root"];
  ASSERT_TRUE(docked.contains("Split")) << docked.dump();
  EXPECT_EQ(docked["Split"]["axis"], "Vertical") << docked.dump();
  EXPECT_EQ(docked["Split"]["first"], json({{"Tabs", {{"active", 0}, {"panels", {"clips"}}}}})) << docked.dump();
  EXPECT_EQ(docked["Split"]["second"], json({{"Tabs", {{"active", 0}, {"panels", {"canvas"}}}}})) << docked.dump();
}

}  // namespace docking_program_test
