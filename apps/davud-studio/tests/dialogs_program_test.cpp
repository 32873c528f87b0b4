// The dialog layer of the running program under a virtual X server, driven
// as a user would: menu items open their dialogs (the window reports the
// pending one under "dialog"), typed text and Enter confirm them as one undo
// step, Escape closes them without one, and a quit or a new project with
// unsaved changes asks first.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "picker_answer.h"
#include "program_fixture.h"

namespace dialogs_program_test {

using program_test::json;
using program_test::read_file;

using program_test::call;
using program_test::ui;

class DialogsProgram : public program_test::LiveProgram {
 protected:
  // The pending dialog once a frame has been drawn (the pointer moves are answered after one).
  json dialog() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"))["dialog"];
  }
  json invoke(const std::string& path) { return result(ui("ui.menu.invoke", {{"path", path}})); }
  void key(const std::string& name, bool ctrl = false) {
    json params{{"key", name}};
    if (ctrl) params["ctrl"] = true;
    result(ui("ui.key", params));
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json tracks() { return result(ui("session.inspect")).value("tracks", json::array()); }
};

TEST_F(DialogsProgram, NewTracksRenameEscapeAndTheSaveQuestion) {
  start();
  EXPECT_EQ(dialog(), nullptr);

  // New Tracks: Enter creates the row's track in one undo step.
  const auto before = tracks().size();
  const auto steps = undo().size();
  EXPECT_EQ(invoke("Track > New...")["dialog"], "new_tracks");
  EXPECT_EQ(dialog(), "new_tracks");
  const auto shot = dir_ / "home" / "new_tracks.png";
  result(ui("ui.screenshot", {{"path", shot.string()}}));
  EXPECT_GT(std::filesystem::file_size(shot), 0U);
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  const json after = tracks();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(undo().size(), steps + 1);

  // Escape closes a dialog without a step.
  EXPECT_EQ(invoke("Track > New...")["dialog"], "new_tracks");
  EXPECT_EQ(dialog(), "new_tracks");
  key("Escape");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(tracks().size(), before + 1);
  EXPECT_EQ(undo().size(), steps + 1);

  // A clip renamed through its dialog: the typed name replaces the proposed one.
  const auto made = result(call("track.new", {{"kind", "midi"}, {"name", "Keys"}}));
  ASSERT_TRUE(made.is_object()) << made.dump();
  json keys_track;
  for (const auto& track : tracks()) {
    if (track.value("name", "") == "Keys") keys_track = track["id"];
  }
  ASSERT_FALSE(keys_track.is_null());
  result(call("midi.new_clip", {{"track", keys_track}}));
  result(call("edit.select_all"));
  EXPECT_EQ(invoke("Clip > Rename...")["dialog"], "rename_clip");
  EXPECT_EQ(dialog(), "rename_clip");
  result(ui("ui.text", {{"text", "Riff"}}));
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  bool renamed = false;
  for (const auto& track : tracks()) {
    for (const auto& clip : track.value("clips", json::array())) renamed = renamed || clip.value("name", "") == "Riff";
  }
  EXPECT_TRUE(renamed) << tracks().dump();

  // With unsaved changes a new project and a quit ask first; Escape keeps the work.
  // The new project's file is chosen first: Return takes the file the picker proposes.
  EXPECT_EQ(invoke("File > New Project...")["dialog"], "new_session");
  EXPECT_EQ(dialog(), "new_session");
  std::thread pressing([&] { (void)program_test::converse(*port_, {ui("ui.key", {{"key", "Enter"}})}); });
  const auto picker = picker_answer::find(dir_ / "home");
  EXPECT_TRUE(picker && picker_answer::take_proposed_file(*picker)) << "the save picker opened and was answered";
  pressing.join();
  EXPECT_EQ(dialog(), "save_changes");
  key("Escape");
  EXPECT_EQ(dialog(), nullptr);
  key("Q", true);
  EXPECT_EQ(dialog(), "save_changes");
  key("Escape");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_GE(tracks().size(), before + 2) << "nothing was replaced";
}

// Save As Template from a project saved in the home folder proposes a file
// of its own beside it: Enter writes the template there, with no question
// about replacing, and the project's own file keeps its clips.
TEST_F(DialogsProgram, SaveAsTemplateProposesAFileOtherThanTheProjects) {
  start();
  const auto track = result(call("track.new", {{"kind", "midi"}, {"name", "Keys"}}))["tracks"][0];
  result(call("midi.new_clip", {{"track", track}, {"start", 0}, {"end", 96000}}));
  const auto project = dir_ / "home" / "Song.kelx";
  result(call("session.save_as", {{"path", project.string()}}));
  const std::string saved = read_file(project);
  ASSERT_NE(saved.find("\"clips\""), std::string::npos);
  EXPECT_EQ(invoke("File > Save As Template...")["dialog"], "path");
  EXPECT_EQ(dialog(), "path");
  key("Enter");
  EXPECT_EQ(dialog(), nullptr) << "the proposed file was the project's own";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "home" / "Song Template.kelx"));
  EXPECT_EQ(read_file(project), saved);
}

// A stand-in for the file dialog program that the test answers: it notes its
// arguments in `asked`, then waits for `answer` and prints what it holds
// ("cancel": it ends as a cancelled dialog does).
class StandInDialog : public DialogsProgram {
 protected:
  void start_with_stand_in() {
    const auto folder = dir_ / "dialog";
    std::filesystem::create_directories(folder);
    const auto script = folder / "dialog.sh";
    const std::string at = "'" + folder.string() + "'";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ > " << at << "/pid\n"
                          << "printf '%s\\n' \"$@\" > " << at << "/asked.part && mv " << at << "/asked.part " << at << "/asked\n"
                          << "while [ ! -e " << at << "/answer ]; do sleep 0.02; done\n"
                          << "answer=$(cat " << at << "/answer); rm -f " << at << "/answer " << at << "/asked\n"
                          << "[ \"$answer\" = cancel ] && exit 1\n"
                          << "printf '%s\\n' \"$answer\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    launch({.audio = true, .settings = "{}", .env = {{"DAVUD_FILE_DIALOG", script.string()}}});
  }
  // The arguments the dialog was started with, once it has been (at most 30 s).
  std::optional<std::string> asked() {
    for (int i = 0; i < 1500; ++i) {
      if (std::filesystem::exists(dir_ / "dialog" / "asked")) return read_file(dir_ / "dialog" / "asked");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  void answer(const std::string& text) {
    std::ofstream(dir_ / "dialog" / "answer.part") << text;
    std::filesystem::rename(dir_ / "dialog" / "answer.part", dir_ / "dialog" / "answer");
  }
  // Waits until the session's name is `name` (at most 30 s).
  bool session_named(const std::string& name) {
    for (int i = 0; i < 1500; ++i) {
      if (result(ui("session.inspect")).value("name", "") == name) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// While File > Open Project...'s dialog is open the window draws, plays and
// answers; the project chosen there opens once the dialog answers. Import's
// dialog, cancelled, changes nothing.
TEST_F(StandInDialog, TheWindowDrawsPlaysAndAnswersWhileAFileDialogIsOpen) {
  start_with_stand_in();
  const auto small = dir_ / "home" / "Small" / "Small.kelx";
  ask({call("session.new", {{"name", "Small"}}), call("track.new", {{"name", "Bass"}}),
       call("session.save_as", {{"path", small.string()}}), call("session.new", {{"name", "Other"}}),
       call("track.new", {{"name", "Keys"}}),
       call("session.save_as", {{"path", (dir_ / "home" / "Other" / "Other.kelx").string()}}), call("transport.play")});

  EXPECT_EQ(invoke("File > Open Project...")["dialog"], nullptr) << "the menu item answers at once";
  const auto arguments = asked();
  ASSERT_TRUE(arguments) << "the dialog program was started";
  EXPECT_NE(arguments->find("--file-selection"), std::string::npos) << *arguments;
  const json first = inspected();
  const auto played_from = result(ui("session.inspect"))["transport"].value("position", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const json later = inspected();
  EXPECT_GT(later["frame_count"].get<int>(), first["frame_count"].get<int>()) << "the window draws";
  EXPECT_TRUE(later["playing"].get<bool>());
  EXPECT_GT(result(ui("session.inspect"))["transport"].value("position", 0), played_from) << "the transport plays";
  EXPECT_EQ(result(ui("session.inspect")).value("name", ""), "Other") << "nothing opened yet";

  answer(small.string());
  EXPECT_TRUE(session_named("Small")) << "the chosen project opened";

  // Import's dialog, cancelled: nothing is imported and the window goes on.
  const auto tracks_before = tracks().size();
  EXPECT_EQ(invoke("File > Import > DAVUD Project...")["dialog"], nullptr);
  ASSERT_TRUE(asked());
  EXPECT_EQ(result(ui("ui.inspect"))["dialog"], nullptr);
  answer("cancel");
  for (int i = 0; i < 100 && std::filesystem::exists(dir_ / "dialog" / "asked"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  (void)inspected();
  EXPECT_EQ(tracks().size(), tracks_before);

  // A program that quits with a dialog open leaves no dialog behind.
  EXPECT_EQ(invoke("File > Open Project...")["dialog"], nullptr);
  ASSERT_TRUE(asked());
  const std::string pid = read_file(dir_ / "dialog" / "pid");
  ASSERT_FALSE(pid.empty());
  const auto process = std::filesystem::path("/proc") / pid.substr(0, pid.find('\n'));
  stop();
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // Ended, or a zombie its parent shell's parent has not yet reaped.
    const std::string stat = read_file(process / "stat");
    gone = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the dialog program still runs";
}

}  // namespace dialogs_program_test
