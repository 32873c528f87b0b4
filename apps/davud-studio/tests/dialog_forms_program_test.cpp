// The Click and Count-In and Loop Clip dialogs of the running program under
// a virtual X server, reached from their menu items and driven by pointer
// clicks and keys: OK applies the click settings in one command, which reads
// back, and Loop Clip fills the gap after a clip in one undo step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace dialog_forms_program_test {

using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;

class DialogForms : public program_test::LiveProgram {
 protected:
  // The window once a few frames have been drawn (each pointer move is answered after one).
  json view() {
    for (int i = 0; i < 4; ++i) result(ui("ui.move", {{"x", 1590 + i % 2}, {"y", 990}}));
    return result(ui("ui.inspect"));
  }
  // A click at (dx, dy) from the dialog window's top left corner.
  void click_in_dialog(const json& window, float dx, float dy) {
    ASSERT_TRUE(window.is_array()) << window.dump();
    result(ui("ui.click", {{"x", window[0].get<float>() + dx}, {"y", window[1].get<float>() + dy}}));
  }
  void key(const std::string& name) { result(ui("ui.key", {{"key", name}})); }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
};

TEST_F(DialogForms, ClickAndCountInFromItsMenuItem) {
  start();
  const json before = result(call("setup.click_countoff", json::object()));
  ASSERT_EQ(before.value("click", true), false) << before.dump();
  ASSERT_EQ(before.value("countoff", true), false) << before.dump();
  const auto bars = before.value("countoff_bars", 0U);

  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "Studio > Click and Count-In..."}}))["dialog"], "click_count_in");
  json shown = view();
  ASSERT_EQ(shown["dialog"], "click_count_in");
  const json window = shown["dialog_window"];
  // The "Click on" row leads the first card; "Count in before recording" the second.
  click_in_dialog(window, 60, 81);
  click_in_dialog(window, 60, 379);
  // The bar counter's "+" at the right end of the last row.
  click_in_dialog(window, 410, 432);
  EXPECT_EQ(view()["dialog"], "click_count_in");
  key("Enter");
  EXPECT_EQ(view()["dialog"], nullptr);

  const json after = result(call("setup.click_countoff", json::object()));
  EXPECT_EQ(after.value("click", false), true) << after.dump();
  EXPECT_EQ(after.value("countoff", false), true) << after.dump();
  EXPECT_EQ(after.value("countoff_bars", 0U), bars + 1) << after.dump();
}

TEST_F(DialogForms, LoopClipFillsTheGapToTheNextClipInOneStep) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const auto tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
  start();
  // One-second clips at 1 s and 4 s on one track.
  result(call("file.import_audio", {{"path", tone.string()}, {"at", 48000}}));
  json tone_track;
  for (const auto& track : result(ui("session.inspect")).value("tracks", json::array())) {
    if (!track.value("clips", json::array()).empty()) tone_track = track["id"];
  }
  ASSERT_FALSE(tone_track.is_null());
  result(call("file.import_audio",
              {{"paths", {tone.string()}}, {"track", tone_track}, {"at", 192000}, {"new_tracks", false}}));
  result(call("edit.select_all"));
  const auto steps = undo().size();

  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "Clip > Loop Clip..."}}))["dialog"], "clip_looping");
  json shown = view();
  ASSERT_EQ(shown["dialog"], "clip_looping");
  // Escape leaves the clips alone.
  key("Escape");
  EXPECT_EQ(view()["dialog"], nullptr);
  EXPECT_EQ(undo().size(), steps);

  EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "Clip > Loop Clip..."}}))["dialog"], "clip_looping");
  shown = view();
  // A click on the "Repeats" card, then on "Fill the Gap": the last one chosen counts.
  click_in_dialog(shown["dialog_window"], 80, 50);
  click_in_dialog(shown["dialog_window"], 80, 166);
  key("Enter");
  EXPECT_EQ(view()["dialog"], nullptr);
  const auto history = undo();
  ASSERT_EQ(history.size(), steps + 1);
  EXPECT_EQ(history.back(), "Loop Clip");
  json clips;
  for (const auto& track : result(ui("session.inspect")).value("tracks", json::array())) {
    if (track["id"] == tone_track) clips = track.value("clips", json::array());
  }
  // The first clip repeats up to the second; the second, last on the track, stays alone.
  ASSERT_EQ(clips.size(), 4U) << clips.dump();
  for (std::size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(clips[i].value("start", -1), 48000 + 48000 * static_cast<int>(i)) << clips.dump();
  }
}

}  // namespace dialog_forms_program_test
