// "Share Link..." in the running program under a virtual X server with a
// stand-in transfer helper: before any export it only answers the count;
// after an export it starts one link for the mix and not a second one while
// that link lives; the link's key never shows in an answer or the logs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace share_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;
namespace fs = std::filesystem;

class ShareProgram : public program_test::LiveProgram {
 protected:
  void start_with_helper() {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    env["DAVUD_SHARE_HELPER"] =
        fs::weakly_canonical(fs::path(DAVUD_STUDIO_TESTS_DIR) / ".." / ".." / ".." / "ui" / "tests" / "share" /
                             "stand_in_helper.py")
            .string();
    env["TMPDIR"] = (dir_ / "tmp").string();
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "cfg");
    std::ofstream(dir_ / "cfg" / "ui.json") << "{}";
    program_.emplace(dir_, std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                                                     DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"},
                     env);
    port_ = program_->port();
    ASSERT_TRUE(port_.has_value()) << read_file(dir_ / "err.txt");
  }
  // The key the stand-in helper was started with, once it has written it down.
  std::string started_secret() {
    for (int i = 0; i < 500; ++i) {
      std::error_code error;
      for (const auto& entry : fs::recursive_directory_iterator(dir_ / "tmp", error)) {
        if (!entry.path().filename().string().starts_with("started-")) continue;
        const json record = json::parse(read_file(entry.path()), nullptr, false);
        if (record.is_object() && record["secret"].is_string()) return record["secret"];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

TEST_F(ShareProgram, ShareLinkStartsOneLinkForTheLastExport) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && /usr/bin/python3 -c 'import json'"), 0)
      << "sox and python3 are needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  const fs::path mix = dir_ / "home" / "mix.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  start_with_helper();
  std::vector<json> answers;
  answers.push_back(result(call("ui.share_link")));
  EXPECT_EQ(answers.back(), (json{{"links", 0}})) << "nothing exported yet";

  ask({call("session.new", {{"name", "Share"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("file.bounce_mix", {{"path", mix.string()}, {"format", "wav"}, {"bit_depth", 16}})});
  ASSERT_TRUE(fs::is_regular_file(mix));
  answers.push_back(result(call("ui.share_link")));
  EXPECT_EQ(answers.back(), (json{{"links", 1}}));
  const std::string secret = started_secret();
  ASSERT_EQ(secret.size(), 64U) << "the helper was started with a key";
  answers.push_back(result(call("ui.share_link")));
  EXPECT_EQ(answers.back(), (json{{"links", 1}})) << "the live link of the same mix is not started again";

  const json view = result(ui("ui.inspect"));
  for (const auto& answer : answers) EXPECT_EQ(answer.dump().find(secret), std::string::npos);
  EXPECT_EQ(view.dump().find(secret), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "out.txt").find(secret), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "err.txt").find(secret), std::string::npos);
  // Nor in any file the program keeps of its own (settings, log files).
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "cfg")) {
    if (entry.is_regular_file()) EXPECT_EQ(read_file(entry.path()).find(secret), std::string::npos) << entry.path();
  }
}

}  // namespace share_program_test
