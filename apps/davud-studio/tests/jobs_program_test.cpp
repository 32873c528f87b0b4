// The long jobs in the real program: a MIDI-to-audio conversion started
// through the control server shows its modal progress dialog, Escape cancels
// it, and the session switch asked for while it runs is refused.

#include "program_fixture.h"

namespace jobs_program_test {

using program_test::json;
using program_test::ProgramRun;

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
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const std::vector<json> requests = {
      // A long bass part: its rendering outlasts the requests below by far.
      command("band", "band.ask", {{"text", "add a walking bass, 128 bars"}}),
      command("select", "edit.select_all"),
      command("convert", "track.midi_to_audio"),
      request("running", "ui.inspect"),
      command("switch", "session.new"),
      request("still", "ui.inspect"),
      request("escape", "ui.key", {{"key", "Escape"}}),
      request("after", "ui.inspect"),
      request("session", "session.inspect"),
  };
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  std::map<std::string, json> reply;
  for (const auto& r : run.replies) reply[r["id"].get<std::string>()] = r;
  ASSERT_EQ(reply["band"]["ok"], true) << reply["band"].dump();
  ASSERT_EQ(reply["convert"]["ok"], true) << reply["convert"].dump();
  EXPECT_GE(reply["convert"]["result"]["started"].get<int>(), 1) << reply["convert"].dump();
  EXPECT_EQ(reply["running"]["result"]["dialog"], "to_audio_progress") << reply["running"].dump();
  EXPECT_EQ(reply["switch"]["ok"], false);
  EXPECT_NE(reply["switch"].dump().find("Finish or cancel the conversion first"), std::string::npos)
      << reply["switch"].dump();
  EXPECT_EQ(reply["still"]["result"]["dialog"], "to_audio_progress");
  EXPECT_EQ(reply["after"]["result"]["dialog"], nullptr) << reply["after"].dump();
  EXPECT_EQ(reply["after"]["result"]["status"], "Conversion cancelled") << reply["after"].dump();
  // Nothing of the cancelled track was placed: no audio track came in.
  for (const auto& track : reply["session"]["result"]["tracks"]) {
    EXPECT_NE(track.value("kind", ""), "Audio") << track.dump();
  }
}

}  // namespace jobs_program_test
