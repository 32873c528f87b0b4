// The track lanes' popup menu, files dropped on a lane and a track's notes
// window in the running program under a virtual X server, all through the
// control server: a secondary click opens the menu for what is under the
// pointer and an item makes one undo step, a file dropped over a lane lands
// there at the snapped time with the length sox reports, and typing in a
// notes window is one undo step. A lane's kept waveform is drawn anew when
// what it is drawn from changes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"
#include "program_picture.h"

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

namespace lane_program_test {

// The waveform a lane draws is kept from frame to frame while nothing it is
// drawn from changes; each thing it is drawn from, changed through the
// window, draws it anew, and taking the change back draws the very pixels
// of before: the clip's level (a key), a fade-in (undone by the key), the
// zoom (a key and back), the clip moved (a drag, then undo by key), the
// lane's height (a drag of the header's edge, then undo).
class WaveformRedraw : public LaneProgram {
 protected:
  struct Lane {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // The first track's lane as the layout gives it, whole pixels inside it.
  Lane lane_of(const json& layout) {
    const json row = layout["rows"][0][1];
    const json timeline = layout["timeline"];
    return {static_cast<int>(std::ceil(timeline[0].get<float>())), static_cast<int>(std::ceil(row[1].get<float>())),
            static_cast<int>(timeline[2].get<float>()), static_cast<int>(row[3].get<float>())};
  }
  // The lane's pixels now, the pointer kept off the lanes.
  std::vector<unsigned char> pixels(const Lane& lane, const std::string& name) {
    view_after_frame(5, 5);
    const fs::path shot = dir_ / "home" / (name + ".png");
    ask({ui("ui.screenshot", {{"path", shot.string()}})});
    const program_test::Picture picture = program_test::load(shot);
    std::vector<unsigned char> out;
    if (picture.width < lane.right || picture.height < lane.bottom) return out;
    for (int y = lane.top; y < lane.bottom; ++y) {
      for (int x = lane.left; x < lane.right; ++x) {
        const auto rgb = picture.at(x, y);
        out.insert(out.end(), rgb.begin(), rgb.end());
      }
    }
    return out;
  }
};

TEST_F(WaveformRedraw, AKeptWaveformIsDrawnAgainWhenWhatItIsDrawnFromChanges) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() +
                         "' synth 2 sine 220 vol -12dB fade 0 2 0.5")
                            .c_str()),
            0);
  fs::create_directories(dir_ / "cfg");
  std::ofstream(dir_ / "cfg" / "ui.json") << "{}";
  start();
  ask({call("session.new", {{"name", "Redraw"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}),
       call("edit.mode", {{"mode", "free_move"}}), call("edit.select_none")});
  const json layout = view_after_frame()["edit_layout"];
  const Lane lane = lane_of(layout);
  const float left = layout["timeline"][0].get<float>();
  const json row = layout["rows"][0][1];
  const float middle = (row[1].get<float>() + row[3].get<float>()) / 2.0F;
  const auto undo = [&] {
    ask({ui("ui.key", {{"key", "Z"}, {"ctrl", true}})});
    view_after_frame();
  };
  const auto clip = [&] { return session()["tracks"][0]["clips"][0]; };
  // Bytes of the lane that differ between two of its pictures.
  const auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  };
  // The lane drawn from nothing kept: drawn at another zoom for a few
  // frames, so that nothing it drew before is kept, and at this one again.
  const auto fresh = [&](const std::string& name) {
    const json zoom = session()["zoom"];
    ask({call("view.zoom_set", {{"samples_per_px", 4.0 * zoom["samples_per_px"].get<double>()}})});
    for (int i = 0; i < 3; ++i) view_after_frame();
    ask({call("view.zoom_set", {{"samples_per_px", zoom["samples_per_px"]}}),
         call("view.scroll", {{"to", zoom["scroll"]}})});
    return pixels(lane, name + "-fresh");
  };
  const auto before = pixels(lane, "before");
  ASSERT_FALSE(before.empty()) << layout.dump();
  // Drawn again from the same things, the lane is the same.
  EXPECT_EQ(differing(pixels(lane, "again"), before), 0U);

  // The clip's level, then undone by the key.
  ask({call("clip.level", {{"clips", json::array({clip()["id"]})}, {"db", 6.0}})});
  const auto louder = pixels(lane, "louder");
  EXPECT_GT(differing(louder, before), 0U) << "level " << clip().dump();
  EXPECT_EQ(differing(louder, fresh("louder")), 0U) << "level";
  undo();
  EXPECT_EQ(differing(pixels(lane, "level-undone"), before), 0U) << "level undone " << clip().dump();

  // A fade-in over the first second, then undone by the key.
  ask({call("edit.fades_create", {{"clip", clip()["id"]}, {"side", "in"}, {"length", 48000}})});
  const auto faded = pixels(lane, "faded");
  EXPECT_GT(differing(faded, before), 0U) << "fade " << clip().dump();
  EXPECT_EQ(differing(faded, fresh("faded")), 0U) << "fade";
  undo();
  EXPECT_EQ(differing(pixels(lane, "fade-undone"), before), 0U) << "fade undone " << clip().dump();

  // The zoom, in by Ctrl and the wheel, and back.
  ask({ui("ui.scroll", {{"x", left + 200.0F}, {"y", middle}, {"dy", 3}, {"unit", "line"}, {"ctrl", true}})});
  view_after_frame();
  EXPECT_LT(session()["zoom"]["samples_per_px"].get<double>(), 200.0);
  const auto zoomed = pixels(lane, "zoomed");
  EXPECT_GT(differing(zoomed, before), 0U) << "zoom";
  EXPECT_EQ(differing(zoomed, fresh("zoomed")), 0U) << "zoom";
  ask({call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}})});
  EXPECT_EQ(differing(pixels(lane, "zoomed-back"), before), 0U) << "zoom back";

  // The clip moved by a drag, then the move undone.
  const float name_y = row[1].get<float>() + 6.0F;  // the clip's name strip
  ask({ui("ui.drag", {{"x", left + 240.0F}, {"y", name_y}, {"to_x", left + 280.0F}, {"to_y", name_y}})});
  view_after_frame();
  EXPECT_GT(clip()["start"].get<long long>(), 0) << clip().dump();
  const auto moved = pixels(lane, "moved");
  EXPECT_EQ(differing(moved, fresh("moved")), 0U) << "clip moved";
  undo();
  EXPECT_EQ(clip()["start"].get<long long>(), 0) << clip().dump();
  ask({call("edit.select_none")});
  const auto back = pixels(lane, "move-undone");
  EXPECT_GT(differing(moved, back), 0U) << "clip moved";
  EXPECT_EQ(differing(back, before), 0U) << "move undone";

  // The lane's height, by a drag of the header's lower edge, then undone.
  const float header_x = row[0].get<float>() + 60.0F;  // in the name plate's column
  const float edge_y = row[3].get<float>() - 2.0F;
  ask({ui("ui.drag", {{"x", header_x}, {"y", edge_y}, {"to_x", header_x}, {"to_y", edge_y + 80.0F}})});
  const json taller = view_after_frame()["edit_layout"]["rows"][0][1];
  EXPECT_GT(taller[3].get<float>(), row[3].get<float>()) << taller.dump();
  const auto taller_lane = pixels(lane, "taller");
  EXPECT_GT(differing(taller_lane, before), 0U) << "lane height";
  EXPECT_EQ(differing(taller_lane, fresh("taller")), 0U) << "lane height";
  undo();
  const auto height_undone = pixels(lane, "height-undone");
  EXPECT_EQ(differing(height_undone, before), 0U) << "height undone";
  EXPECT_EQ(differing(height_undone, fresh("height-undone")), 0U) << "height undone";
}

}  // namespace lane_program_test
