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

}  // namespace edit_window_program_test
