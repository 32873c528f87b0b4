// The edit window in the running program under a virtual X server: the
// timeline, rulers, marker rows and BPM editor on screen, judged by the
// pixels of a screenshot; zoom around the pointer (pinch and Ctrl-wheel), markers added, dragged,
// renamed and deleted on their ruler, quick-mix drags as one undo step each
// and the status line after an undo, all through the control server.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace edit_window_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

json call(const std::string& command, json params = json::object()) {
  return {{"id", command}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}
json ui(const std::string& method, json params = json::object()) {
  return {{"id", method}, {"method", method}, {"params", std::move(params)}};
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

Picture load(const fs::path& path) {
  Picture picture;
  int channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
  if (pixels == nullptr) return picture;
  picture.rgba.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 4);
  stbi_image_free(pixels);
  return picture;
}

int distance(std::array<int, 3> a, std::array<int, 3> b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class EditWindowProgram : public program_test::ProgramTest {
 protected:
  void start() {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    program_.emplace(dir_, std::vector<std::string>{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1600x1000x24",
                                                     DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"},
                     env);
    port_ = program_->port();
    ASSERT_TRUE(port_.has_value()) << read_file(dir_ / "err.txt");
  }
  std::vector<json> ask(const std::vector<json>& requests) {
    auto replies = program_test::converse(*port_, requests);
    EXPECT_EQ(replies.size(), requests.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_EQ(replies[i].value("ok", false), true) << requests[i].dump() << " -> " << replies[i].dump();
    }
    return replies;
  }
  json result(const json& request) {
    auto replies = ask({request});
    return replies.empty() ? json() : replies[0].value("result", json());
  }
  // A frame has been drawn once the pointer move is answered.
  json view_after_frame() {
    ask({ui("ui.move", {{"x", 5}, {"y", 5}}), ui("ui.move", {{"x", 6}, {"y", 5}})});
    return result(ui("ui.inspect"));
  }
  json session() { return result(ui("session.inspect")); }
  json markers() { return session().value("markers", json::array()); }
  std::size_t undo_steps() { return result(call("engine.history")).value("undo", json::array()).size(); }
  void TearDown() override {
    if (!program_) return;
    (void)program_test::converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program_->finish();
    EXPECT_EQ(run.status, 0) << run.err;
  }

  std::optional<program_test::Spawned> program_;
  std::optional<int> port_;
};

// The rows of the ruler band, top to bottom, with their heights: the time
// rows, the first marker ruler (it holds a marker), the tempo row and the
// BPM editor; the column titles below them.
constexpr float kBand = 3.0F;
constexpr float kRow = 17.0F;
constexpr float kEditor = 120.0F;
constexpr float kTitles = 16.0F;

TEST_F(EditWindowProgram, TimelineMarkersZoomAndQuickMixThroughTheWindow) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  // Two seconds of 440 Hz at -6 dBFS, mono, at the project's rate.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Edit"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("markers.add", {{"at", 24000}, {"name", "Verse"}}), call("view.ruler_tempo_editor", {{"value", true}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}),
       call("edit.select_none")});
  const json view = view_after_frame();
  const json layout = view["edit_layout"];
  ASSERT_TRUE(layout["timeline"].is_array()) << view.dump();
  ASSERT_EQ(layout["rows"].size(), 1U) << layout.dump();
  const float left = layout["timeline"][0].get<float>();
  const float top = layout["timeline"][1].get<float>();
  const json row = layout["rows"][0][1];
  const float lane_top = row[1].get<float>();
  const float lane_bottom = row[3].get<float>();
  // The default session shows header columns: their titles sit under the rulers.
  const float strip_top = top - kTitles - 2.0F * kBand - 4.0F * kRow - kEditor;
  const float time_row = strip_top + kBand + kRow;        // "min_secs", after "bars_beats"
  const float marker_row = strip_top + kBand + 2.0F * kRow;  // the first marker ruler
  const float marker_y = marker_row + kRow / 2.0F;

  // ---- the picture ----
  const fs::path shot = dir_ / "home" / "edit.png";
  ask({ui("ui.screenshot", {{"path", shot.string()}})});
  const Picture picture = load(shot);
  ASSERT_GT(picture.width, 0);
  {
    // The waveform's extent in the column of 1.0 s: 0.46 of the content
    // height each side at full scale, half of that at -6 dBFS.
    const int x = static_cast<int>(std::lround(left + 48000.0F / 200.0F));
    const float content_top = lane_top + 1.0F + 13.0F;
    const float content_bottom = lane_bottom - 1.0F;
    const float mid = (content_top + content_bottom) / 2.0F;
    const float reach = 0.46F * (content_bottom - content_top) * std::pow(10.0F, -6.0F / 20.0F);
    const auto body = picture.at(x, static_cast<int>(content_top) + 2);
    int first = -1, last = -1;
    for (int y = static_cast<int>(content_top) + 1; y < static_cast<int>(content_bottom) - 1; ++y) {
      if (distance(picture.at(x, y), body) < 60) continue;
      if (first < 0) first = y;
      last = y;
    }
    ASSERT_GE(first, 0) << "no waveform in column " << x;
    EXPECT_NEAR(first, mid - reach, 2.5);
    EXPECT_NEAR(last + 1, mid + reach, 2.5);
  }
  {
    // A major tick of the time ruler at 1.0 s, none just left of it.
    const int x = static_cast<int>(std::lround(left + 240.0F));
    const int y = static_cast<int>(time_row + 8.0F);
    const auto background = picture.at(x - 6, y);
    int strongest = 0;
    for (int dx = -1; dx <= 1; ++dx) strongest = std::max(strongest, distance(picture.at(x + dx, y), background));
    EXPECT_GT(strongest, 40) << "no tick at x " << x;
    EXPECT_LT(distance(picture.at(x - 4, y), background), 10);
  }
  {
    // The marker's amber flag at 0.5 s, and the BPM editor's tempo line.
    const int x = static_cast<int>(std::lround(left + 120.0F));
    EXPECT_LT(distance(picture.at(x, static_cast<int>(marker_row + 6.0F)), {232, 200, 64}), 30);
    const float editor_top = strip_top + kBand + 4.0F * kRow;
    // The line is light green over the editor's dark fill, possibly spread over two pixel rows.
    const int column = static_cast<int>(left + 300.0F);
    int line = 0;
    for (int y = static_cast<int>(editor_top) + 2; y < static_cast<int>(editor_top + kEditor) - 2; ++y) {
      const auto p = picture.at(column, y);
      if (p[1] > 140 && p[1] > p[0] + 40 && p[1] > p[2] + 30) ++line;
    }
    EXPECT_GT(line, 0) << "no tempo line in the BPM editor";
    EXPECT_LE(line, 3) << "more than one line in the BPM editor's column";
  }

  // ---- zoom around the pointer ----
  ask({ui("ui.zoom", {{"x", left + 300.0F}, {"y", (lane_top + lane_bottom) / 2.0F}, {"factor", 2.0}})});
  const json zoom = session()["zoom"];
  EXPECT_NEAR(zoom["samples_per_px"].get<double>(), 100.0, 0.5);
  // The position under the pointer (300 points x 200 samples) stays there.
  EXPECT_NEAR(zoom["scroll"].get<double>() + 300.0 * zoom["samples_per_px"].get<double>(), 60000.0, 300.0);
  ask({call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}})});
  view_after_frame();
  // Ctrl with the wheel zooms in around the pointer as well.
  ask({ui("ui.scroll", {{"x", left + 200.0F}, {"y", (lane_top + lane_bottom) / 2.0F}, {"dy", 3}, {"unit", "line"},
                        {"ctrl", true}})});
  const json wheel_zoom = session()["zoom"];
  EXPECT_LT(wheel_zoom["samples_per_px"].get<double>(), 199.0);
  EXPECT_NEAR(wheel_zoom["scroll"].get<double>() + 200.0 * wheel_zoom["samples_per_px"].get<double>(), 40000.0, 300.0);
  ask({call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}})});
  view_after_frame();

  // ---- markers on their ruler ----
  ask({ui("ui.click", {{"x", left + 360.0F}, {"y", marker_y}, {"count", 2}})});
  view_after_frame();
  json list = markers();
  ASSERT_EQ(list.size(), 2U) << list.dump();
  EXPECT_EQ(list[1]["start"], 72000);
  ask({ui("ui.drag", {{"x", left + 122.0F}, {"y", marker_y}, {"to_x", left + 242.0F}, {"to_y", marker_y}})});
  view_after_frame();
  list = markers();
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0]["name"], "Verse");
  EXPECT_EQ(list[0]["start"], 48000);  // grabbed 2 points right of the flag
  ask({ui("ui.click", {{"x", left + 363.0F}, {"y", marker_y}, {"count", 2}})});
  view_after_frame();
  ask({ui("ui.text", {{"text", "Chorus"}}), ui("ui.key", {{"key", "Enter"}})});
  view_after_frame();
  list = markers();
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1]["name"], "Chorus");
  // Alt+click deletes; an Alt+double-click deletes and adds nothing in its place.
  ask({ui("ui.click", {{"x", left + 242.0F}, {"y", marker_y}, {"alt", true}})});
  ask({ui("ui.click", {{"x", left + 362.0F}, {"y", marker_y}, {"alt", true}, {"count", 2}})});
  view_after_frame();
  EXPECT_EQ(markers(), json::array());

  // ---- quick mix: each drag one undo step, then the status line after an undo ----
  // Without markers the marker ruler is gone and the rows moved up.
  const json row_now = view_after_frame()["edit_layout"]["rows"][0][1];
  const float row_left = row_now[0].get<float>();
  const float row_top = row_now[1].get<float>();
  const std::size_t before = undo_steps();
  ask({ui("ui.drag", {{"x", row_left + 30.0F}, {"y", row_top + 27.0F}, {"to_x", row_left + 30.0F},
                      {"to_y", row_top + 27.0F - 39.0F}})});
  view_after_frame();
  EXPECT_EQ(undo_steps(), before + 1);
  ask({ui("ui.drag", {{"x", row_left + 77.0F}, {"y", row_top + 27.0F}, {"to_x", row_left + 107.0F},
                      {"to_y", row_top + 27.0F}})});
  view_after_frame();
  EXPECT_EQ(undo_steps(), before + 2);
  const json track = session()["tracks"][0];
  EXPECT_NEAR(track["volume_db"].get<double>(), 12.0, 1e-3) << track.dump().substr(0, 400);
  ask({call("edit.undo")});
  const json after_undo = view_after_frame();
  const std::string said = after_undo.value("status_line", json("")).is_string()
                               ? after_undo["status_line"].get<std::string>()
                               : std::string();
  EXPECT_TRUE(said.starts_with("Undone: ")) << after_undo.dump().substr(0, 300);
}

// Pointer gestures on a track lane, as a user makes them: a click selects a
// clip, a drag in its name strip moves it, its edge trims it, its top corner
// draws a fade and its body selects a range; each edit is one undo step and
// a selection none, and a refused move changes nothing.
TEST_F(EditWindowProgram, LaneGesturesMoveTrimFadeAndSelect) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Lanes"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none")});
  const json layout = view_after_frame()["edit_layout"];
  ASSERT_EQ(layout["rows"].size(), 1U) << layout.dump();
  const float left = layout["timeline"][0].get<float>();
  const float top = layout["rows"][0][1][1].get<float>();
  const float bottom = layout["rows"][0][1][3].get<float>();
  const auto full = [&] { return result(ui("session.inspect", {{"detail", "full"}})); };
  const auto clip = [&] { return full()["tracks"][0]["clips"][0]; };
  const auto undo_names = [&] { return result(call("engine.history")).value("undo", json::array()); };
  const json first = clip();
  ASSERT_EQ(first["start"], 0) << first.dump();
  ASSERT_EQ(first["length"], 96000);
  const std::uint64_t id = first["id"].get<std::uint64_t>();
  const float name_y = top + 6.0F;     // the clip's name strip
  const float body_y = bottom - 12.0F; // low in its body, away from the fade corners
  std::size_t steps = undo_names().size();

  // A click in the name strip selects the clip, without an undo step.
  ask({ui("ui.click", {{"x", left + 240.0F}, {"y", name_y}})});
  view_after_frame();
  EXPECT_EQ(full()["selection"]["clips"], json::array({id}));
  EXPECT_EQ(undo_names().size(), steps);

  // A drag there moves it 100 points (20000 samples) later: one "Move" step.
  ask({ui("ui.drag", {{"x", left + 240.0F}, {"y", name_y}, {"to_x", left + 340.0F}, {"to_y", name_y}, {"steps", 10}})});
  view_after_frame();
  EXPECT_EQ(clip()["start"], 20000) << clip().dump();
  json names = undo_names();
  ASSERT_EQ(names.size(), steps + 1) << names.dump();
  EXPECT_TRUE(names.back().dump().find("Move") != std::string::npos) << names.dump();
  steps = names.size();

  // Its end edge (now at x 580) dragged to x 538 ends it at the sample there.
  ask({ui("ui.drag", {{"x", left + 578.0F}, {"y", body_y}, {"to_x", left + 538.0F}, {"to_y", body_y}, {"steps", 10}})});
  view_after_frame();
  EXPECT_EQ(clip()["start"], 20000);
  EXPECT_EQ(clip()["length"], 538 * 200 - 20000) << clip().dump();
  EXPECT_EQ(undo_names().size(), steps + 1);
  steps = undo_names().size();

  // The top left corner draws a fade-in 50 points (10000 samples) long.
  ask({ui("ui.drag", {{"x", left + 102.0F}, {"y", top + 6.0F}, {"to_x", left + 150.0F}, {"to_y", top + 6.0F},
                      {"steps", 10}})});
  view_after_frame();
  const json faded = clip();
  ASSERT_TRUE(faded.contains("fade_in")) << faded.dump();
  EXPECT_NEAR(faded["fade_in"].get<double>(), 10000.0, 200.0) << faded.dump();
  EXPECT_EQ(faded["start"], 20000);
  EXPECT_EQ(undo_names().size(), steps + 1);
  steps = undo_names().size();

  // A click inside the fade picks it, Delete removes it as one step; undone again.
  ask({ui("ui.click", {{"x", left + 105.0F}, {"y", body_y}})});
  view_after_frame();
  EXPECT_EQ(undo_names().size(), steps);
  ask({ui("ui.key", {{"key", "Delete"}})});
  view_after_frame();
  EXPECT_EQ(clip().value("fade_in", json(0)), 0) << clip().dump();
  EXPECT_EQ(clip()["length"], 538 * 200 - 20000);
  EXPECT_EQ(undo_names().size(), steps + 1);
  ask({call("edit.undo")});
  EXPECT_EQ(clip()["fade_in"], faded["fade_in"]);

  // A drag low in the body selects a time range on the track: no undo step.
  ask({ui("ui.drag", {{"x", left + 300.0F}, {"y", body_y}, {"to_x", left + 400.0F}, {"to_y", body_y}, {"steps", 10}})});
  view_after_frame();
  const json selection = full()["selection"];
  EXPECT_EQ(selection["start"], 60000) << selection.dump();
  EXPECT_EQ(selection["end"], 80000);
  EXPECT_EQ(selection["tracks"].size(), 1U);
  EXPECT_EQ(undo_names().size(), steps);

  // A time-locked clip refuses the move: nothing changes, no undo step.
  ask({call("edit.select", {{"clips", json::array({id})}}), call("clip.time_lock")});
  steps = undo_names().size();
  const json locked = clip();
  ask({ui("ui.drag", {{"x", left + 240.0F}, {"y", name_y}, {"to_x", left + 400.0F}, {"to_y", name_y}, {"steps", 10}})});
  view_after_frame();
  EXPECT_EQ(clip(), locked);
  EXPECT_EQ(undo_names().size(), steps);

  // Undo takes back the steps one by one: the lock, the fade, the trim, the move.
  ask({call("edit.undo"), call("edit.undo"), call("edit.undo"), call("edit.undo")});
  const json back = clip();
  EXPECT_EQ(back["start"], 0) << back.dump();
  EXPECT_EQ(back["length"], 96000);
}

// The handles over a lane: Ctrl on a clip's end edge stretches it in time,
// the handle on the seam of two butt-joined clips drags out a crossfade;
// one undo step each.
TEST_F(EditWindowProgram, SeamCrossfadeAndTimeCompressEdge) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Seams"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none")});
  const json layout = view_after_frame()["edit_layout"];
  ASSERT_EQ(layout["rows"].size(), 1U) << layout.dump();
  const float left = layout["timeline"][0].get<float>();
  const float top = layout["rows"][0][1][1].get<float>();
  const float bottom = layout["rows"][0][1][3].get<float>();
  const std::uint64_t track = layout["rows"][0][0].get<std::uint64_t>();
  const auto clips = [&] { return result(ui("session.inspect", {{"detail", "full"}}))["tracks"][0]["clips"]; };
  const auto steps = [&] { return result(call("engine.history")).value("undo", json::array()).size(); };
  std::size_t before = steps();

  // Ctrl on the end edge (x 480) dragged to x 528: 105600 samples long, the start kept.
  ask({ui("ui.drag", {{"x", left + 478.0F}, {"y", bottom - 12.0F}, {"to_x", left + 528.0F}, {"to_y", bottom - 12.0F},
                      {"steps", 10}, {"ctrl", true}})});
  view_after_frame();
  json now = clips();
  ASSERT_EQ(now.size(), 1U) << now.dump();
  EXPECT_EQ(now[0]["start"], 0);
  EXPECT_EQ(now[0]["length"], 528 * 200) << now.dump() << result(call("engine.history")).dump()
                                         << view_after_frame().value("status_line", json("")).dump();
  EXPECT_EQ(steps(), before + 1);
  ask({call("edit.undo"), call("edit.separate", {{"tracks", json::array({track})}, {"at", 48000}})});
  view_after_frame();
  ASSERT_EQ(clips().size(), 2U) << clips().dump();
  before = steps();

  // The seam at x 240: its handle dragged 20 points down, a crossfade of 2 x 4000 samples.
  ask({ui("ui.move", {{"x", left + 230.0F}, {"y", top + 30.0F}})});
  view_after_frame();
  ask({ui("ui.drag", {{"x", left + 240.0F}, {"y", top + 7.0F}, {"to_x", left + 240.0F}, {"to_y", top + 27.0F},
                      {"steps", 10}})});
  view_after_frame();
  now = clips();
  ASSERT_EQ(now.size(), 2U) << now.dump();
  EXPECT_EQ(steps(), before + 1) << now.dump();
  const std::int64_t faded = now[0].value("fade_out", std::int64_t{0}) + now[1].value("fade_in", std::int64_t{0});
  EXPECT_GE(faded, 8000) << now.dump();
}

// A clip moved to another track, its level handle dragged, a MIDI clip drawn
// with the pencil, a volume stroke drawn and one of its breakpoints dragged:
// one undo step each, and undoing them all gives the tracks back.
TEST_F(EditWindowProgram, LaneGesturesAcrossTracksLevelPencilAndBreakpoint) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Tracks"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("track.new", {{"kind", "audio"}}), call("track.new", {{"kind", "midi"}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none")});
  const json layout = view_after_frame()["edit_layout"];
  ASSERT_EQ(layout["rows"].size(), 3U) << layout.dump();
  const float left = layout["timeline"][0].get<float>();
  const auto row_top = [&](int i) { return layout["rows"][i][1][1].get<float>(); };
  const auto row_bottom = [&](int i) { return layout["rows"][i][1][3].get<float>(); };
  const std::uint64_t first_track = layout["rows"][0][0].get<std::uint64_t>();
  const auto tracks = [&] { return result(ui("session.inspect", {{"detail", "full"}}))["tracks"]; };
  const auto steps = [&] { return result(call("engine.history")).value("undo", json::array()).size(); };
  const json start_tracks = tracks();
  const std::size_t start_steps = steps();
  std::size_t before = start_steps;

  // The clip's name strip dragged onto the second track.
  ask({ui("ui.drag", {{"x", left + 240.0F}, {"y", row_top(0) + 6.0F}, {"to_x", left + 240.0F},
                      {"to_y", row_top(1) + 6.0F}, {"steps", 10}})});
  view_after_frame();
  json now = tracks();
  ASSERT_EQ(now[0]["clips"].size(), 0U) << now.dump().substr(0, 600);
  ASSERT_EQ(now[1]["clips"].size(), 1U);
  EXPECT_EQ(now[1]["clips"][0]["start"], 0);
  EXPECT_EQ(steps(), before + 1);

  // At +3 dB the level handle shows at the clip's lower left; 20 points up is a tenth of the travel.
  ask({call("clip.level", {{"clips", json::array({now[1]["clips"][0]["id"]})}, {"db", 3.0}})});
  view_after_frame();
  before = steps();
  ask({ui("ui.drag", {{"x", left + 8.0F}, {"y", row_bottom(1) - 9.0F}, {"to_x", left + 8.0F},
                      {"to_y", row_bottom(1) - 29.0F}, {"steps", 10}})});
  view_after_frame();
  now = tracks();
  const double pos = 0.25 + (3.0 + 36.0) / 72.0 * 0.75 + 0.1;
  EXPECT_NEAR(now[1]["clips"][0]["gain_db"].get<double>(), (pos - 0.25) / 0.75 * 72.0 - 36.0, 0.05);
  EXPECT_EQ(steps(), before + 1);

  // The pencil on the empty MIDI lane draws a new clip.
  ask({call("edit.tool", {{"tool", "pencil"}})});
  before = steps();
  const float midi_y = (row_top(2) + row_bottom(2)) / 2.0F;
  ask({ui("ui.drag", {{"x", left + 300.0F}, {"y", midi_y}, {"to_x", left + 700.0F}, {"to_y", midi_y}, {"steps", 10}})});
  view_after_frame();
  now = tracks();
  ASSERT_EQ(now[2]["clips"].size(), 1U) << now[2].dump().substr(0, 600);
  EXPECT_EQ(steps(), before + 1);

  // A level stroke on the first track's volume lane: one step of its simplified points.
  ask({call("track.view", {{"tracks", json::array({first_track})}, {"view", "volume"}})});
  view_after_frame();
  before = steps();
  const float top = row_top(0);
  const float bottom = row_bottom(0);
  const float y_0db = bottom - 4.0F - (bottom - top - 8.0F) * 60.0F / 72.0F;
  ask({ui("ui.drag", {{"x", left + 100.0F}, {"y", y_0db}, {"to_x", left + 300.0F}, {"to_y", y_0db}, {"steps", 20}})});
  view_after_frame();
  now = tracks();
  ASSERT_EQ(now[0]["automation"].size(), 1U) << now[0].dump().substr(0, 600);
  const json points = now[0]["automation"][0]["points"];
  ASSERT_GE(points.size(), 2U) << points.dump();
  EXPECT_NEAR(points[0]["value"].get<double>(), 0.0, 0.5) << points.dump();
  EXPECT_EQ(steps(), before + 1);

  // Its last point dragged 20 points down lowers its value; one more step.
  before = steps();
  const float last_x = left + points.back()["at"].get<float>() / 200.0F;
  ask({ui("ui.drag", {{"x", last_x}, {"y", y_0db}, {"to_x", last_x}, {"to_y", y_0db + 20.0F}, {"steps", 10}})});
  view_after_frame();
  const json moved = tracks()[0]["automation"][0]["points"];
  ASSERT_EQ(moved.size(), points.size()) << moved.dump();
  EXPECT_LT(moved.back()["value"].get<double>(), points.back()["value"].get<double>() - 5.0) << moved.dump();
  EXPECT_EQ(steps(), before + 1);

  // Everything undone: the tracks as they were (the view change included).
  const std::size_t made = steps() - start_steps;
  std::vector<json> undos(made, call("edit.undo"));
  ask(undos);
  json back = tracks();
  EXPECT_EQ(back, start_tracks) << back.dump().substr(0, 800) << "\n" << start_tracks.dump().substr(0, 800);
}

}  // namespace edit_window_program_test
