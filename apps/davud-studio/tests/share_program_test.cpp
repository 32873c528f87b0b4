// "Share Link..." in the running program under a virtual X server with a
// stand-in transfer helper: before any export it only answers the count;
// after an export it starts one link for the mix and not a second one while
// that link lives; the link's key never shows in an answer or the logs. An
// export through the Export Mix dialog opens the Share Link window with the
// mix's link, whose buttons copy, stop and remove it; the File menu's item
// opens the window too.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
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
    const fs::path helper = fs::weakly_canonical(fs::path(DAVUD_STUDIO_TESTS_DIR) / ".." / ".." / ".." / "ui" /
                                                 "tests" / "share" / "stand_in_helper.py");
    fs::create_directories(dir_ / "tmp");
    launch({.settings = "{}",
            .env = {{"DAVUD_SHARE_HELPER", helper.string()}, {"TMPDIR", (dir_ / "tmp").string()}}});
  }
  // The Share Link window as the last frame drew it, once `ready` holds and
  // two frames in a row drew it alike (it settles its size and place over a
  // frame or two), at most 20 s.
  template <class Ready>
  json share_window_when(Ready ready) {
    json seen;
    json before;
    for (int i = 0; i < 400; ++i) {
      ask({ui("ui.move", {{"x", 1590}, {"y", 990}})});
      seen = result(ui("ui.inspect"))["share_link"];
      if (ready(seen) && seen == before) return seen;
      before = seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the Share Link window never showed what was awaited: " << seen.dump();
    return seen;
  }
  void click_middle(const json& rect) {
    ASSERT_TRUE(rect.is_array()) << rect.dump();
    ask({ui("ui.click", {{"x", rect[0].get<double>() + rect[2].get<double>() / 2},
                         {"y", rect[1].get<double>() + rect[3].get<double>() / 2}})});
  }
  void key(const std::string& name, bool ctrl = false) {
    json params{{"key", name}};
    if (ctrl) params["ctrl"] = true;
    result(ui("ui.key", params));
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
    if (entry.is_regular_file()) { EXPECT_EQ(read_file(entry.path()).find(secret), std::string::npos) << entry.path(); }
  }
}

TEST_F(ShareProgram, AnExportThroughItsDialogOpensTheWindowWithItsLink) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && /usr/bin/python3 -c 'import json'"), 0)
      << "sox and python3 are needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  start_with_helper();
  ask({call("session.new", {{"name", "Share"}}), call("file.import_audio", {{"path", tone.string()}})});
  EXPECT_TRUE(result(ui("ui.inspect"))["share_link"].is_null()) << "closed until something opens it";

  // File > Export Mix..., a name typed over the proposed one, Enter.
  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "File > Export Mix..."}}))["dialog"], "bounce");
  const fs::path mix = dir_ / "home" / "Client Mix.wav";
  key("A", true);
  result(ui("ui.text", {{"text", (dir_ / "home" / "Client Mix").string()}}));
  key("Enter");
  const json ready = share_window_when(
      [](const json& w) { return w.is_object() && !w["links"].empty() && w["links"][0]["state"] == "ready"; });
  ASSERT_TRUE(fs::is_regular_file(mix));
  ASSERT_EQ(ready["links"].size(), 1U) << ready.dump();
  EXPECT_EQ(ready["links"][0]["name"], "Client Mix.wav");
  EXPECT_GT(ready["window"][2].get<double>(), 400.0) << "the window is drawn";

  // Copy Link says so on the status line; Stop Sharing leaves it stopped; Remove takes it away.
  click_middle(ready["links"][0]["buttons"]["Copy Link"]);
  for (int i = 0; i < 100 && result(ui("ui.inspect"))["status"] != "Link copied"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(result(ui("ui.inspect"))["status"], "Link copied");
  click_middle(ready["links"][0]["buttons"]["Stop Sharing"]);
  const json stopped = share_window_when([](const json& w) {
    return w.is_object() && !w["links"].empty() && w["links"][0]["state"] == "stopped" &&
           w["links"][0]["buttons"].contains("Remove");
  });
  click_middle(stopped["links"][0]["buttons"]["Remove"]);
  const json emptied = share_window_when([](const json& w) { return w.is_object() && w["links"].empty(); });
  EXPECT_TRUE(emptied["links"].empty()) << "the window stays open, empty";
}

TEST_F(ShareProgram, TheFileMenuItemOpensTheWindow) {
  start_with_helper();
  // The File menu opened with the pointer, then its item.
  auto centre_of = [&](const std::string& path) -> std::optional<json> {
    for (int i = 0; i < 100; ++i) {
      ask({ui("ui.move", {{"x", 1590}, {"y", 990}})});
      const json view = result(ui("ui.inspect"));
      for (const auto& drawn : view["menu_bar"]) {
        if (drawn["path"] == path) return drawn["rect"];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  };
  const auto file = centre_of("File");
  ASSERT_TRUE(file);
  click_middle(*file);
  const auto item = centre_of("File > Share Link...");
  ASSERT_TRUE(item) << "the File menu lists Share Link...";
  click_middle(*item);
  const json shown = share_window_when([](const json& w) { return w.is_object(); });
  EXPECT_TRUE(shown["links"].empty()) << "nothing exported yet: the window shows no link";
}

}  // namespace share_program_test
