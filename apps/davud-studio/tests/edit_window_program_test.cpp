// The edit window in the running program under a virtual X server: the
// timeline, rulers, marker rows and BPM editor on screen, judged by the
// pixels of a screenshot; zoom around the pointer (pinch and Ctrl-wheel), markers added, dragged,
// renamed and deleted on their ruler, quick-mix drags as one undo step each
// and the status line after an undo, all through the control server.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"
#include "program_picture.h"

namespace edit_window_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using program_test::call;
using program_test::ui;

using program_test::distance;
using program_test::load;
using program_test::Picture;

// The waveform's vertical extent in column x of a clip's content: the rows
// whose colour stands out from the body's gradient, which is read just
// inside the content's top and bottom and interpolated between them.
std::pair<int, int> wave_extent(const Picture& picture, int x, float top, float bottom) {
  const int y0 = static_cast<int>(top) + 2;
  const int y1 = static_cast<int>(bottom) - 3;
  const auto a = picture.at(x, y0);
  const auto b = picture.at(x, y1);
  int first = -1, last = -1;
  for (int y = y0 + 1; y < y1; ++y) {
    const float t = static_cast<float>(y - y0) / static_cast<float>(y1 - y0);
    std::array<int, 3> body{};
    for (int c = 0; c < 3; ++c) body[c] = static_cast<int>(std::lround(a[c] + t * (b[c] - a[c])));
    if (distance(picture.at(x, y), body) < 45) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

class EditWindowProgram : public program_test::LiveProgram {
 protected:
  // A frame has been drawn once the pointer move is answered.
  json view_after_frame() {
    ask({ui("ui.move", {{"x", 5}, {"y", 5}}), ui("ui.move", {{"x", 6}, {"y", 5}})});
    return result(ui("ui.inspect"));
  }
  json session() { return result(ui("session.inspect")); }
  json markers() { return session().value("markers", json::array()); }
  std::size_t undo_steps() { return result(call("engine.history")).value("undo", json::array()).size(); }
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
  ASSERT_EQ(layout["rows"].size(), 2U) << "the imported track, then the master bus: " << layout.dump();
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
    const auto [first, last] = wave_extent(picture, x, content_top, content_bottom);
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
  // The readouts lie in the I/O column, after the header (150) and the first modules column (75).
  const float io_left = row_left + 150.0F + 75.0F;
  ask({ui("ui.drag", {{"x", io_left + 47.0F}, {"y", row_top + 52.0F}, {"to_x", io_left + 47.0F},
                      {"to_y", row_top + 52.0F - 39.0F}})});
  view_after_frame();
  EXPECT_EQ(undo_steps(), before + 1);
  ask({ui("ui.drag", {{"x", io_left + 47.0F}, {"y", row_top + 67.0F}, {"to_x", io_left + 77.0F},
                      {"to_y", row_top + 67.0F}})});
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
  // A command run again after its undo is a step of its own, named as
  // itself, not a redo.
  ask({call("markers.add")});
  (void)view_after_frame();
  ask({call("edit.undo")});
  EXPECT_EQ(view_after_frame()["status_line"], "Undone: New Marker");
  ask({call("markers.add")});
  EXPECT_EQ(view_after_frame()["status_line"], "New Marker");
}

TEST_F(EditWindowProgram, ClipsPaintTheirNameFadesTintAndAutomationAndTheMinimapAndBpmEditorRespond) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  // Settings of an earlier run: no floating clip list over the window's left part.
  fs::create_directories(dir_ / "cfg");
  std::ofstream(dir_ / "cfg" / "ui.json") << "{}";
  start();
  ask({call("session.new", {{"name", "Paint"}}), call("file.import_audio", {{"path", tone.string()}, {"at", 48000}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none")});
  const json clip = session()["tracks"][0]["clips"][0];
  ASSERT_EQ(clip["start"], 48000) << clip.dump();
  const auto id = clip["id"].get<std::uint64_t>();
  // Linear fades of half a second (120 points) at each end.
  ask({call("edit.fades_create", {{"clip", id}, {"side", "in"}, {"length", 24000}, {"shape", "linear"}}),
       call("edit.fades_create", {{"clip", id}, {"side", "out"}, {"length", 24000}, {"shape", "linear"}})});
  json layout = view_after_frame()["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const float clip_left = left + 240.0F;
  const float lane_top = layout["rows"][0][1][1].get<float>();
  const float lane_bottom = layout["rows"][0][1][3].get<float>();
  ASSERT_GE(lane_bottom - lane_top, 40.0F) << "the default height shows the name strip";
  const float body_top = lane_top + 1.0F;
  const float content_top = body_top + 13.0F;
  const float content_bottom = lane_bottom - 1.0F;

  const fs::path plain_shot = dir_ / "home" / "plain.png";
  ask({ui("ui.screenshot", {{"path", plain_shot.string()}})});
  const Picture plain = load(plain_shot);
  ASSERT_GT(plain.width, 0);
  {
    // The name strip: one band along the body's top, unlike the content below it.
    const int x = static_cast<int>(clip_left + 200.0F);
    const auto strip = plain.at(x, static_cast<int>(body_top + 10.0F));
    const auto below = plain.at(x, static_cast<int>(content_top + 3.0F));
    EXPECT_GT(distance(strip, below), 30) << "no name strip above the content";
    EXPECT_LT(distance(plain.at(x + 40, static_cast<int>(body_top + 10.0F)), strip), 12);
  }
  {
    // Fades: halfway into the linear fade-in the waveform reaches half as far
    // as in the middle of the clip.
    const auto [f0, f1] = wave_extent(plain, static_cast<int>(clip_left + 60.0F), content_top, content_bottom);
    const auto [m0, m1] = wave_extent(plain, static_cast<int>(clip_left + 240.0F), content_top, content_bottom);
    ASSERT_GE(f0, 0);
    ASSERT_GE(m0, 0);
    const float reach = 0.46F * (content_bottom - content_top) * std::pow(10.0F, -6.0F / 20.0F);
    EXPECT_NEAR(m1 + 1 - m0, 2.0F * reach, 4.0);
    EXPECT_NEAR(static_cast<float>(f1 + 1 - f0), reach, 4.0);
    // The fade-in's curve is drawn where the waveform is not: a quarter into
    // the fade, a quarter of the content height above its bottom.
    const int cx = static_cast<int>(clip_left + 30.0F);
    const int cy = static_cast<int>(std::lround(content_bottom - 0.25F * (content_bottom - content_top)));
    int strongest = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      strongest = std::max(strongest, distance(plain.at(cx, cy + dy), plain.at(cx, cy + 8)));
    }
    EXPECT_GT(strongest, 40) << "no fade curve at " << cx << "," << cy;
  }

  // ---- a selected clip is tinted and outlined ----
  ask({call("edit.select", {{"clips", {id}}})});
  view_after_frame();
  const fs::path selected_shot = dir_ / "home" / "selected.png";
  ask({ui("ui.screenshot", {{"path", selected_shot.string()}})});
  const Picture selected = load(selected_shot);
  ASSERT_GT(selected.width, 0);
  {
    const int x = static_cast<int>(clip_left + 240.0F);
    const int y = static_cast<int>(content_top + 3.0F);
    // The selected clip shows under its tint, in the plain look rather than the vivid one.
    EXPECT_GT(distance(selected.at(x, y), plain.at(x, y)), 30) << "the selected clip looks as before";
    // The outline lies under the content, so it is read above the waveform.
    int bluest = -255;
    for (int dx = 0; dx <= 1; ++dx) {
      const auto edge = selected.at(static_cast<int>(clip_left) + dx, static_cast<int>(content_top + 3.0F));
      bluest = std::max(bluest, edge[2] - edge[0]);
    }
    EXPECT_GT(bluest, 80) << "no selection outline at the clip's left edge";
  }

  // ---- the volume automation over the lane ----
  const json track_id = session()["tracks"][0]["id"];
  ask({call("edit.select_none"), call("track.view", {{"tracks", {track_id}}, {"view", "volume"}})});
  view_after_frame();
  const fs::path automation_shot = dir_ / "home" / "automation.png";
  ask({ui("ui.screenshot", {{"path", automation_shot.string()}})});
  const Picture automation = load(automation_shot);
  ASSERT_GT(automation.width, 0);
  {
    // 0 dB on a -60 .. +12 dB lane lies 12/72 of the way down its inner height.
    const float y = lane_bottom - 4.0F - (lane_bottom - lane_top - 8.0F) * (60.0F / 72.0F);
    const int x = static_cast<int>(left + 900.0F);  // right of the clip
    int best = 1000;
    for (int dy = -2; dy <= 2; ++dy) {
      best = std::min(best, distance(automation.at(x, static_cast<int>(std::lround(y)) + dy), {176, 184, 255}));
    }
    EXPECT_LT(best, 60) << "no volume line at y " << y;
  }

  // ---- the minimap: a strip below the toolbar; a click or drag centres the view ----
  ask({call("track.view", {{"tracks", {track_id}}, {"view", "waveform"}}), call("window.minimap")});
  layout = view_after_frame()["edit_layout"];
  const float top_after = layout["timeline"][1].get<float>();
  const fs::path minimap_shot = dir_ / "home" / "minimap.png";
  ask({ui("ui.screenshot", {{"path", minimap_shot.string()}})});
  const Picture map = load(minimap_shot);
  ASSERT_GT(map.width, 0);
  // The strip's fill: its rows in a column near its left edge, its ends along
  // its bottom row (the inner part starts 8 points in from each end).
  const std::array<int, 3> fill{10, 11, 13};
  int strip_left = -1;
  for (int x = 0; x < 40 && strip_left < 0; ++x) {
    for (int y = 0; y < static_cast<int>(top_after); ++y) {
      if (distance(map.at(x, y), fill) == 0) {
        strip_left = x;
        break;
      }
    }
  }
  ASSERT_GE(strip_left, 0) << "no minimap strip";
  int strip_top = -1, strip_rows = 0;
  for (int y = 0; y < static_cast<int>(top_after); ++y) {
    if (distance(map.at(strip_left + 2, y), fill) != 0) continue;
    if (strip_top < 0) strip_top = y;
    ++strip_rows;
  }
  EXPECT_NEAR(strip_rows, 64, 2);
  int strip_right = map.width - 1;
  while (strip_right > strip_left && distance(map.at(strip_right, strip_top + strip_rows - 1), fill) != 0) --strip_right;
  const float inner_left = static_cast<float>(strip_left) + 8.0F;
  const float inner_right = static_cast<float>(strip_right + 1) - 8.0F;
  const float inner_mid_y = static_cast<float>(strip_top) + 32.0F;
  const double total = 144000.0 + 480000.0;  // the content end plus ten seconds
  const double view = (layout["timeline"][2].get<double>() - layout["timeline"][0].get<double>()) * 200.0;
  {
    // The clip's bar lies in the first of two rows (the master bus's below),
    // from 1/13 to 3/13 of the inner width.
    const float x = inner_left + static_cast<float>(96000.0 / total) * (inner_right - inner_left);
    const float first_row_mid_y = static_cast<float>(strip_top) + 4.0F + static_cast<float>(strip_rows - 8) / 4.0F;
    EXPECT_GT(distance(map.at(static_cast<int>(x), static_cast<int>(first_row_mid_y)), fill), 100) << "no clip bar";
  }
  const float click_x = inner_left + 0.6F * (inner_right - inner_left);
  ask({ui("ui.click", {{"x", click_x}, {"y", inner_mid_y}})});
  view_after_frame();
  EXPECT_NEAR(session()["zoom"]["scroll"].get<double>() + view / 2.0, 0.6 * total, total / 200.0)
      << "the view is not centred where the minimap was clicked";
  const std::size_t undo_before_drag = undo_steps();
  ask({ui("ui.drag", {{"x", click_x}, {"y", inner_mid_y}, {"to_x", inner_left + 0.4F * (inner_right - inner_left)},
                      {"to_y", inner_mid_y}})});
  view_after_frame();
  EXPECT_NEAR(session()["zoom"]["scroll"].get<double>() + view / 2.0, 0.4 * total, total / 200.0);
  EXPECT_EQ(undo_steps(), undo_before_drag) << "scrolling the view is no document change";
  ask({call("window.minimap"), call("view.scroll", {{"to", 0}})});

  // ---- the BPM editor: a click adds a tempo, a pencil stroke is one undo step ----
  ask({call("view.ruler_tempo_editor", {{"value", true}})});
  layout = view_after_frame()["edit_layout"];
  const float top = layout["timeline"][1].get<float>();
  // Rulers: bars and beats, minutes and seconds, tempo, then the editor; titles below.
  const float editor_top = top - kTitles - kBand - kEditor;
  const auto y_of = [&](double bpm, double low, double high) {
    return editor_top + kEditor - 6.0F - static_cast<float>((bpm - low) / (high - low)) * (kEditor - 12.0F);
  };
  // 480 points at 200 samples each: two seconds, four beats at 120 BPM.
  ask({ui("ui.click", {{"x", left + 480.0F}, {"y", y_of(135.0, 90.0, 150.0)}})});
  view_after_frame();
  json tempo = session()["tempo"];
  ASSERT_EQ(tempo.size(), 2U) << tempo.dump();
  EXPECT_EQ(tempo[1]["tick"], 3840);
  EXPECT_NEAR(tempo[1]["bpm"].get<double>(), 135.0, 0.5);
  // With 120 and 135 BPM in the map the scale runs from 100 to 160.
  const std::size_t before = undo_steps();
  ask({ui("ui.drag", {{"x", left + 720.0F}, {"y", y_of(110.0, 100.0, 160.0)}, {"to_x", left + 960.0F},
                      {"to_y", y_of(150.0, 100.0, 160.0)}})});
  view_after_frame();
  EXPECT_EQ(undo_steps(), before + 1);
  tempo = session()["tempo"];
  ASSERT_GE(tempo.size(), 4U) << tempo.dump();
  EXPECT_EQ(tempo[1]["tick"], 3840) << "a change left of the stroke stays";
  EXPECT_NEAR(tempo[2]["bpm"].get<double>(), 110.0, 1.5);
  EXPECT_NEAR(tempo.back()["bpm"].get<double>(), 150.0, 1.5);
}

// The track headers with every column: keys, meter and column cells on screen,
// a click on a mute key and a rename in place, each one named undo step.
TEST_F(EditWindowProgram, HeaderKeysRenameAndColumnsThroughTheWindow) {
  start();
  ask({call("session.new", {{"name", "Headers"}}), call("track.new", {{"name", "Bass"}, {"format", "mono"}}),
       call("track.new", {{"name", "Keys"}, {"format", "stereo"}}), call("track.new", {{"name", "Pad"}, {"format", "stereo"}}),
       call("edit.select_none"),
       call("view.edit_instruments", {{"value", true}}), call("view.edit_inserts_ae", {{"value", true}}),
       call("view.edit_inserts_fj", {{"value", true}}), call("view.edit_sends_ae", {{"value", true}}),
       call("view.edit_sends_fj", {{"value", true}}), call("view.edit_io", {{"value", true}}),
       call("view.edit_comments", {{"value", true}}), call("view.scroll", {{"to", 0}})});
  const json tracks = session()["tracks"];
  ask({call("track.height", {{"tracks", json::array({tracks[0]["id"], tracks[1]["id"], tracks[2]["id"]})},
                             {"height", "4"}})});
  const json layout = view_after_frame()["edit_layout"];
  ASSERT_EQ(layout["rows"].size(), 4U) << "three tracks, then the master bus: " << layout.dump();
  const auto edge = [&](std::size_t row, int i) { return layout["rows"][row][1][i].get<float>(); };
  // The last row: clear of the floating clip list a fresh start shows at the top left.
  const float left = edge(2, 0);
  const float top = edge(2, 1);
  ASSERT_NEAR(edge(2, 3) - top, 88.0F, 0.01F);
  const float header = left + 14.0F;  // after the loose-fader key
  const float mute_x = header + 17.0F + 3.0F * 26.5F;  // the fourth key's left edge
  const float key_y = top + 20.0F;

  const fs::path before_shot = dir_ / "home" / "headers.png";
  ask({ui("ui.screenshot", {{"path", before_shot.string()}})});
  const Picture picture = load(before_shot);
  ASSERT_GT(picture.width, 0);
  const auto near = [&](const Picture& p, float x, float y, std::array<int, 3> want, const char* what) {
    const auto got = p.at(static_cast<int>(x), static_cast<int>(y));
    EXPECT_LE(distance(got, want), 9) << what << " at " << x << "," << y << ": " << got[0] << " " << got[1] << " "
                                      << got[2];
  };
  near(picture, mute_x + 3.0F, key_y + 8.0F, {42, 45, 54}, "mute key, off");
  near(picture, header + 132.0F, top + 50.0F, {8, 9, 11}, "meter strip");
  near(picture, left + 150.0F + 37.0F, top + 50.0F, {15, 16, 20}, "instrument column of an audio track");
  const float io = left + 150.0F + 5.0F * 75.0F;
  near(picture, io + 47.0F, top + 48.0F, {0, 0, 0}, "readout box of the I/O column");
  near(picture, io + 94.0F + 3.0F, top + 80.0F, {15, 16, 20}, "note column margin");

  // The mute key: one "Mute" step.
  const std::size_t steps = undo_steps();
  ask({ui("ui.click", {{"x", mute_x + 12.5F}, {"y", key_y + 8.0F}})});
  view_after_frame();
  EXPECT_TRUE(session()["tracks"][2]["mute"].get<bool>());
  EXPECT_FALSE(session()["tracks"][1]["mute"].get<bool>());
  const json history = result(call("engine.history"))["undo"];
  ASSERT_EQ(history.size(), steps + 1);
  EXPECT_EQ(history.back().dump().find("Mute") != std::string::npos, true) << history.back().dump();
  const fs::path after_shot = dir_ / "home" / "muted.png";
  ask({ui("ui.screenshot", {{"path", after_shot.string()}})});
  near(load(after_shot), mute_x + 3.0F, key_y + 8.0F, {255, 150, 60}, "mute key, lit");

  // A rename in place on the plate: one step; undo brings the name back.
  const float plate_x = header + 16.0F + 48.5F;
  const float plate_y = top + 9.0F;
  ask({ui("ui.click", {{"x", plate_x}, {"y", plate_y}, {"count", 2}})});
  view_after_frame();
  ask({ui("ui.key", {{"key", "A"}, {"ctrl", true}}), ui("ui.text", {{"text", "Lead"}}), ui("ui.key", {{"key", "Enter"}})});
  view_after_frame();
  EXPECT_EQ(session()["tracks"][2]["name"], "Lead");
  EXPECT_EQ(undo_steps(), steps + 2);
  ask({call("edit.undo")});
  EXPECT_EQ(session()["tracks"][2]["name"], "Pad");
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
  ASSERT_EQ(layout["rows"].size(), 2U) << "the track, then the master bus: " << layout.dump();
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
  // It starts a few points beside the click, so that a fast frame does not
  // make the two presses one double-click.
  ask({ui("ui.drag", {{"x", left + 250.0F}, {"y", name_y}, {"to_x", left + 350.0F}, {"to_y", name_y}, {"steps", 10}})});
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

// In the grid edit mode a clip shorter than half a bar, its end edge dragged
// from 4 points inside it a little further in: the bar line nearest the
// pointer is the clip's own start, and a trim there would leave the clip no
// length ("Trim Clip" to one sample). The edge goes where the pointer is
// instead.
TEST_F(EditWindowProgram, AGridTrimNeverEmptiesTheClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "short.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 0.8 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Grid Trim"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none"),
       call("edit.mode", {{"mode", "grid"}}), call("view.grid", {{"value", "1 bar"}})});
  const json layout = view_after_frame()["edit_layout"];
  const float left = layout["timeline"][0].get<float>();
  const float bottom = layout["rows"][0][1][3].get<float>();
  const auto clip = [&] { return result(ui("session.inspect", {{"detail", "full"}}))["tracks"][0]["clips"][0]; };
  ASSERT_EQ(clip()["start"], 0) << clip().dump();
  ASSERT_EQ(clip()["length"], 38400);
  const float end_x = left + 38400.0F / 200.0F;
  const float body_y = bottom - 12.0F;
  ask({ui("ui.drag", {{"x", end_x - 4.0F}, {"y", body_y}, {"to_x", end_x - 14.0F}, {"to_y", body_y}, {"steps", 5}})});
  view_after_frame();
  EXPECT_EQ(clip()["start"], 0);
  EXPECT_EQ(clip()["length"], 38400 - 14 * 200) << "trimmed to the pointer, not to the clip's start: " << clip().dump();
}

// The neighbours of that trim: either edge of a short clip dragged from 4
// points inside it a little further in, in every edit mode that snaps and
// with the keys that turn the snapping on or off, never leaves the clip
// empty. The other edge stays where it was, and the dragged one ends no
// further in than where the pointer was let go.
TEST_F(EditWindowProgram, ATrimFromJustInsideEitherEdgeNeverEmptiesTheClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "short.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 0.8 sine 440 vol -6dB").c_str()),
            0);
  start();
  constexpr std::int64_t kLength = 38400, kBar = 96000, kPerPx = 200;
  struct Case {
    const char* name;
    const char* mode;
    bool start_edge;
    bool ctrl = false, shift = false;
  };
  const Case cases[] = {
      {"grid, start edge", "grid", true},
      {"grid, end edge with Shift", "grid", false, false, true},
      {"grid, start edge with Shift", "grid", true, false, true},
      {"relative grid, end edge", "relative_grid", false},
      {"relative grid, start edge", "relative_grid", true},
      {"free move snapping with Ctrl, end edge", "free_move", false, true},
      {"free move snapping with Ctrl, start edge", "free_move", true, true},
      {"free move, end edge", "free_move", false},
      {"ripple snapping with Ctrl, end edge", "ripple", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A clip whose start edge is dragged ends on a bar line, so that the
    // line nearest the pointer is its other edge, as for the end edge of one
    // that starts on a bar line.
    const std::int64_t at = c.start_edge ? kBar - kLength : 0;
    ask({call("session.new", {{"name", "Trims"}}), call("file.import_audio", {{"path", tone.string()}, {"at", at}}),
         call("view.zoom_set", {{"samples_per_px", kPerPx}}), call("view.scroll", {{"to", 0}}), call("edit.select_none"),
         call("edit.mode", {{"mode", c.mode}}), call("view.grid", {{"value", "1 bar"}})});
    const json layout = view_after_frame()["edit_layout"];
    const float left = layout["timeline"][0].get<float>();
    const float body_y = layout["rows"][0][1][3].get<float>() - 12.0F;
    const auto clip = [&] { return result(ui("session.inspect", {{"detail", "full"}}))["tracks"][0]["clips"][0]; };
    ASSERT_EQ(clip()["start"], at) << clip().dump();
    ASSERT_EQ(clip()["length"], kLength);
    const float edge_x = left + static_cast<float>((c.start_edge ? at : at + kLength) / kPerPx);
    const float inward = c.start_edge ? 1.0F : -1.0F;
    json drag = {{"x", edge_x + inward * 4.0F}, {"y", body_y}, {"to_x", edge_x + inward * 14.0F}, {"to_y", body_y},
                 {"steps", 5}};
    if (c.ctrl) drag["ctrl"] = true;
    if (c.shift) drag["shift"] = true;
    ask({ui("ui.drag", drag)});
    view_after_frame();
    const json after = clip();
    const std::int64_t start = after["start"].get<std::int64_t>();
    const std::int64_t end = start + after["length"].get<std::int64_t>();
    EXPECT_GT(end - start, 0) << after.dump();
    if (c.start_edge) {
      EXPECT_EQ(end, at + kLength) << "the other edge moved";
      EXPECT_LE(start, at + 14 * kPerPx) << "further in than the pointer";
    } else {
      EXPECT_EQ(start, at) << "the other edge moved";
      EXPECT_GE(end, at + kLength - 14 * kPerPx) << "further in than the pointer";
    }
  }
}

// A range dragged out low in a clip's body with the Multi Tool shows on the
// lane, not only as the ruler's two marks: a fill over the clip between two
// edge lines. Once a clip is picked, the lane shows the clip instead.
TEST_F(EditWindowProgram, ARangeDraggedOverAClipShowsOnItsLane) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Range"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}), call("edit.select_none"),
       ui("command", {{"command", "ui.theme"}, {"params", {{"mode", "dark"}}}})});
  const json layout = view_after_frame()["edit_layout"];
  ASSERT_GE(layout["rows"].size(), 1U) << layout.dump();
  const int left = static_cast<int>(layout["timeline"][0].get<float>());
  const float top = layout["rows"][0][1][1].get<float>();
  const float bottom = layout["rows"][0][1][3].get<float>();
  const int body_y = static_cast<int>(bottom) - 12;  // low in the body: the Multi Tool selects a range there
  const int read_y = static_cast<int>((top + bottom) / 2.0F);

  ask({ui("ui.drag", {{"x", left + 300}, {"y", body_y}, {"to_x", left + 400}, {"to_y", body_y}, {"steps", 10}})});
  view_after_frame();
  const json selection = session()["selection"];
  ASSERT_EQ(selection["start"], 60000) << selection.dump();
  ASSERT_EQ(selection["clips"], json::array());
  const fs::path shot = dir_ / "home" / "range.png";
  result(ui("ui.screenshot", {{"path", shot.string()}}));
  const Picture picture = load(shot);
  ASSERT_GT(picture.width, left + 500);
  // The edges in the dark theme's green (52, 255, 140), smoothed over the
  // column they stand on; the clip between them greener than outside.
  const auto edge = [](std::array<int, 3> c) { return c[1] >= 120 && c[1] > c[0] + 60 && c[1] > c[2] + 20; };
  for (const int x : {left + 300, left + 400}) {
    EXPECT_TRUE(edge(picture.at(x, read_y))) << "edge at " << x;
    EXPECT_FALSE(edge(picture.at(x - 3, read_y))) << "beside the edge at " << x;
  }
  const auto inside = picture.at(left + 350, read_y);
  const auto outside = picture.at(left + 250, read_y);
  EXPECT_GT(inside[1], outside[1] + 20) << "fill over the clip";

  // A click on the clip's name strip picks the clip: its lane no longer shows the range.
  ask({ui("ui.click", {{"x", left + 240}, {"y", top + 6.0F}})});
  view_after_frame();
  ASSERT_EQ(session()["selection"]["clips"].size(), 1U);
  result(ui("ui.screenshot", {{"path", shot.string()}}));
  const Picture picked = load(shot);
  EXPECT_FALSE(edge(picked.at(left + 300, read_y))) << "no edge";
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
  ASSERT_EQ(layout["rows"].size(), 2U) << "the track, then the master bus: " << layout.dump();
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
  ASSERT_EQ(layout["rows"].size(), 4U) << "three tracks, then the master bus: " << layout.dump();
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

namespace edit_window_program_test {

// The Timeline's module column holds the console's own slots: a click on an
// empty one opens the module picker for that slot, its pick puts the
// processor there, and a click on the used slot opens its window.
TEST_F(EditWindowProgram, HeaderModuleSlotsPickAndOpenAsTheConsolesDo) {
  start();
  const auto track = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "mono"}}))["tracks"][0];
  const json row = view_after_frame()["edit_layout"]["rows"][0];
  ASSERT_EQ(row[0], track) << row.dump();
  // The first slot of the 75-point column right of the 150-point header.
  const double slot_x = row[1][0].get<double>() + 150.0 + 37.5;
  const double slot_y = row[1][1].get<double>() + 8.5;
  ASSERT_TRUE(view_after_frame()["module_picker"].is_null());

  ask({ui("ui.click", {{"x", slot_x}, {"y", slot_y}})});
  const json picker = view_after_frame()["module_picker"];
  ASSERT_TRUE(picker.is_object()) << "a click on the empty slot opens the module picker";
  EXPECT_EQ(picker["target"], json({{"kind", "insert"}, {"track", track}, {"slot", 0}}));

  // A search and a click on its first result, 46 points under the picker's top.
  ask({ui("ui.text", {{"text", "room rev"}})});
  (void)view_after_frame();
  ask({ui("ui.click", {{"x", picker["rect"][0].get<double>() + 60.0}, {"y", picker["rect"][1].get<double>() + 46.0}})});
  const json picked = view_after_frame();
  EXPECT_TRUE(picked["module_picker"].is_null()) << "the pick closes the picker";
  const json vox = result(ui("session.inspect", {{"detail", "full"}}))["tracks"][0];
  ASSERT_EQ(vox["inserts"].size(), 1U) << vox.dump();
  EXPECT_NE(vox["inserts"].dump().find("room_reverb"), std::string::npos) << vox["inserts"].dump();
  const json opened = picked["ui"]["plugin_windows"];
  ASSERT_EQ(opened.size(), 1U) << "the picked processor's window opens";

  // The window lies over the slot: closed, a click on the used slot opens it again.
  ask({ui("ui.set", {{"plugin_windows", json::array()}})});
  ASSERT_TRUE(view_after_frame()["ui"]["plugin_windows"].empty());
  ask({ui("ui.click", {{"x", slot_x}, {"y", slot_y}})});
  EXPECT_EQ(view_after_frame()["ui"]["plugin_windows"], opened) << "a click on the used slot opens its window";
}

}  // namespace edit_window_program_test
