// The track lanes' popup menu, files dropped on a lane and a track's notes
// window in the running program under a virtual X server, all through the
// control server: a secondary click opens the menu for what is under the
// pointer and an item makes one undo step, a file dropped over a lane lands
// there at the snapped time with the length sox reports, and typing in a
// notes window is one undo step.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace lane_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using program_test::call;
using program_test::ui;

// The sample count sox reads from the file's header.
std::optional<long long> soxi_samples(const fs::path& file) {
  FILE* pipe = ::popen(("/usr/bin/soxi -s '" + file.string() + "'").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  long long samples = -1;
  const int read = std::fscanf(pipe, "%lld", &samples);
  ::pclose(pipe);
  if (read != 1) return std::nullopt;
  return samples;
}

class LaneProgram : public program_test::LiveProgram {
 protected:
  // A frame has been drawn once the pointer move is answered.
  json view_after_frame(float x = 5, float y = 5) {
    ask({ui("ui.move", {{"x", x}, {"y", y}}), ui("ui.move", {{"x", x + 1}, {"y", y}})});
    return result(ui("ui.inspect"));
  }
  // The lane menu's items drawn in the last frame, in order.
  std::vector<std::pair<std::string, json>> lane_items(const json& view) {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& drawn : view.value("menu_bar", json::array())) {
      const std::string path = drawn["path"];
      if (path.starts_with("Lane > ")) out.emplace_back(path, drawn["rect"]);
    }
    return out;
  }
  std::vector<std::string> undo() {
    return result(call("engine.history")).value("undo", json::array()).get<std::vector<std::string>>();
  }
  json session() { return result(ui("session.inspect")); }
};

TEST_F(LaneProgram, LaneMenuDropsAndNotesThroughTheWindow) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && command -v soxi >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  const fs::path drop = dir_ / "home" / "drop.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + drop.string() + "' synth 0.3 sine 660").c_str()), 0);
  const auto drop_samples = soxi_samples(drop);
  ASSERT_TRUE(drop_samples);
  // Settings of an earlier run: no floating clip list over the window's left part.
  fs::create_directories(dir_ / "cfg");
  std::ofstream(dir_ / "cfg" / "ui.json") << "{}";
  start();
  ask({call("session.new", {{"name", "Lanes"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 100}}), call("view.scroll", {{"to", 0}}),
       call("edit.mode", {{"mode", "grid"}}), call("edit.select_none")});
  const json layout = view_after_frame()["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const float lane_top = layout["rows"][0][1][1].get<float>();
  const float lane_bottom = layout["rows"][0][1][3].get<float>();
  const float middle = (lane_top + lane_bottom) / 2.0F;
  const auto x_of = [&](double sample) { return left + static_cast<float>(sample / 100.0); };
  const std::size_t before = undo().size();

  // ---- the menu on an empty spot: "Paste" alone; Escape closes it ----
  ask({ui("ui.click", {{"x", x_of(60'000)}, {"y", middle}, {"button", "secondary"}})});
  const json first_view = view_after_frame(x_of(60'000), middle);
  auto items = lane_items(first_view);
  ASSERT_EQ(items.size(), 1U) << "empty spot " << first_view["menu_bar"].dump() << " " << layout.dump() << " status "
                              << first_view["status"];
  EXPECT_EQ(items[0].first, "Lane > Paste");
  // A click away from it closes it (a plain click on the lane makes no undo step).
  ask({ui("ui.click", {{"x", x_of(90'000)}, {"y", middle}})});
  EXPECT_TRUE(lane_items(view_after_frame()).empty());

  // ---- the menu on the clip: an item is one undo step ----
  ask({ui("ui.click", {{"x", x_of(12'000)}, {"y", middle}, {"button", "secondary"}})});
  items = lane_items(view_after_frame(x_of(12'000), middle));
  std::vector<std::string> paths;
  for (const auto& [path, rect] : items) paths.push_back(path);
  ASSERT_GE(paths.size(), 3U) << "audio clip";
  EXPECT_EQ(paths[0], "Lane > Re-time");
  const auto mute = std::find(paths.begin(), paths.end(), "Lane > Mute/Unmute");
  ASSERT_NE(mute, paths.end());
  const json rect = items[static_cast<std::size_t>(mute - paths.begin())].second;
  ask({ui("ui.click", {{"x", rect[0].get<float>() + rect[2].get<float>() / 2}, {"y", rect[1].get<float>() + rect[3].get<float>() / 2}})});
  view_after_frame();
  auto steps = undo();
  ASSERT_EQ(steps.size(), before + 1);
  EXPECT_EQ(steps.back(), "Mute");
  EXPECT_EQ(session()["tracks"][0]["clips"][0].value("muted", false), true);
  ask({call("edit.undo")});
  EXPECT_EQ(session()["tracks"][0]["clips"][0].value("muted", false), false);

  // ---- a file dropped over the lane: on that track, at the nearest sixteenth ----
  // 120 BPM at 48 kHz: sixteenths every 6,000 samples; 61,000 lands on 60,000.
  ask({ui("ui.drop", {{"paths", {drop.string()}}, {"x", x_of(61'000)}, {"y", middle}})});
  view_after_frame();
  const json clips = session()["tracks"][0]["clips"];
  ASSERT_EQ(clips.size(), 2U) << clips.dump();
  EXPECT_EQ(clips[1]["start"], 60'000);
  EXPECT_EQ(clips[1]["length"].get<long long>(), *drop_samples);
  EXPECT_EQ(undo().back(), "Audio...");
  EXPECT_EQ(session()["tracks"].size(), 2U) << "the file went onto the lane's track, beside the master";

  // ---- a notes window: typing is one undo step ----
  const auto track_id = session()["tracks"][0]["id"].get<std::uint64_t>();
  EXPECT_EQ(result(call("window.track_notes", {{"track", track_id}})).value("open", false), true);
  const json view = view_after_frame();
  const float width = view["window_size"][0].get<float>();
  const float height = view["window_size"][1].get<float>();
  // The first window opens 120 left and 110 above the main area's centre, 260 x 190: its editor fills the middle.
  const float x = width / 2.0F - 120.0F + 130.0F;
  const float y = height / 2.0F - 110.0F + 100.0F;
  const std::size_t typed_before = undo().size();
  ask({ui("ui.click", {{"x", x}, {"y", y}}), ui("ui.text", {{"text", "abc"}})});
  view_after_frame(x, y);
  EXPECT_EQ(session()["tracks"][0].value("comments", std::string()), "abc");
  steps = undo();
  ASSERT_EQ(steps.size(), typed_before + 1);
  EXPECT_EQ(steps.back(), "Track Notes");
  // Opened a second time, the window closes.
  EXPECT_EQ(result(call("window.track_notes", {{"track", track_id}})).value("open", true), false);
}

// A one-track Standard MIDI File at 960 ticks a quarter: a tempo of 120 BPM
// and one quarter note of middle C at its start.
void write_midi_file(const fs::path& path) {
  const std::vector<unsigned char> bytes{
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,  // format 0, one track, 960 ticks
      'M', 'T', 'r', 'k', 0, 0, 0, 20,                          // 20 bytes of events
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                 // tempo 500,000 us a quarter
      0x00, 0x90, 60, 100,                                      // note on
      0x87, 0x40, 0x80, 60, 0,                                  // 960 ticks later, note off
      0x00, 0xFF, 0x2F, 0x00};                                  // end of track
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// MIDI files dropped over a MIDI track: over its header at the edit
// selection's start, on its lane where they were dropped, both moved back to
// the bar line at or before; the project keeps its tempo. Over an audio
// track the file is opened as new tracks instead.
TEST_F(LaneProgram, MidiFilesDroppedOnAMidiTrackLandOnItsBars) {
  const fs::path song = dir_ / "home" / "song.mid";
  write_midi_file(song);
  fs::create_directories(dir_ / "cfg");
  std::ofstream(dir_ / "cfg" / "ui.json") << "{}";
  start();
  ask({call("session.new", {{"name", "Drops"}}), call("event.tempo", {{"bpm", 100}}),
       call("track.new", {{"name", "Keys"}, {"kind", "midi"}}), call("track.new", {{"name", "Gtr"}}),
       call("view.zoom_set", {{"samples_per_px", 400}}), call("view.scroll", {{"to", 0}}),
       call("edit.mode", {{"mode", "free_move"}}), call("edit.select", {{"start", 150'000}, {"end", 150'000}})});
  const json layout = view_after_frame()["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const auto row_of = [&](const std::string& name) -> json {
    const json tracks = session()["tracks"];
    for (const json& row : layout["rows"]) {
      for (const json& track : tracks) {
        if (track["id"] == row[0] && track["name"] == name) return row[1];
      }
    }
    return json();
  };
  const json keys = row_of("Keys");
  const json gtr = row_of("Gtr");
  ASSERT_FALSE(keys.is_null() || gtr.is_null()) << layout.dump();
  const auto middle = [](const json& row) { return (row[1].get<float>() + row[3].get<float>()) / 2.0F; };
  const auto x_of = [&](double sample) { return left + static_cast<float>(sample / 400.0); };
  const auto clips_of = [&](const std::string& name) {
    const json tracks = session()["tracks"];
    for (const json& track : tracks) {
      if (track["name"] == name) return track["clips"];
    }
    return json::array();
  };
  const std::size_t tracks_before = session()["tracks"].size();

  // A bar at 100 BPM in 4/4 and 48 kHz is 115,200 samples.
  struct Drop {
    const char* where;
    float x;
    std::int64_t lands;
  };
  const std::vector<Drop> drops{
      {"over the header, selection at 150,000", (keys[0].get<float>() + left) / 2.0F, 115'200},
      {"on the lane at 300,000", x_of(300'000), 230'400},
  };
  for (const Drop& drop : drops) {
    ask({ui("ui.drop", {{"paths", {song.string()}}, {"x", drop.x}, {"y", middle(keys)}})});
    view_after_frame();
    const json clips = clips_of("Keys");
    ASSERT_FALSE(clips.empty()) << drop.where;
    EXPECT_EQ(clips.back()["start"], drop.lands) << drop.where << " " << clips.dump();
    EXPECT_EQ(session()["tracks"].size(), tracks_before) << drop.where << ": no new track";
    EXPECT_EQ(undo().back(), "MIDI...") << drop.where;
  }
  EXPECT_EQ(clips_of("Keys").size(), 2U);
  const json tempo = session()["tempo"];
  ASSERT_EQ(tempo.size(), 1U) << tempo.dump();
  EXPECT_EQ(tempo[0]["bpm"], 100.0) << "a file put on a track keeps the project's tempo";

  // Over an audio track's lane the file is imported as a track of its own.
  ask({ui("ui.drop", {{"paths", {song.string()}}, {"x", x_of(300'000)}, {"y", middle(gtr)}})});
  view_after_frame();
  view_after_frame();
  EXPECT_TRUE(clips_of("Gtr").empty());
  EXPECT_EQ(session()["tracks"].size(), tracks_before + 1);
}

TEST_F(LaneProgram, DropNeedsPaths) {
  start();
  const auto replies = program_test::converse(*port_, {ui("ui.drop", {{"x", 10}, {"y", 10}}),
                                                       ui("ui.drop", {{"paths", {""}}, {"x", 10}, {"y", 10}})});
  ASSERT_EQ(replies.size(), 2U);
  for (const auto& reply : replies) {
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
  }
}

}  // namespace lane_program_test
