// The dialog layer of the running program under a virtual X server, driven
// as a user would: menu items open their dialogs (the window reports the
// pending one under "dialog"), typed text and Enter confirm them as one undo
// step, Escape closes them without one, and a quit or a new project with
// unsaved changes asks first.

#include <gtest/gtest.h>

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

}  // namespace dialogs_program_test
