// The program hosting the test CLAP plug-in, driven over the control server:
// the plug-in is listed, inserted on a track, heard in the mixdown, and kept
// through a save and a reopen.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace program_test {
namespace clap_hosting {

json engine_call(const std::string& id, const std::string& command, json params) {
  return {{"id", id}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}

json result_of(const json& reply) { return reply.is_object() ? reply.value("result", json()) : json(); }

TEST_F(ProgramTest, TheTestClapPluginIsListedInsertedHeardSavedAndReopened) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const std::string tone = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (work / "tone.wav").string() +
                           "' synth 0.5 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  const fs::path project = work / "hosted.kelx";

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  env["CLAP_PATH"] = DAVUD_TEST_CLAP_DIR;
  Spawned program(dir_, {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0",
                         "--no-audio"},
                  env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");

  const std::vector<json> listing = {
      engine_call("list", "engine.clap_plugins", json::object()),
      engine_call("relist", "engine.clap_plugins", {{"rescan", true}}),
      engine_call("new", "session.new", {{"name", "Hosted"}, {"path", project.string()}}),
      engine_call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}}),
  };
  const std::vector<json> listed = converse(*port, listing);
  ASSERT_EQ(listed.size(), listing.size()) << read_file(dir_ / "err.txt");
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(listed[i].value("ok", false)) << listing[i].dump() << " -> " << listed[i].dump();
  }
  const json plugins = result_of(listed[0]);
  ASSERT_TRUE(plugins.is_array()) << listed[0].dump();
  ASSERT_EQ(plugins.size(), 2U) << plugins.dump();
  const json gain = plugins[1];
  EXPECT_EQ(gain["id"], "clap:org.davud.test-clap");
  EXPECT_EQ(gain["plugin_id"], "org.davud.test-clap");
  EXPECT_EQ(gain["name"], "Test Gain");
  EXPECT_EQ(gain["vendor"], "Davud Tests");
  EXPECT_EQ(gain["category"], "Reverb");
  EXPECT_EQ(gain["is_instrument"], false);
  EXPECT_EQ(gain["path"], (fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap").string());
  EXPECT_EQ(plugins[0]["id"], "clap:org.davud.test-clap-synth");
  EXPECT_EQ(plugins[0]["is_instrument"], true);
  EXPECT_EQ(result_of(listed[1]), plugins);
  const json imports = result_of(listed[3]).value("imported", json::array());
  ASSERT_FALSE(imports.empty()) << listed[3].dump();
  const json track = imports[0]["track"];

  const fs::path dry = work / "dry.wav";
  const fs::path wet = work / "wet.wav";
  const fs::path again = work / "again.wav";
  const auto bounce = [](const std::string& id, const fs::path& path) {
    return engine_call(id, "file.bounce_mix", {{"path", path.string()}, {"format", "wav"}, {"bit_depth", 24}});
  };
  const std::vector<json> mixing = {
      bounce("dry", dry),
      engine_call("insert", "mix.insert", {{"track", track}, {"plugin", "clap:org.davud.test-clap"}, {"params", {{"0", 0.5}}}}),
      bounce("wet", wet),
      engine_call("save", "session.save", json::object()),
      engine_call("saved", "session.inspect", {{"detail", "full"}}),
      engine_call("close", "session.close", json::object()),
      engine_call("open", "session.open", {{"path", project.string()}}),
      engine_call("reopened", "session.inspect", {{"detail", "full"}}),
      bounce("again", again),
      {{"id", "quit"}, {"method", "app.quit"}},
  };
  const std::vector<json> replies = converse(*port, mixing);
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), mixing.size()) << run.err;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i].value("ok", false)) << mixing[i].dump() << " -> " << replies[i].dump();
  }
  EXPECT_EQ(result_of(replies[1])["plugin"], "clap:org.davud.test-clap");

  // The insert halves the signal: 6 dB less at the peak, before and after the reopen.
  const double dry_peak = result_of(replies[0]).value("peak_db", -200.0);
  const double wet_peak = result_of(replies[2]).value("peak_db", -200.0);
  const double again_peak = result_of(replies[8]).value("peak_db", -200.0);
  EXPECT_NEAR(dry_peak, -6.02, 0.1) << replies[0].dump();
  EXPECT_NEAR(wet_peak, dry_peak - 6.02, 0.05) << replies[2].dump();
  EXPECT_NEAR(again_peak, wet_peak, 1e-6) << replies[8].dump();

  // sox reads the same level from the files.
  const auto sox_peak = [](const fs::path& path) {
    std::string out;
    FILE* pipe = popen(("/usr/bin/sox '" + path.string() + "' -n stat 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    const auto at = out.find("Maximum amplitude:");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 18));
  };
  EXPECT_NEAR(sox_peak(wet), sox_peak(dry) / 2.0, 1e-3);
  EXPECT_NEAR(sox_peak(again), sox_peak(wet), 1e-6);

  json saved = result_of(replies[4]);
  json reopened = result_of(replies[7]);
  for (const char* runtime : {"undo", "redo", "transport", "dirty"}) {
    saved.erase(runtime);
    reopened.erase(runtime);
  }
  EXPECT_EQ(reopened, saved);
  EXPECT_NE(saved.dump().find("clap:org.davud.test-clap"), std::string::npos) << saved.dump();
}

}  // namespace clap_hosting
}  // namespace program_test
