// The console in the real program, driven only through the control server:
// the main window switched to the console, a fader dragged, a level typed
// with a comma and a unit, a pan knob turned and a mute switched, each one
// undo step of its own; a level typed after a double-click replaces the
// value, and one that is no number is refused where it was typed; a send's
// menu stays while the song plays and its ride is written as automation.

#include "program_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "davud/model/mixer_fader.h"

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
  // console, under the header bar: its fader cap at (28, 785), its pan knob at
  // (56, 634), its mute key at (81, 703) and its level readout at (56, 940).
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {engine("track", "track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       request("mix", "ui.set", {{"window", "Mix"}}),
       request("frame", "ui.screenshot"),
       request("fader", "ui.drag", {{"x", 28}, {"y", 785}, {"to_x", 28}, {"to_y", 847}, {"steps", 12}}),
       engine("dragged", "engine.history"),
       request("readout", "ui.click", {{"x", 56}, {"y", 940}}),
       request("typed", "ui.text", {{"text", "-6,5 dB"}}),
       request("enter", "ui.key", {{"key", "Enter"}}),
       request("pan", "ui.drag", {{"x", 56}, {"y", 634}, {"to_x", 96}, {"to_y", 634}, {"steps", 12}}),
       request("mute", "ui.click", {{"x", 81}, {"y", 703}}),
       engine("history", "engine.history"),
       engine("saved", "session.save_copy", {{"path", (dir_ / "home" / "copy.dvd").string()}}),
       // A double-click opens the readout too, and typing replaces its value.
       request("twice", "ui.click", {{"x", 56}, {"y", 940}, {"count", 2}}),
       request("typed twice", "ui.text", {{"text", "-3"}}),
       request("enter twice", "ui.key", {{"key", "Enter"}}),
       engine("level twice", "session.save_copy", {{"path", (dir_ / "home" / "twice.dvd").string()}, {"replace", true}}),
       // Return on a text that is no level keeps the field open and says what it takes.
       request("once more", "ui.click", {{"x", 56}, {"y", 940}}),
       request("words", "ui.text", {{"text", "loud"}}),
       request("refused", "ui.key", {{"key", "Enter"}}),
       request("refusal", "ui.inspect"),
       request("number", "ui.text", {{"text", "-2"}}),
       request("taken", "ui.key", {{"key", "Enter"}}),
       engine("level after", "session.save_copy", {{"path", (dir_ / "home" / "after.dvd").string()}, {"replace", true}})});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 24U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  const auto level_in = [&](const char* file) {
    const json copy = json::parse(program_test::read_file(dir_ / "home" / file), nullptr, false);
    return copy.is_discarded() ? std::nanf("") : copy["tracks"][0]["mixer"]["volume_db"].get<float>();
  };
  EXPECT_FLOAT_EQ(level_in("twice.dvd"), -3.0F);
  EXPECT_EQ(run.replies[19]["result"]["tooltip"], "Type a level in dB, such as -6 or -inf")
      << run.replies[19]["result"]["tooltip"].dump();
  EXPECT_FLOAT_EQ(level_in("after.dvd"), -2.0F);

  // The drag is one step. The level typed after it folds into that step only
  // while the run of edits has not gone quiet for a second, which a loaded
  // machine can take longer than: either way no other step comes between.
  EXPECT_EQ(run.replies[4]["result"]["undo"], json::array({"New...", "Set Volume"}));
  const json folded = json::array({"New...", "Set Volume", "Set Pan", "Mute"});
  const json apart = json::array({"New...", "Set Volume", "Set Volume", "Set Pan", "Mute"});
  const json& undo = run.replies[10]["result"]["undo"];
  EXPECT_TRUE(undo == folded || undo == apart) << undo.dump();
  // What the saved document holds.
  const json saved = json::parse(program_test::read_file(dir_ / "home" / "copy.dvd"));
  const json& track = saved["tracks"][0];
  EXPECT_EQ(track["name"], "Vox");
  EXPECT_FLOAT_EQ(track["mixer"]["volume_db"].get<float>(), -6.5F);
  EXPECT_GT(track["mixer"]["pan"][0].get<float>(), 0.2F);
  EXPECT_TRUE(track["mixer"]["mute"].get<bool>());
}

TEST_F(ConsoleProgramTest, SendAddedFromItsSlotAndItsLevelDragged) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // In a fresh 1600 x 1000 window the first strip's first send slot lies at
  // (57, 394); its target menu opens under it with the bus row at (60, 448).
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {engine("track", "track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       engine("bus", "mix.new_bus", {{"name", "Verb"}}),
       request("mix", "ui.set", {{"window", "Mix"}}),
       request("frame", "ui.screenshot"),
       request("slot", "ui.click", {{"x", 57}, {"y", 394}}),
       request("bus row", "ui.click", {{"x", 60}, {"y", 448}}),
       engine("added", "engine.history"),
       request("level", "ui.drag",
               {{"x", 60}, {"y", 394}, {"to_x", 60}, {"to_y", 364}, {"steps", 12}, {"alt", true}}),
       engine("dragged", "engine.history"),
       engine("saved", "session.save_copy", {{"path", (dir_ / "home" / "sends.dvd").string()}})});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 11U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();

  EXPECT_EQ(run.replies[6]["result"]["undo"], json::array({"New...", "New Bus", "Assign Send"}));
  EXPECT_EQ(run.replies[8]["result"]["undo"], json::array({"New...", "New Bus", "Assign Send", "Send Level"}));
  const json saved = json::parse(program_test::read_file(dir_ / "home" / "sends.dvd"));
  const json& send = saved["tracks"][0]["mixer"]["sends"][0];
  ASSERT_TRUE(send.is_object()) << saved["tracks"][0]["mixer"].dump();
  // A new send starts silent; 30 points up (less the few that start the
  // drag) travel 0.003 of the fader law a point.
  const float level = send["level_db"].get<float>();
  EXPECT_GT(level, -120.0F);
  EXPECT_LE(davud_model::mixer::fader_db_to_pos(level), 30 * 0.003F + 1e-4F);
  EXPECT_EQ(saved["busses"][0]["name"], "Verb");
}

TEST_F(ConsoleProgramTest, InsertPickedFromItsSlotBySearch) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // In a fresh 1600 x 1000 window the first strip's first insert slot lies at
  // (40, 289); the picker opens 2 points under it with its search field on top
  // and the first result row at (100, 344).
  const auto copy = (dir_ / "home" / "inserts.kelx").string();
  const auto again = (dir_ / "home" / "inserts_again.kelx").string();
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {engine("track", "track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       request("mix", "ui.set", {{"window", "Mix"}}),
       request("frame", "ui.screenshot"),
       request("slot", "ui.click", {{"x", 40}, {"y", 289}}),
       request("typed", "ui.text", {{"text", "room rev"}}),
       request("row", "ui.click", {{"x", 100}, {"y", 344}}),
       engine("history", "engine.history"),
       engine("saved", "session.save_copy", {{"path", copy}}),
       engine("reopened", "session.open", {{"path", copy}}),
       engine("saved again", "session.save_copy", {{"path", again}})});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 11U) << run.err;
  for (const auto& reply : run.replies) EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();

  const json undo = run.replies[6]["result"]["undo"];
  ASSERT_EQ(undo.size(), 2U) << undo.dump();
  EXPECT_EQ(undo[0], "New...");
  const json saved = json::parse(program_test::read_file(dir_ / "home" / "inserts.kelx"));
  const json& inserts = saved["tracks"][0]["mixer"]["inserts"];
  ASSERT_TRUE(inserts.is_array() && !inserts.empty() && inserts[0].is_object()) << saved["tracks"][0]["mixer"].dump();
  EXPECT_EQ(inserts[0]["plugin"], "room_reverb");
  const json reopened = json::parse(program_test::read_file(dir_ / "home" / "inserts_again.kelx"));
  EXPECT_EQ(reopened["tracks"][0]["mixer"]["inserts"], inserts);
}


// The module picker in the running program, where the toolkit opens OS
// windows: the X server lists it as a window of its own, at the slot.
class ConsolePickerProgram : public program_test::ScreenProgram {
 protected:
  void start(const std::map<std::string, std::string>& more = {}) { start_on_screen(more); }
  // The window's state once a frame has passed.
  json view() {
    (void)program_test::converse(*port_, {program_test::ui("ui.move", {{"x", 1590}, {"y", 990}}),
                                          program_test::ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(program_test::ui("ui.inspect"));
  }
  // The picker as the last frame drew it, after a few frames have passed.
  json picker() {
    (void)program_test::converse(*port_, {program_test::ui("ui.move", {{"x", 1590}, {"y", 990}}),
                                          program_test::ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(program_test::ui("ui.inspect"))["module_picker"];
  }
  // The line of the X tree naming the picker's window, empty when none.
  std::string picker_line() {
    const std::string tree = x_windows();
    const auto at = tree.find("\"module-picker\"");
    if (at == std::string::npos) return {};
    const auto begin = tree.rfind('\n', at);
    return tree.substr(begin == std::string::npos ? 0 : begin + 1, tree.find('\n', at) - (begin + 1));
  }
};

TEST_F(ConsolePickerProgram, PickerIsAnOsWindowBelowItsSlotAndItsPickPutsTheProcessor) {
  ASSERT_EQ(std::system("command -v xwininfo >/dev/null"), 0) << "xwininfo is needed";
  start();
  result(program_test::call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  result(program_test::ui("ui.set", {{"window", "Mix"}}));
  EXPECT_TRUE(picker().is_null());
  EXPECT_EQ(picker_line(), "") << "no picker window before the click";

  // The first strip's first insert slot, in a fresh 1600 x 1000 window.
  result(program_test::ui("ui.click", {{"x", 40}, {"y", 289}}));
  const json shown = picker();
  ASSERT_TRUE(shown.is_object()) << "the click opens the picker";
  EXPECT_EQ(shown["own_window"], true);
  EXPECT_EQ(shown["target"], json({{"kind", "insert"}, {"track", shown["target"]["track"]}, {"slot", 0}}));
  const json& slot = shown["anchor"];
  const json& rect = shown["rect"];
  // Its left edge on the slot's, 2 points below it, two columns wide.
  EXPECT_EQ(rect[0], slot[0]) << shown.dump();
  EXPECT_EQ(rect[1].get<double>(), slot[1].get<double>() + slot[3].get<double>() + 2.0) << shown.dump();
  EXPECT_EQ(rect[2], 403.0);
  const std::string geometry = fmt::format("{}x{}+{}+{}", rect[2].get<int>(), rect[3].get<int>(),
                                           rect[0].get<int>(), rect[1].get<int>());
  const std::string line = picker_line();
  ASSERT_NE(line, "") << "an OS window of its own:\n" << x_windows();
  EXPECT_NE(line.find(geometry), std::string::npos) << geometry << " in " << line;

  // A search and a click on the first result, in the picker's own window.
  result(program_test::ui("ui.text", {{"text", "room rev"}}));
  result(program_test::ui("ui.click", {{"x", 100}, {"y", 344}}));
  EXPECT_TRUE(picker().is_null()) << "the pick closes the picker";
  const json session = result(program_test::ui("session.inspect", {{"detail", "full"}}));
  ASSERT_TRUE(session["tracks"].is_array() && !session["tracks"].empty()) << session.dump().substr(0, 400);
  EXPECT_NE(session["tracks"][0].dump().find("room_reverb"), std::string::npos) << session["tracks"][0].dump();
  for (int frame = 0; frame < 20 && !picker_line().empty(); ++frame) (void)picker();
  EXPECT_EQ(picker_line(), "") << "its window goes with it";
}

}  // namespace console_program_test

namespace console_program_test {

TEST_F(ConsolePickerProgram, OpeningTheVst3ColumnWidensTheOsWindowTo600) {
  ASSERT_EQ(std::system("command -v xwininfo >/dev/null"), 0) << "xwininfo is needed";
  namespace fs = std::filesystem;
  // Two scanned effects, none of them the program's own.
  const fs::path plugins = dir_ / "vst3";
  const fs::path house = dir_ / "house";
  fs::create_directories(plugins);
  fs::create_directories(house);
  for (const fs::path& bundle : {fs::path(DAVUD_TEST_VEK_BUNDLE), fs::path(DAVUD_TEST_SULM_BUNDLE)}) {
    fs::copy(bundle, plugins / bundle.filename(), fs::copy_options::recursive);
  }
  start({{"VST3_PATH", plugins.string()}, {"DAVUD_PLUGINS", house.string()}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline && view()["vst3_scan"]["state"] != "result") {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(view()["vst3_scan"]["state"], "result");
  result(program_test::call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}));
  result(program_test::ui("ui.set", {{"window", "Mix"}}));
  // The first insert slot lies at (40, 289), whatever the status says.
  result(program_test::ui("ui.click", {{"x", 40}, {"y", 289}}));
  const json opened = picker();
  ASSERT_TRUE(opened.is_object()) << "a click on the slot opens the picker";
  EXPECT_EQ(opened["rect"][2], 403.0);
  // The root column of an audio track: nine categories, then "VST3", rows of
  // 22 points under the 30-point search row, inside a 5-point margin.
  const double left = opened["rect"][0].get<double>();
  const double top = opened["rect"][1].get<double>();
  result(program_test::ui("ui.move", {{"x", left + 60}, {"y", top + 5 + 30 + 9 * 22 + 11}}));
  const json wide = picker();
  ASSERT_TRUE(wide.is_object());
  EXPECT_EQ(wide["path_length"], 1) << wide.dump();
  EXPECT_EQ(wide["rect"][2], 600.0) << wide.dump();
  EXPECT_EQ(wide["rect"][0], opened["rect"][0]);
  const std::string geometry = fmt::format("{}x{}+{}+{}", 600, wide["rect"][3].get<int>(), wide["rect"][0].get<int>(),
                                           wide["rect"][1].get<int>());
  const std::string line = picker_line();
  EXPECT_NE(line.find(geometry), std::string::npos) << geometry << " in " << line;
  result(program_test::ui("ui.key", {{"key", "Escape"}}));
  EXPECT_TRUE(picker().is_null());
}

}  // namespace console_program_test

namespace console_program_test {

// The console of a running program reached by clicks and keys alone.
class ConsoleLive : public program_test::LiveProgram {
 protected:
  // The window's state once a frame has passed.
  json view() {
    ask({program_test::ui("ui.move", {{"x", 5}, {"y", 5}}), program_test::ui("ui.move", {{"x", 6}, {"y", 5}})});
    return result(program_test::ui("ui.inspect"));
  }
  json session() { return result(program_test::ui("session.inspect")); }
  json track_named(const std::string& name) {
    const json tracks = session()["tracks"];
    for (const json& track : tracks) {
      if (track["name"] == name) return track;
    }
    return json();
  }
};

// "new bus..." in an empty send slot asks for the bus's name, proposing the
// first free "Bus N"; Return makes the bus and points the send at it, as
// two undo steps. The bus's return is an aux track whose input is routed to
// it from its input box; before that its input reads as none.
TEST_F(ConsoleLive, NewBusFromASendSlotThenItsReturnFromTheAuxInput) {
  start(true);
  ask({program_test::call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       program_test::call("track.new", {{"name", "Return"}, {"kind", "aux"}}),
       program_test::ui("ui.set", {{"window", "Mix"}})});
  // In a fresh 1600 x 1000 window: the first strip's first send slot, and the
  // footer of its target menu with no bus yet. A frame passes before each
  // click: two clicks taken in one frame reach the menu before it is drawn.
  view();
  ask({program_test::ui("ui.click", {{"x", 57}, {"y", 394}})});
  view();
  ask({program_test::ui("ui.click", {{"x", 57}, {"y", 460}})});
  ASSERT_EQ(view()["dialog"], "new_bus");
  ask({program_test::ui("ui.key", {{"key", "Enter"}})});
  EXPECT_TRUE(view()["dialog"].is_null());
  const json buses = session()["busses"];
  ASSERT_EQ(buses.size(), 1U) << buses.dump();
  EXPECT_EQ(buses[0]["name"], "Bus 1");
  const json sends = track_named("Vox")["sends"];
  ASSERT_EQ(sends.size(), 1U) << sends.dump();
  EXPECT_EQ(sends[0]["slot"], 0);
  EXPECT_EQ(sends[0]["target"], json({{"Bus", buses[0]["id"]}}));
  const json undo = result(program_test::call("engine.history"))["undo"];
  ASSERT_GE(undo.size(), 2U);
  EXPECT_EQ(undo[undo.size() - 2], "New Bus");
  EXPECT_EQ(undo.back(), "Assign Send");

  // The aux strip's input box, its Bus submenu, and the bus's row there.
  EXPECT_EQ(track_named("Return")["input"], "None");
  ask({program_test::ui("ui.click", {{"x", 155}, {"y", 543}}), program_test::ui("ui.move", {{"x", 140}, {"y", 620}}),
       program_test::ui("ui.move", {{"x", 141}, {"y", 620}})});
  view();
  ask({program_test::ui("ui.click", {{"x", 400}, {"y", 637}})});
  view();
  EXPECT_EQ(track_named("Return")["input"], json({{"Bus", buses[0]["id"]}})) << track_named("Return").dump();
}

}  // namespace console_program_test

namespace console_program_test {

// The Bus list of a strip's routing menu ends in "New bus...", in both
// directions: it asks for the bus's name, proposing the first free "Bus N",
// and Return makes the bus and routes the track's input (or output) to it.
// "Audio Hardware..." under the menu opens Settings on its audio page.
TEST_F(ConsoleLive, NewBusAndAudioHardwareFromTheRoutingMenus) {
  start(true);
  ask({program_test::call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       program_test::call("track.new", {{"name", "Return"}, {"kind", "aux"}}),
       program_test::ui("ui.set", {{"window", "Mix"}})});
  // In a fresh 1600 x 1000 window: a routing box, its Bus entry, then the
  // row under the bus rows, a frame passing before each click.
  const auto new_bus_from = [&](double box_x, double box_y, double bus_x, double bus_y, double row_x, double row_y) {
    view();
    ask({program_test::ui("ui.click", {{"x", box_x}, {"y", box_y}})});
    view();
    ask({program_test::ui("ui.move", {{"x", bus_x}, {"y", bus_y}}),
         program_test::ui("ui.move", {{"x", bus_x + 1}, {"y", bus_y}})});
    view();
    ask({program_test::ui("ui.click", {{"x", row_x}, {"y", row_y}})});
    return view()["dialog"];
  };
  // The aux strip's input box; no bus yet, so "New bus..." is the first row.
  ASSERT_EQ(new_bus_from(155, 543, 140, 620, 381, 645), "new_bus");
  ask({program_test::ui("ui.key", {{"key", "Enter"}})});
  EXPECT_TRUE(view()["dialog"].is_null());
  json buses = session()["busses"];
  ASSERT_EQ(buses.size(), 1U) << buses.dump();
  EXPECT_EQ(buses[0]["name"], "Bus 1");
  EXPECT_EQ(track_named("Return")["input"], json({{"Bus", buses[0]["id"]}})) << track_named("Return").dump();

  // The audio strip's output box: Bus 1 is listed, "New bus..." under it.
  ASSERT_EQ(new_bus_from(56, 561, 32, 637, 282, 681), "new_bus");
  ask({program_test::ui("ui.key", {{"key", "Enter"}})});
  buses = session()["busses"];
  ASSERT_EQ(buses.size(), 2U) << buses.dump();
  EXPECT_EQ(buses[1]["name"], "Bus 2");
  EXPECT_EQ(track_named("Vox")["output"], json({{"Bus", buses[1]["id"]}})) << track_named("Vox").dump();

  view();
  ask({program_test::ui("ui.click", {{"x", 56}, {"y", 561}})});
  view();
  ask({program_test::ui("ui.click", {{"x", 73}, {"y", 666}})});
  const json shown = view()["ui"];
  EXPECT_EQ(shown["show_settings"], true);
  EXPECT_EQ(shown["settings_tab"], "audio");
}

// A send is ridden while the song plays: its menu (right-click on the send)
// stays open as playback starts and stops, from the toolbar's Play and Stop
// keys beneath it (a track header's send; before, the click only closed the
// menu) or with Space (a console strip's send), and its level bar, ridden
// while playing in Touch, Latch or Write, is written as the send's
// automation as a fader is (before, only the stored level moved). The ride
// takes many frames: the automation is looked at every 20 ms of the song.
TEST_F(ConsoleLive, TheSendMenuStaysWhilePlayingAndItsRideIsWrittenAsTheSendsAutomation) {
  start(true);
  ask({program_test::call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}),
       program_test::call("mix.new_bus", {{"name", "Verb"}}),
       program_test::call("mix.send", {{"track", "Vox"}, {"slot", 0}, {"bus", "Verb"}}),
       program_test::call("view.edit_sends_ae", {{"value", true}}),
       program_test::ui("ui.text_log", {{"on", true}})});
  const auto menu_open = [&] {
    const json texts = view()["drawn_texts"];
    return texts.is_string() && texts.get<std::string>().find("PAN AND ROUTING") != std::string::npos;
  };
  // The send's automation points above -10 dB (the ride goes from -20 dB up).
  const auto ridden_points = [&] {
    std::size_t above = 0;
    const json tracks = result(program_test::ui("session.inspect", {{"detail", "full"}}))["tracks"];
    json lanes = json::array();
    for (const json& track : tracks) {
      if (track["name"] == "Vox") lanes = track["automation"];
    }
    for (const json& lane : lanes) {
      if (lane["param"] != "send A level") continue;
      for (const json& point : lane["points"]) above += point["value"].get<double>() > -10.0 ? 1U : 0U;
    }
    return above;
  };
  const json space = program_test::ui("ui.key", {{"key", "Space"}});
  struct Place {
    const char* what;
    const char* window;
    // In a fresh 1600 x 1000 window: the send slot, and the menu's level
    // bar as it opens at the pointer.
    double slot_x, slot_y, bar_y, bar_from, bar_to;
    json play, stop;
    // Each ride in a stretch of the song of its own.
    double from;
    const char* mode;
  };
  const std::vector<Place> places = {
      {"a track header's send", "Edit", 276, 236, 297, 300, 420,
       program_test::ui("ui.click", {{"x", 760}, {"y", 110}}), program_test::ui("ui.click", {{"x", 706}, {"y", 110}}), 0.0, "touch"},
      {"a console strip's send", "Mix", 60, 394, 463, 90, 210, space, space, 480000.0, "latch"},
      {"a console strip's send in Write", "Mix", 60, 394, 463, 90, 210, space, space, 960000.0, "write"},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    ask({program_test::call("mix.automation_mode", {{"tracks", json::array({"Vox"})}, {"mode", place.mode}}),
         program_test::call("mix.send_level", {{"track", "Vox"}, {"slot", 0}, {"db", -20.0}}),
         program_test::call("transport.locate", {{"at", place.from}}), program_test::ui("ui.set", {{"window", place.window}})});
    (void)view();
    const std::size_t before = ridden_points();
    ask({program_test::ui("ui.click", {{"x", place.slot_x}, {"y", place.slot_y}, {"button", "secondary"}})});
    ASSERT_TRUE(menu_open()) << "the right-click opened no send menu";
    ask({place.play});
    json shown = view();
    for (int i = 0; i < 200 && !(shown["playing"] == true && shown["position"].get<double>() > place.from + 4800.0); ++i) shown = view();
    ASSERT_EQ(shown["playing"], true) << "the song did not start";
    EXPECT_TRUE(menu_open()) << "the menu closed as the song started";
    ask({program_test::ui("ui.drag", {{"x", place.bar_from}, {"y", place.bar_y}, {"to_x", place.bar_to},
                                      {"to_y", place.bar_y}, {"steps", 150}})});
    EXPECT_TRUE(menu_open()) << "the menu closed during the ride";
    ask({place.stop});
    shown = view();
    for (int i = 0; i < 200 && shown["playing"] == true; ++i) shown = view();
    EXPECT_EQ(shown["playing"], false) << "the song did not stop";
    EXPECT_TRUE(menu_open()) << "the menu closed as the song stopped";
    EXPECT_GT(ridden_points(), before) << "the ride wrote no automation";
    ask({program_test::ui("ui.key", {{"key", "Escape"}})});
    EXPECT_FALSE(menu_open());
  }
}

}  // namespace console_program_test
