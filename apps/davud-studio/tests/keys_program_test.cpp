// Key presses in the real program, sent as scripted input through the
// control server: the default key map's keys, another key map's chords after
// switching, presses held back while the Preferences window is open, and a
// chord of the user's own kept in ui.json for the next start.

#include "program_fixture.h"

namespace keys_program_test {

using program_test::json;
using program_test::ProgramRun;
using program_test::read_file;

class KeysProgram : public program_test::ProgramTest {
 protected:
  static json key(const std::string& id, const std::string& name, json mods = json::object()) {
    json params = std::move(mods);
    params["key"] = name;
    return {{"id", id}, {"method", "ui.key"}, {"params", params}};
  }
  static json command(const std::string& id, const std::string& name, json params = json::object()) {
    return {{"id", id}, {"method", "command"}, {"params", {{"command", name}, {"params", params}}}};
  }
  static json request(const std::string& id, const std::string& method) {
    return {{"id", id}, {"method", method}, {"params", json::object()}};
  }
};

TEST_F(KeysProgram, PressesRunTheirCommandsUnderEachKeyMap) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const std::vector<json> requests = {
      command("new", "session.new"),
      command("track", "track.new"),
      key("hand", "H"),
      request("after_hand", "session.inspect"),
      key("play", "Space"),
      request("playing", "ui.inspect"),
      key("stop", "Space"),
      request("stopped", "ui.inspect"),
      key("store_marker", "1", {{"ctrl", true}}),
      request("after_marker", "session.inspect"),
      key("undo", "Z", {{"ctrl", true}}),
      request("after_undo", "session.inspect"),
      // A request for the Preferences window opens the Settings window instead.
      {{"id", "prefs"}, {"method", "ui.set"}, {"params", {{"show_preferences", true}}}},
      // The request is carried out by the next frame: two answered pointer moves wait for it.
      {{"id", "frame1"}, {"method", "ui.move"}, {"params", {{"x", 5}, {"y", 5}}}},
      {{"id", "frame2"}, {"method", "ui.move"}, {"params", {{"x", 6}, {"y", 5}}}},
      request("after_prefs", "ui.inspect"),
      {{"id", "prefs_off"}, {"method", "ui.set"}, {"params", {{"show_settings", false}}}},
      key("zoom_tool", "Y"),
      request("after_zoom_tool", "session.inspect"),
      // Another key map: its chord for the large time display, and no tool letters.
      command("pro_tools", "ui.keymap", {{"map", "pro_tools"}}),
      key("big_counter", "3", {{"ctrl", true}}),
      key("not_a_tool", "H"),
      request("under_pro_tools", "ui.inspect"),
      request("tool_under_pro_tools", "session.inspect"),
  };
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  std::map<std::string, json> reply;
  for (const auto& r : run.replies) {
    EXPECT_EQ(r["ok"], true) << r.dump();
    reply[r["id"].get<std::string>()] = r["result"];
  }
  EXPECT_EQ(reply["after_hand"]["tool"], "HandTool");
  EXPECT_EQ(reply["playing"]["playing"], true);
  EXPECT_EQ(reply["stopped"]["playing"], false);
  ASSERT_EQ(reply["after_marker"]["markers"].size(), 1U) << reply["after_marker"]["markers"].dump();
  EXPECT_EQ(reply["after_marker"]["markers"][0]["number"], 1);
  // Ctrl+Z took back the last step: the marker.
  EXPECT_EQ(reply["after_undo"]["markers"].size(), 0U);
  EXPECT_EQ(reply["after_undo"]["tracks"].size(), 2U) << "the track made before, and the master bus";
  EXPECT_EQ(reply["after_prefs"]["ui"]["show_settings"], true) << reply["after_prefs"]["ui"].dump();
  EXPECT_EQ(reply["after_prefs"]["ui"]["show_preferences"], false);
  EXPECT_EQ(reply["after_zoom_tool"]["tool"], "Zoom");
  EXPECT_EQ(reply["under_pro_tools"]["ui"]["keymap"], "pro_tools");
  EXPECT_EQ(reply["under_pro_tools"]["ui"]["show_big_counter"], true);
  EXPECT_EQ(reply["tool_under_pro_tools"]["tool"], "Zoom");
}

TEST_F(KeysProgram, OwnChordsSurviveARestart) {
  auto env = base_env();
  const auto cfg = dir_ / "cfg";
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun first = run_windowed(
      {"--no-audio"}, env,
      {command("own", "ui.key", {{"command", "window.search"}, {"key", "Alt+F12"}}),
       command("taken", "ui.key", {{"command", "window.loudness"}, {"key", "Alt+C"}})});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.replies.size(), 3U) << first.err;
  EXPECT_EQ(first.replies[0]["result"],
            json({{"command", "window.search"}, {"key", "Alt+F12"}, {"own", true}, {"took_from", json::array()}}));
  EXPECT_EQ(first.replies[1]["result"]["took_from"], json::array({"window.big_counter"}));
  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["own_keys"],
            json({{"reaper", {{"window.big_counter", ""}, {"window.loudness", "Alt+C"}, {"window.search", "Alt+F12"}}}}));

  // The search window takes the keys once open: it is asked for last.
  const ProgramRun again = run_windowed({"--no-audio"}, env,
                                        {key("loudness", "C", {{"alt", true}}), key("search", "F12", {{"alt", true}}),
                                         request("state", "ui.inspect")});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_EQ(again.replies.size(), 4U) << again.err;
  const json& ui = again.replies[2]["result"]["ui"];
  EXPECT_EQ(ui["show_search"], true);
  EXPECT_EQ(ui["show_loudness"], true);
  EXPECT_EQ(ui["show_big_counter"], false);
}

}  // namespace keys_program_test
