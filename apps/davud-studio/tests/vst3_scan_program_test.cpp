// The VST3 scan of the running program under a virtual X server: the
// background update at launch probes each bundle in a child process (one that
// crashes and one that is no plug-in at all are set aside, the program runs
// on), the scan by hand through the Effects menu opens the VST3 window, the
// scanned effects reach the Effects menu and the scanned instrument the Track
// menu's Instrument entry, each pick one undo step.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace vst3_scan_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using program_test::call;
using program_test::ui;

// A copy of a built bundle, so that the scan sees an ordinary folder.
void copy_bundle(const fs::path& bundle, const fs::path& folder) {
  fs::copy(bundle, folder / bundle.filename(), fs::copy_options::recursive);
}
// A copy of the test module under another name.
fs::path test_module_as(const fs::path& folder, const std::string& name) {
  const fs::path arch = folder / (name + ".vst3") / "Contents" / "x86_64-linux";
  fs::create_directories(arch);
  fs::copy_file(std::string(DAVUD_TEST_VST3_FOLDER) + "/DavudTestVst3.vst3/Contents/x86_64-linux/DavudTestVst3.so",
                arch / (name + ".so"));
  return folder / (name + ".vst3");
}

class Vst3ScanProgram : public program_test::LiveProgram {
 protected:
  void SetUp() override {
    program_test::ProgramTest::SetUp();
    plugins_ = dir_ / "vst3";
    house_ = dir_ / "house";
    fs::create_directories(plugins_);
    fs::create_directories(house_);
    copy_bundle(DAVUD_TEST_VEK_BUNDLE, plugins_);
    copy_bundle(DAVUD_TEST_SULM_BUNDLE, plugins_);
    copy_bundle(DAVUD_TEST_DRAE_BUNDLE, plugins_);
    test_module_as(plugins_, "Tester");
    crashing_ = test_module_as(plugins_, "Crashing");
    std::ofstream(plugins_ / "Notes.vst3") << "not a plug-in";
    // The program's own plug-ins: DRAE alone.
    copy_bundle(DAVUD_TEST_DRAE_BUNDLE, house_);
  }
  void start() {
    launch({.env = {{"VST3_PATH", plugins_.string()},
                    {"DAVUD_PLUGINS", house_.string()},
                    {"DAVUD_TEST_VST3_Crashing", "entry-crash"}}});
  }
  // A frame has been drawn once the pointer move is answered.
  json view_after_frame() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"));
  }
  // Frames until the scan has ended and its end was handled.
  json view_after_scan() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    json view;
    while (std::chrono::steady_clock::now() < deadline) {
      view = view_after_frame();
      const auto& scan = view["vst3_scan"];
      if (scan["state"] == "result" && view["status"].get<std::string>().rfind("Looking for VST3", 0) != 0) return view;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the scan did not end: " << view.dump();
    return view;
  }
  std::optional<std::pair<float, float>> centre(const json& view, const std::string& path) {
    for (const auto& drawn : view.value("menu_bar", json::array())) {
      if (drawn["path"] != path) continue;
      const auto& r = drawn["rect"];
      return std::pair(r[0].get<float>() + r[2].get<float>() / 2, r[1].get<float>() + r[3].get<float>() / 2);
    }
    return std::nullopt;
  }
  bool click(const std::string& path) {
    const auto at = centre(view_after_frame(), path);
    if (!at) return false;
    result(ui("ui.click", {{"x", at->first}, {"y", at->second}}));
    return true;
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json invoke(const std::string& path) { return result(ui("ui.menu.invoke", {{"path", path}})); }
  fs::path plugins_, house_, crashing_;
};

TEST_F(Vst3ScanProgram, ScansAtLaunchAndByHandAndOffersWhatItFound) {
  start();
  // The launch scan finds every class as new and reports it on the status line.
  json view = view_after_scan();
  EXPECT_EQ(view["status"], "5 new plug-ins found: they are in Effects and MODULES.") << view.dump();
  EXPECT_EQ(view["vst3_scan"]["open"], false);
  EXPECT_EQ(view["vst3_scan"]["result"],
            (json{{"effects", 4}, {"instruments", 1}, {"new", 5}, {"total", 5}}));
  // The crashing module and the file that is no plug-in are set aside, each with its reason.
  std::vector<std::string> set_aside;
  for (const auto& entry : view["ui"]["vst3_guarded"]) set_aside.push_back(entry[0].get<std::string>());
  EXPECT_EQ(set_aside, (std::vector<std::string>{(plugins_ / "Crashing.vst3").string(), (plugins_ / "Notes.vst3").string()}))
      << view["ui"]["vst3_guarded"].dump();
  std::string vek_vendor;
  std::vector<std::string> effects;
  for (const auto& entry : view["ui"]["vst3_effects"]) {
    effects.push_back(entry["name"].get<std::string>());
    if (entry["name"] == "VEK") vek_vendor = entry["vendor"].get<std::string>();
  }
  std::sort(effects.begin(), effects.end());
  EXPECT_EQ(effects, (std::vector<std::string>{"DAVUD Test Gain", "DRAE", "SULM II", "VEK"}));
  ASSERT_FALSE(vek_vendor.empty()) << view["ui"]["vst3_effects"].dump();
  EXPECT_NE(read_file(dir_ / "cfg" / "logs" / "davud-studio.log").find("house plug-ins: 1"), std::string::npos);

  // The scan by hand through the Effects menu opens the VST3 window and ends with nothing new.
  EXPECT_EQ(invoke("Effects > VST3 > Scan Plug-ins...")["invoked"], "ui.fx_scan_vst3");
  view = view_after_frame();
  EXPECT_EQ(view["vst3_scan"]["open"], true);
  view = view_after_scan();
  EXPECT_EQ(view["status"], "Found 4 VST3 effects. They are in Effects \u203A VST3.") << view.dump();
  EXPECT_EQ(view["vst3_scan"]["result"]["new"], 0);
  EXPECT_EQ(view["vst3_scan"]["set_aside"], 2);

  // A scanned effect from its vendor's submenu goes on the audio track as one step.
  result(call("track.new", {{"kind", "audio"}, {"name", "Voice"}}));
  const auto before = undo().size();
  EXPECT_EQ(invoke("Effects > VST3 > " + vek_vendor + " > VEK")["invoked"], "ui.fx_add");
  auto steps = undo();
  ASSERT_EQ(steps.size(), before + 1);
  EXPECT_EQ(steps.back(), "Insert Plugin");
  // DRAE is the program's own: listed under its category, not again under VST3.
  view = view_after_frame();
  EXPECT_EQ(invoke("Effects > Dynamics > DRAE")["invoked"], "ui.fx_add");
  EXPECT_EQ(undo().size(), before + 2);

  // The scanned instrument from the Track menu's Instrument entry, as one step.
  result(call("track.new", {{"kind", "instrument"}, {"name", "Keys"}}));
  const json session = result(call("session.inspect"));
  std::optional<std::uint64_t> keys;
  for (const auto& track : session["tracks"]) {
    if (track["name"] == "Keys") keys = track["id"].get<std::uint64_t>();
  }
  ASSERT_TRUE(keys) << session.dump();
  result(call("edit.select", {{"tracks", json::array({*keys})}}));
  const auto with_track = undo().size();
  // A click on the entry opens the track's instrument menu with the keys in
  // its search row, which finds the scanned synth by name. (Under a loaded
  // machine the pointer's hover may open the entry first and the click then
  // fold the menu: click again.)
  // Frames are waited for with the pointer kept on the entry: a pointer that
  // leaves for the corner closes the submenu a few frames later.
  std::optional<std::pair<float, float>> entry;
  const auto view_over_entry = [&] {
    ask({ui("ui.move", {{"x", entry->first}, {"y", entry->second}}),
         ui("ui.move", {{"x", entry->first + 1}, {"y", entry->second}})});
    return result(ui("ui.inspect"));
  };
  // Now and then on a loaded machine the Enter finds no pick (seen about once
  // in ten runs under load, not yet explained); the pick is then made again
  // from the menu, up to three times, and the rounds it took are printed.
  int rounds = 0;
  for (; rounds < 3 && steps.size() < with_track + 1; ++rounds) {
    bool open = false;
    for (int attempt = 0; attempt < 6 && !open; ++attempt) {
      entry = centre(view_after_frame(), "Track > Instrument");
      if (!entry) {
        ASSERT_TRUE(click("Track"));
        continue;  // the click opens the menu, or folds one the hover had opened
      }
      result(ui("ui.click", {{"x", entry->first}, {"y", entry->second}}));
      open = centre(view_over_entry(), "Track > Instrument > VST3").has_value();
    }
    ASSERT_TRUE(open) << view_after_frame()["menu_bar"].dump();
    result(ui("ui.text", {{"text", "test synth"}}));
    view_over_entry();
    result(ui("ui.key", {{"key", "Enter"}}));
    // On a loaded machine the pick's step may land a frame after the key.
    for (int frame = 0; frame < 30 && (steps = undo()).size() < with_track + 1; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  std::printf("the instrument pick took %d round(s)\n", rounds);
  ASSERT_EQ(steps.size(), with_track + 1);
  EXPECT_EQ(steps.back(), "Set Instrument");

  // The VST3 window, open since the scan by hand, drew its result lines in
  // every frame without misusing the toolkit, whose error box would cover
  // it: the toolkit writes each such error on the program's output.
  EXPECT_EQ(view_after_frame()["vst3_scan"]["open"], true);
  stop();
  const std::string out = read_file(dir_ / "out.txt");
  EXPECT_EQ(out.find("[imgui-error]"), std::string::npos) << out.substr(0, 2000);
}

}  // namespace vst3_scan_program_test
