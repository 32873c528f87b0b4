// The dialogs that edit clips by numbers, in the running program under a
// virtual X server and through the control server as a user drives them:
// Remove Silence (opened by a key of the user's own) on a sox-made tone with gaps cuts
// the gaps out in one undo step (the kept length judged against sox's own
// silence effect), Move in
// Time moves the selected clip by its amount in one step, and a click of
// the hand tool on a clip in the Place At edit mode opens Place Clip, where a
// typed start and Enter place it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace clip_dialogs_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

std::optional<long long> soxi_samples(const fs::path& file) {
  FILE* pipe = ::popen(("/usr/bin/soxi -s '" + file.string() + "'").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  long long samples = -1;
  const int read = std::fscanf(pipe, "%lld", &samples);
  ::pclose(pipe);
  if (read != 1) return std::nullopt;
  return samples;
}

class ClipDialogsProgram : public program_test::LiveProgram {
 protected:
  // The pending dialog once a frame has been drawn after the last request.
  json dialog() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"))["dialog"];
  }
  json invoke(const std::string& path) { return result(ui("ui.menu.invoke", {{"path", path}})); }
  void key(const std::string& name) { result(ui("ui.key", {{"key", name}})); }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  // A screenshot of the window with the dialog: a picture was written.
  void shot(const fs::path& file) {
    result(ui("ui.screenshot", {{"path", file.string()}}));
    EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << file;
  }
  json clips() { return result(ui("session.inspect"))["tracks"][0].value("clips", json::array()); }
};

TEST_F(ClipDialogsProgram, RemoveSilenceMoveInTimeAndPlaceClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && command -v soxi >/dev/null"), 0) << "sox is needed";
  // Three half-second tones with half-second gaps between them.
  const fs::path home = dir_ / "home";
  const std::string gen = "cd '" + home.string() + "' && /usr/bin/sox -n -r 48000 -c 1 -b 16 ";
  ASSERT_EQ(std::system((gen + "tone.wav synth 0.5 sine 440 vol 0.5").c_str()), 0);
  ASSERT_EQ(std::system((gen + "gap.wav trim 0 0.5").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + home.string() + "' && /usr/bin/sox tone.wav gap.wav tone.wav gap.wav tone.wav gaps.wav")
                            .c_str()),
            0);
  // sox's own silence effect: every silence of 50 ms or more under -48 dB taken out.
  ASSERT_EQ(std::system(("cd '" + home.string() + "' && /usr/bin/sox gaps.wav kept.wav silence 1 0.01 -48d -1 0.05 -48d")
                            .c_str()),
            0);
  const auto sox_kept = soxi_samples(home / "kept.wav");
  ASSERT_TRUE(sox_kept);

  start(true);
  ask({call("session.new", {{"name", "Gaps"}}), call("file.import_audio", {{"path", (home / "gaps.wav").string()}}),
       call("view.main_counter", {{"format", "samples"}}), call("edit.select_all")});
  ASSERT_EQ(clips().size(), 1U);
  auto steps = undo().size();

  // ---- Remove Silence: Enter removes; the dialog's settings start at -48 dB, 50 ms, 5 ms before, 20 ms after ----
  // It has no menu item: the user gives it a key of their own and presses it.
  result(call("ui.key", {{"command", "edit.remove_silence"}, {"key", "Alt+F11"}}));
  result(ui("ui.key", {{"key", "F11"}, {"alt", true}}));
  EXPECT_EQ(dialog(), "remove_silence");
  shot(home / "remove_silence.png");
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_EQ(undo().size(), steps + 1) << "one undo step";
  EXPECT_EQ(undo().back(), "Remove Silence");
  const json left = clips();
  ASSERT_EQ(left.size(), 3U) << left.dump();
  long long kept = 0;
  for (const auto& clip : left) kept += clip["length"].get<long long>();
  // What is kept agrees with sox's silence effect within the room the dialog
  // keeps around each of the three sounds (5 ms before and 20 ms after);
  // the two gaps that went are a whole second.
  EXPECT_NEAR(static_cast<double>(kept), static_cast<double>(*sox_kept), 3 * (240.0 + 960.0))
      << "sox keeps " << *sox_kept << " samples";
  EXPECT_LT(kept, 120'000LL - 40'000) << "the gaps are gone";
  steps = undo().size();

  // ---- Move in Time: the first clip, 1 second later by default ----
  const auto first = left[0]["id"];
  const long long first_start = left[0]["start"].get<long long>();
  ask({call("edit.select", {{"clips", {first}}})});
  steps = undo().size();
  EXPECT_EQ(invoke("Edit > Move in Time...")["dialog"], "move_in_time");
  EXPECT_EQ(dialog(), "move_in_time");
  shot(home / "move_in_time.png");
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_EQ(undo().size(), steps + 1);
  long long moved = -1;
  for (const auto& clip : clips()) {
    if (clip["id"] == first) moved = clip["start"].get<long long>();
  }
  EXPECT_EQ(moved, first_start + 48'000);

  // ---- Place Clip: in the Place At mode a click on the clip with the hand tool asks where it goes ----
  ask({call("edit.mode", {{"mode", "place_at"}}), call("edit.tool", {{"tool", "hand_tool"}}),
       call("view.zoom_set", {{"samples_per_px", 100}}), call("view.scroll", {{"to", 0}})});
  const json layout = result(ui("ui.inspect"))["edit_layout"];
  const float timeline_left = layout["timeline"][0].get<float>();
  const float middle = (layout["rows"][0][1][1].get<float>() + layout["rows"][0][1][3].get<float>()) / 2.0F;
  steps = undo().size();
  ask({ui("ui.click", {{"x", timeline_left + static_cast<float>(moved + 12'000) / 100.0F}, {"y", middle}})});
  EXPECT_EQ(dialog(), "place_at");
  shot(home / "place_clip.png");
  // The Start field holds the keys with its text selected: typing replaces it.
  result(ui("ui.text", {{"text", "200000"}}));
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  long long placed = -1;
  for (const auto& clip : clips()) {
    if (clip["id"] == first) placed = clip["start"].get<long long>();
  }
  EXPECT_EQ(placed, 200'000);
  EXPECT_EQ(undo().size(), steps + 1) << "the selection click makes no step; the placement one";
}

// Remove Unused takes files out of the project, so it asks first wherever it
// is picked: the Clip Library's button and the palette (whose engine row used
// to remove at once) both open the dialog that lists the files, and the file
// goes only when Delete is clicked there.
TEST_F(ClipDialogsProgram, RemoveUnusedAsksFromTheClipLibraryAndThePalette) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  start(true);
  ask({call("session.new", {{"name", "Unused"}}), call("file.import_audio", {{"path", tone.string()}})});
  const json track = result(ui("session.inspect"))["tracks"][0]["id"];
  ask({call("track.delete", {{"tracks", {track}}})});
  const auto sources = [&] { return result(ui("session.inspect")).value("sources", json::array()).size(); };
  ASSERT_EQ(sources(), 1U);

  const json button = inspected()["clip_library"];
  ASSERT_TRUE(button.is_object()) << "the Clip Library is docked in a fresh layout";
  EXPECT_EQ(button["remove_unused"]["enabled"], true);
  const json& r = button["remove_unused"]["rect"];
  result(ui("ui.click", {{"x", (r[0].get<double>() + r[2].get<double>()) / 2.0},
                         {"y", (r[1].get<double>() + r[3].get<double>()) / 2.0}}));
  EXPECT_EQ(dialog(), "remove_unused");
  EXPECT_EQ(sources(), 1U) << "nothing goes before the dialog is confirmed";
  key("Escape");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(sources(), 1U);

  // Both palette rows are named Remove Unused; Return picks the engine's, the first.
  const json rows = search_palette("Remove Unused");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]["id"], "clip.remove_unused");
  key("Enter");
  const json shown = inspected();
  ASSERT_EQ(shown["dialog"], "remove_unused");
  EXPECT_EQ(sources(), 1U) << "nothing goes before the dialog is confirmed";
  // Delete stands at the dialog's bottom right corner.
  const json& box = shown["dialog_window"];
  ASSERT_TRUE(box.is_array()) << shown.dump();
  result(ui("ui.click", {{"x", box[0].get<double>() + box[2].get<double>() - 45.0},
                         {"y", box[1].get<double>() + box[3].get<double>() - 22.0}}));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(sources(), 0U);
  // A file of a project never saved is only taken out of the project.
  EXPECT_TRUE(fs::exists(tone));
}

}  // namespace clip_dialogs_program_test
