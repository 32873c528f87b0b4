// The long jobs in the real program: a MIDI-to-audio conversion started
// through the control server shows its modal progress dialog, Escape cancels
// it, the session switch asked for while it runs is refused, and so is every
// menu item until it ends.

#include "program_fixture.h"

namespace jobs_program_test {

using program_test::json;
using program_test::ProgramRun;
namespace fs = std::filesystem;

class JobsProgram : public program_test::ProgramTest {
 protected:
  static json command(const std::string& id, const std::string& name, json params = json::object()) {
    return {{"id", id}, {"method", "command"}, {"params", {{"command", name}, {"params", params}}}};
  }
  static json request(const std::string& id, const std::string& method, json params = json::object()) {
    return {{"id", id}, {"method", method}, {"params", params}};
  }
};

TEST_F(JobsProgram, ConversionShowsItsDialogRefusesSwitchesAndEscapeCancelsIt) {
  const bool judge = std::system("command -v compare >/dev/null") == 0;
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const fs::path during = dir_ / "home" / "during.png";
  const fs::path after = dir_ / "home" / "after.png";
  const std::vector<json> requests = {
      // A long bass part, the longest the band plays at a slow tempo: its
      // rendering outlasts the requests below by far (at 120 BPM a faster
      // render was over before Escape reached it).
      command("slow", "event.tempo", {{"bpm", 30}}),
      command("band", "band.ask", {{"text", "add a walking bass, 512 bars"}}),
      command("select", "edit.select_all"),
      command("convert", "track.midi_to_audio"),
      request("running", "ui.inspect"),
      request("menu_busy", "ui.menu.invoke", {{"path", "Window > Console"}}),
      command("switch", "session.new"),
      request("still", "ui.inspect"),
      request("frame", "ui.screenshot"),
      request("during", "ui.screenshot", {{"path", during.string()}}),
      request("escape", "ui.key", {{"key", "Escape"}}),
      request("after", "ui.inspect"),
      request("frame2", "ui.screenshot"),
      request("after_shot", "ui.screenshot", {{"path", after.string()}}),
      request("session", "session.inspect"),
      request("menu_free", "ui.menu.invoke", {{"path", "Window > Console"}}),
  };
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  std::map<std::string, json> reply;
  for (const auto& r : run.replies) reply[r["id"].get<std::string>()] = r;
  ASSERT_EQ(reply["slow"]["ok"], true) << reply["slow"].dump();
  ASSERT_EQ(reply["band"]["ok"], true) << reply["band"].dump();
  ASSERT_EQ(reply["convert"]["ok"], true) << reply["convert"].dump();
  EXPECT_GE(reply["convert"]["result"]["started"].get<int>(), 1) << reply["convert"].dump();
  EXPECT_EQ(reply["running"]["result"]["dialog"], "to_audio_progress") << reply["running"].dump();
  EXPECT_EQ(reply["switch"]["ok"], false);
  EXPECT_NE(reply["switch"].dump().find("Finish or cancel the conversion first"), std::string::npos)
      << reply["switch"].dump();
  EXPECT_EQ(reply["still"]["result"]["dialog"], "to_audio_progress");
  // Menu items are disabled while the conversion runs, and picked again once it is over.
  EXPECT_EQ(reply["menu_busy"]["ok"], false) << reply["menu_busy"].dump();
  EXPECT_NE(reply["menu_busy"].dump().find("disabled while the application is busy"), std::string::npos)
      << reply["menu_busy"].dump();
  EXPECT_EQ(reply["menu_free"]["ok"], true) << reply["menu_free"].dump();
  EXPECT_EQ(reply["menu_free"]["result"]["invoked"], "window.mix") << reply["menu_free"].dump();
  EXPECT_EQ(reply["after"]["result"]["dialog"], nullptr) << reply["after"].dump();
  EXPECT_EQ(reply["after"]["result"]["status"], "Conversion cancelled") << reply["after"].dump();
  EXPECT_EQ(reply["during"]["ok"], true) << reply["during"].dump();
  EXPECT_EQ(reply["after_shot"]["ok"], true) << reply["after_shot"].dump();
  if (judge) {
    ASSERT_TRUE(fs::exists(during) && fs::exists(after));
    // The modal dialog dims the window behind it: most pixels differ once it is gone.
    const fs::path out = dir_ / "differing.txt";
    (void)std::system(("/usr/bin/compare -metric AE '" + during.string() + "' '" + after.string() + "' null: 2> '" +
                       out.string() + "'").c_str());
    const std::string differing = program_test::read_file(out);
    EXPECT_GT(std::atof(differing.c_str()), 100000.0) << differing;
  }
  // Nothing of the cancelled track was placed: no audio track came in.
  for (const auto& track : reply["session"]["result"]["tracks"]) {
    EXPECT_NE(track.value("kind", ""), "Audio") << track.dump();
  }
}

}  // namespace jobs_program_test
