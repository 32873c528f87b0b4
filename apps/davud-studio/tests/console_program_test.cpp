// The console in the real program, driven only through the control server:
// the main window switched to the console, a fader dragged, a level typed
// with a comma and a unit, a pan knob turned and a mute switched, each one
// undo step of its own.

#include "program_fixture.h"

namespace console_program_test {

using program_test::json;
using program_test::ProgramRun;

class ConsoleProgramTest : public program_test::ProgramTest {};

json request(const char* id, const char* method, json params = json::object()) {
  return {{"id", id}, {"method", method}, {"params", std::move(params)}};
}

json engine(const char* id, const char* command, json params = json::object()) {
  return request(id, "engine.execute", {{"command", command}, {"params", std::move(params)}});
}

TEST_F(ConsoleProgramTest, FaderTypedLevelPanAndMuteThroughTheWindow) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // A fresh 1600 x 1000 window shows the first strip at the left edge of the
  // console: its fader cap at (28, 778), its pan knob at (56, 624), its mute
  // key at (81, 692) and its level readout at (56, 939).
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {engine("track", "track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       request("mix", "ui.set", {{"window", "Mix"}}),
       request("frame", "ui.screenshot"),
       request("fader", "ui.drag", {{"x", 28}, {"y", 778}, {"to_x", 28}, {"to_y", 840}, {"steps", 12}}),
       engine("dragged", "engine.history"),
       request("readout", "ui.click", {{"x", 56}, {"y", 939}}),
       request("typed", "ui.text", {{"text", "-6,5 dB"}}),
       request("enter", "ui.key", {{"key", "Enter"}}),
       request("pan", "ui.drag", {{"x", 56}, {"y", 624}, {"to_x", 96}, {"to_y", 624}, {"steps", 12}}),
       request("mute", "ui.click", {{"x", 81}, {"y", 692}}),
       engine("history", "engine.history"),
       engine("saved", "session.save_copy", {{"path", (dir_ / "home" / "copy.dvd").string()}})});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 13U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();

  // The drag is one step; the level typed right after it folds into it.
  EXPECT_EQ(run.replies[4]["result"]["undo"], json::array({"New...", "Set Volume"}));
  EXPECT_EQ(run.replies[10]["result"]["undo"], json::array({"New...", "Set Volume", "Set Pan", "Mute"}));
  // What the saved document holds.
  const json saved = json::parse(program_test::read_file(dir_ / "home" / "copy.dvd"));
  const json& track = saved["tracks"][0];
  EXPECT_EQ(track["name"], "Vox");
  EXPECT_FLOAT_EQ(track["mixer"]["volume_db"].get<float>(), -6.5F);
  EXPECT_GT(track["mixer"]["pan"][0].get<float>(), 0.2F);
  EXPECT_TRUE(track["mixer"]["mute"].get<bool>());
}

}  // namespace console_program_test
