// A hosted plug-in's own state goes into the saved project whether or not
// its editor was ever shown, also when the project is saved right after the
// plug-in was put in.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "davud/model/b64.h"
#include "program_fixture.h"

namespace hosted_state_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

// Sends all requests at once, as a script does, and reads one reply for each.
std::vector<json> pipelined(int port, const std::vector<json>& requests) {
  std::vector<json> replies;
  const int fd = program_test::connect_control(port, 60);
  if (fd < 0) return replies;
  std::string lines;
  for (const auto& request : requests) lines += request.dump() + "\n";
  if (write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size())) {
    std::string pending;
    while (replies.size() < requests.size()) {
      const auto end = pending.find('\n');
      if (end != std::string::npos) {
        replies.push_back(json::parse(pending.substr(0, end), nullptr, false));
        pending.erase(0, end + 1);
        continue;
      }
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return replies;
}

class HostedState : public program_test::ProgramTest {
 protected:
  // Home, settings, temporary and CLAP folders of a row's own under HERE, the
  // test CLAP in its CLAP folder and the test VST3 folder as the VST3 path.
  std::map<std::string, std::string> scratch(const fs::path& here) {
    for (const char* folder : {"home", "cfg", "clap", "tmp"}) fs::create_directories(here / folder);
    fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", here / "clap" / "TestClap.clap");
    auto env = base_env();
    env["HOME"] = (here / "home").string();
    env["DAVUD_CONFIG_DIR"] = (here / "cfg").string();
    env["CLAP_PATH"] = (here / "clap").string();
    env["VST3_PATH"] = DAVUD_TEST_VST3_FOLDER;
    env["TMPDIR"] = (here / "tmp").string();
    return env;
  }
};

// The state of the first insert of track "Voice", as the file holds it.
json first_insert(const fs::path& project) {
  const json saved = json::parse(read_file(project), nullptr, false);
  if (!saved.is_object()) return {};
  for (const auto& track : saved.value("tracks", json::array())) {
    if (track.value("name", "") == "Voice") return track["mixer"]["inserts"][0];
  }
  return {};
}

TEST_F(HostedState, EveryHostedInsertIsSavedWithItsState) {
  struct Row {
    const char* name;
    const char* plugin;
  };
  const Row rows[] = {
      {"clap", "clap:org.davud.test-clap"},
      {"vst3", "vst3:DA7D0001000000000000000000000001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = dir_ / row.name;
    auto env = scratch(here);
    const fs::path project = here / "home" / "hosted.kelx";
    // With audio (the silent clock where no device opens): the player holds the live instances.
    program_test::Spawned program(here, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE,
                                         "--control", "0"},
                                  env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(here / "err.txt");
    const auto made = program_test::converse(
        *port, {call("engine.vst3_plugins"), call("session.new", {{"name", "Hosted"}, {"path", project.string()}}),
                call("track.new", {{"kind", "audio"}, {"name", "Voice"}})});
    ASSERT_EQ(made.size(), 3U) << read_file(here / "err.txt");
    // The insert and the save reach the program together.
    auto replies = pipelined(*port, {call("mix.insert", {{"track", "Voice"}, {"plugin", row.plugin}}), call("session.save"),
                                     {{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(replies.size(), 3U) << run.err;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(replies[i].value("ok", false)) << replies[i].dump();
    const json insert = first_insert(project);
    ASSERT_TRUE(insert.is_object()) << read_file(project).substr(0, 2000);
    EXPECT_EQ(insert.value("plugin", ""), row.plugin);
    EXPECT_FALSE(insert.value("state", "").empty()) << insert.dump();
  }
}

// Without an audio device the hosted instances are made all the same: an
// insert put in such a run is saved with the plug-in's own state, and a
// reopened project hands its stored state to the plug-in, which gives it back.
TEST_F(HostedState, WithoutAudioHostedInsertsAreMadeAndKeepTheirState) {
  struct Row {
    const char* name;
    const char* plugin;
    bool edited;  // the test CLAP's state is its parameter values, which the test can change
  };
  const Row rows[] = {
      {"clap", "clap:org.davud.test-clap", true},
      {"vst3", "vst3:DA7D0001000000000000000000000001", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = dir_ / (std::string("quiet-") + row.name);
    auto env = scratch(here);
    env["DAVUD_LOG"] = "info,davud_playback=debug";
    const fs::path project = here / "home" / "hosted.kelx";
    const std::vector<std::string> argv{DAVUD_XVFB_RUN, "-a",      "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE,
                                        "--control",    "0",       "--no-audio"};
    {
      program_test::Spawned program(here, argv, env);
      const auto port = program.port();
      ASSERT_TRUE(port.has_value()) << read_file(here / "err.txt");
      const auto replies = program_test::converse(
          *port, {call("engine.vst3_plugins"), call("session.new", {{"name", "Hosted"}, {"path", project.string()}}),
                  call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                  call("mix.insert", {{"track", "Voice"}, {"plugin", row.plugin}}), call("session.save"),
                  {{"id", "quit"}, {"method", "app.quit"}}});
      const auto run = program.finish();
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(replies.size(), 6U) << run.err;
      for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(replies[i].value("ok", false)) << replies[i].dump();
    }
    std::string state = first_insert(project).value("state", "");
    ASSERT_FALSE(state.empty()) << first_insert(project).dump();
    if (row.edited) {
      // Gain 0.25 instead of the default 1: a state only the file knows, its
      // insert's parameter agreeing (the program hands the insert's values on).
      auto bytes = davud_model::b64::decode(state);
      ASSERT_TRUE(bytes && bytes->size() >= 12);
      const double gain = 0.25;
      std::memcpy(bytes->data() + 4, &gain, sizeof gain);
      state = davud_model::b64::encode(std::span<const std::uint8_t>(*bytes));
      json saved = json::parse(read_file(project));
      for (auto& track : saved["tracks"]) {
        if (track.value("name", "") != "Voice") continue;
        track["mixer"]["inserts"][0]["state"] = state;
        track["mixer"]["inserts"][0]["params"]["0"] = gain;
      }
      std::ofstream(project) << saved.dump(2);
    }
    fs::remove(here / "cfg" / "logs" / "davud-studio.log");
    {
      program_test::Spawned program(here, argv, env);
      const auto port = program.port();
      ASSERT_TRUE(port.has_value()) << read_file(here / "err.txt");
      const auto opened = program_test::converse(*port, {call("session.open", {{"path", project.string()}})});
      ASSERT_EQ(opened.size(), 1U);
      EXPECT_TRUE(opened[0].value("ok", false)) << opened[0].dump();
      // A change, so that the save writes the file anew.
      const auto replies = program_test::converse(
          *port, {call("track.new", {{"kind", "audio"}, {"name", "Second"}}), call("session.save"),
                  {{"id", "quit"}, {"method", "app.quit"}}});
      const auto run = program.finish();
      EXPECT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(replies.size(), 3U) << run.err;
      EXPECT_NE(read_file(project).find("Second"), std::string::npos);
    }
    EXPECT_EQ(first_insert(project).value("state", ""), state);
    // The state came back from the plug-in, not only from the file.
    const std::string log = read_file(here / "cfg" / "logs" / "davud-studio.log");
    bool made = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line) && !made;) {
      made = line.find(std::string(": ") + row.plugin + " (") != std::string::npos &&
             line.find("created: true") != std::string::npos;
    }
    EXPECT_TRUE(made) << log.substr(0, 4000);
    EXPECT_EQ(log.find("did not accept its stored state"), std::string::npos) << log;
  }
}

// The gain the test CLAP's state holds: its parameter values follow a four-byte mark, gain first.
std::optional<double> stored_gain(const json& insert) {
  const auto bytes = davud_model::b64::decode(insert.value("state", ""));
  if (!bytes || bytes->size() < 12) return std::nullopt;
  double gain = 0.0;
  std::memcpy(&gain, bytes->data() + 4, sizeof gain);
  return gain;
}

// A parameter changed while nothing plays reaches the plug-in before its
// state is saved: the stored state agrees with the insert's parameters, with
// the instance active and the audio side idle (with and without a device),
// and with an instance that could not be activated, which the save itself
// hands the value to.
TEST_F(HostedState, AParameterChangedWhileStoppedIsInTheSavedState) {
  struct Row {
    const char* name;
    bool audio;
    const char* misbehave;
  };
  const Row rows[] = {
      {"audio", true, ""},
      {"no-audio", false, ""},
      {"inactive", true, "activate_false"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path here = dir_ / (std::string("stopped-") + row.name);
    auto env = scratch(here);
    if (*row.misbehave != '\0') env["DAVUD_TEST_CLAP_MISBEHAVE"] = row.misbehave;
    const fs::path project = here / "home" / "stopped.kelx";
    std::vector<std::string> argv{DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0"};
    if (!row.audio) argv.emplace_back("--no-audio");
    program_test::Spawned program(here, argv, env);
    const auto port = program.port();
    ASSERT_TRUE(port.has_value()) << read_file(here / "err.txt");
    const auto replies = program_test::converse(
        *port, {call("session.new", {{"name", "Stopped"}, {"path", project.string()}}),
                call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                call("mix.insert", {{"track", "Voice"}, {"plugin", "clap:org.davud.test-clap"}}),
                call("session.save"),
                call("mix.insert_param", {{"track", "Voice"}, {"slot", 0}, {"param", "0"}, {"value", 0.25}}),
                call("session.save"), {{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(replies.size(), 7U) << run.err;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(replies[i].value("ok", false)) << replies[i].dump();
    const json insert = first_insert(project);
    ASSERT_TRUE(insert.is_object()) << read_file(project).substr(0, 2000);
    EXPECT_DOUBLE_EQ(insert["params"].value("0", 0.0), 0.25) << insert.dump();
    EXPECT_EQ(stored_gain(insert), std::optional<double>(0.25)) << insert.dump();
  }
}

// Each command that writes the plug-ins' states the document holds into a
// file takes the live ones first, whatever its name: a gain set just before
// is in the copy, the tracks exported as a project and the track preset.
TEST_F(HostedState, EveryCommandThatWritesTheStatesTakesTheLiveOnes) {
  struct Row {
    const char* command;
    const char* file;
    const char* path_key;
    double gain;
  };
  const Row rows[] = {
      {"session.save_copy", "copy.kelx", "path", 0.25},
      {"file.export_selected_tracks_as_session", "voice.kelx", "path", 0.5},
      {"track.save_preset", "voice.json", "path", 0.75},
  };
  const fs::path here = dir_ / "commands";
  auto env = scratch(here);
  const fs::path project = here / "home" / "commands.kelx";
  program_test::Spawned program(here, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE,
                                       "--control", "0", "--no-audio"},
                                env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(here / "err.txt");
  std::vector<json> requests = {call("session.new", {{"name", "Commands"}, {"path", project.string()}}),
                                call("track.new", {{"kind", "audio"}, {"name", "Voice"}}),
                                call("mix.insert", {{"track", "Voice"}, {"plugin", "clap:org.davud.test-clap"}}),
                                call("session.save")};
  for (const Row& row : rows) {
    requests.push_back(
        call("mix.insert_param", {{"track", "Voice"}, {"slot", 0}, {"param", "0"}, {"value", row.gain}}));
    requests.push_back(call(row.command, {{row.path_key, (here / "home" / row.file).string()}, {"tracks", {"Voice"}}}));
  }
  requests.push_back({{"id", "quit"}, {"method", "app.quit"}});
  const auto replies = program_test::converse(*port, requests);
  const auto run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), requests.size()) << run.err;
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) EXPECT_TRUE(replies[i].value("ok", false)) << replies[i].dump();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const json written = json::parse(read_file(here / "home" / row.file), nullptr, false);
    json insert;
    if (written.contains("tracks")) {
      insert = first_insert(here / "home" / row.file);
    } else if (written.is_object()) {
      insert = written["mixer"]["inserts"][0];
    }
    ASSERT_TRUE(insert.is_object()) << read_file(here / "home" / row.file).substr(0, 2000);
    EXPECT_EQ(stored_gain(insert), std::optional<double>(row.gain)) << insert.dump();
  }
}

}  // namespace hosted_state_program_test
