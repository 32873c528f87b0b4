// The VST3 list as a client of the running program sees it: a listing asked
// while the launch scan still runs waits for that scan instead of answering
// the out-of-date list kept in the settings, and a rescan leaves the bundles
// the scan set aside alone until they are allowed again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"

namespace vst3_listing_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

// The two classes of the test module.
const std::vector<std::string> kTestClasses{"vst3:DA7D0001000000000000000000000001",
                                            "vst3:DA7D0002000000000000000000000002"};

// A copy of the test module under another name.
fs::path test_module_as(const fs::path& folder, const std::string& name) {
  const fs::path arch = folder / (name + ".vst3") / "Contents" / "x86_64-linux";
  fs::create_directories(arch);
  fs::copy_file(std::string(DAVUD_TEST_VST3_FOLDER) + "/DavudTestVst3.vst3/Contents/x86_64-linux/DavudTestVst3.so",
                arch / (name + ".so"));
  return folder / (name + ".vst3");
}

std::vector<std::string> ids_of(const json& list) {
  std::vector<std::string> ids;
  if (list.is_array()) {
    for (const auto& entry : list) ids.push_back(entry.value("id", ""));
  }
  return ids;
}

class Vst3Listing : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    program_test::ProgramTest::SetUp();
    for (const char* folder : {"cfg", "vst3", "clap", "tmp"}) fs::create_directories(dir_ / folder);
  }
  std::map<std::string, std::string> env() const {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    env["VST3_PATH"] = (dir_ / "vst3").string();
    env["CLAP_PATH"] = (dir_ / "clap").string();
    env["TMPDIR"] = (dir_ / "tmp").string();
    return env;
  }
};

// The settings of an earlier run hold an empty list; the plug-in installed
// since then takes a second to answer its probe.
TEST_F(Vst3Listing, AListingDuringTheLaunchScanWaitsForIt) {
  std::ofstream(dir_ / "cfg" / "ui.json") << R"({"vst3_found": [], "vst3_guarded": [], "vst3_empty": []})";
  test_module_as(dir_ / "vst3", "Slow");
  auto with_slow = env();
  with_slow["DAVUD_TEST_VST3_Slow"] = "entry-slow";
  const auto run = run_windowed({"--no-audio"}, with_slow, {call("engine.vst3_plugins")});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 2U) << run.err;
  EXPECT_EQ(ids_of(run.replies[0].value("result", json())), kTestClasses)
      << run.replies[0].dump() << "\n" << read_file(dir_ / "cfg" / "logs" / "davud-studio.log") << run.err;
}

TEST_F(Vst3Listing, ARescanDoesNotProbeABundleSetAside) {
  test_module_as(dir_ / "vst3", "Tester");
  const fs::path crashing = test_module_as(dir_ / "vst3", "Crashing");
  auto with_crash = env();
  with_crash["DAVUD_TEST_VST3_Crashing"] = "entry-crash";
  const auto run = run_windowed({"--no-audio"}, with_crash,
                                {call("engine.vst3_plugins"), call("engine.vst3_plugins", {{"rescan", true}}),
                                 call("engine.vst3_plugins", {{"rescan", true}})});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 4U) << run.err;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ids_of(run.replies[i].value("result", json())), kTestClasses) << run.replies[i].dump();
  }
  // The launch scan's probe alone met the crash: one warning for the bundle.
  std::istringstream log(read_file(dir_ / "cfg" / "logs" / "davud-studio.log"));
  std::size_t probes = 0;
  for (std::string line; std::getline(log, line);) {
    probes += line.find(crashing.string() + ": ") != std::string::npos && line.find("left out") != std::string::npos;
  }
  EXPECT_EQ(probes, 1U) << read_file(dir_ / "cfg" / "logs" / "davud-studio.log");
}

// A rescan runs on the scan thread: while the slow bundle is probed the
// window draws and answers other requests, and the rescan's reply comes
// when the scan has ended, with every class it found.
TEST_F(Vst3Listing, ARescanRunsOnTheScanThreadWhileTheWindowAnswers) {
  test_module_as(dir_ / "vst3", "Slow");
  auto with_slow = env();
  with_slow["DAVUD_TEST_VST3_Slow"] = "entry-slow";
  program_test::Spawned program(dir_,
                                {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                 "--control", "0", "--no-audio"},
                                with_slow);
  const auto port = program.port();
  ASSERT_TRUE(port) << read_file(dir_ / "err.txt");
  const auto first = program_test::converse(*port, {call("engine.vst3_plugins")});
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(ids_of(first[0].value("result", json())), kTestClasses) << first[0].dump();

  std::atomic<bool> answered{false};
  json rescanned;
  std::thread asker([&] {
    const auto replies = program_test::converse(*port, {call("engine.vst3_plugins", {{"rescan", true}})});
    if (!replies.empty()) rescanned = replies[0];
    answered = true;
  });
  std::vector<std::int64_t> frames;  // frame counts read while the rescan ran
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    const auto seen = program_test::converse(*port, {program_test::ui("ui.inspect")});
    if (!answered && seen.size() == 1U) frames.push_back(seen[0]["result"].value("frame_count", std::int64_t{0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  asker.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(ids_of(rescanned.value("result", json())), kTestClasses) << rescanned.dump();
  ASSERT_GE(frames.size(), 3U) << "the window did not answer while the rescan ran";
  EXPECT_GT(frames.back(), frames.front()) << "the window did not draw while the rescan ran";

  (void)program_test::converse(*port, {{{"id", "quit"}, {"method", "app.quit"}}});
  const auto run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace vst3_listing_program_test
