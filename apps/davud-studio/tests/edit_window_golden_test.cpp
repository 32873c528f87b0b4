// The edit window's picture of a fixed small session, in the dark and the
// light theme, against pictures checked in beside this test: the rulers with
// a marker and the BPM editor, a tone clip with its name, waveform and linear
// fades crossfading into a second one under its volume line, and a MIDI clip
// with its notes.
// A pixel counts as changed when one of its channels moves by more than
// kFuzz; a few changed pixels are allowed for the software renderer.
//
// Beside them, the time point marks of re-time mode in the running program.
//
// To take new pictures after a deliberate change of the drawing, run the
// test once with DAVUD_REGOLD=1 in its environment, look at the files in
// apps/davud-studio/tests/golden/ and commit them.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/studio/png.h"
#include "program_fixture.h"

namespace edit_window_golden_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

constexpr int kFuzz = 24;                  // of 255, per channel
constexpr double kChangedShare = 0.003;  // of the compared pixels

using program_test::call;
using program_test::ui;
using program_test::ui_command;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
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

// The part [x0, x1) x [y0, y1) of a picture, kept within it.
Picture crop(const Picture& from, int x0, int y0, int x1, int y1) {
  x0 = std::clamp(x0, 0, from.width);
  x1 = std::clamp(x1, x0, from.width);
  y0 = std::clamp(y0, 0, from.height);
  y1 = std::clamp(y1, y0, from.height);
  Picture out{x1 - x0, y1 - y0, {}};
  for (int y = y0; y < y1; ++y) {
    const auto* row = from.rgba.data() + (static_cast<std::size_t>(y) * from.width + x0) * 4;
    out.rgba.insert(out.rgba.end(), row, row + static_cast<std::size_t>(out.width) * 4);
  }
  return out;
}

// Pixels of equal-sized pictures whose channels differ by more than kFuzz.
std::size_t changed(const Picture& a, const Picture& b) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(int{a.rgba[i + c]} - int{b.rgba[i + c]}) > kFuzz) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class EditWindowGolden : public program_test::LiveProgram {};

TEST_F(EditWindowGolden, ClipsFadesCrossfadeMidiVolumeMarkerAndBpmEditorInBothThemes) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  // Settings of an earlier run: no floating panel over the timeline.
  start(true);

  ask({call("session.new", {{"name", "Golden"}}), call("file.import_audio", {{"path", tone.string()}, {"at", 48000}}),
       call("markers.add", {{"at", 24000}, {"name", "Verse"}}), call("view.zoom_set", {{"samples_per_px", 200}}),
       call("view.scroll", {{"to", 0}}), call("edit.select_none")});
  const auto session = ask({ui("session.inspect")});
  ASSERT_FALSE(session.empty());
  const json& audio_track = session[0]["result"]["tracks"][0];
  const auto id = audio_track["clips"][0]["id"].get<std::uint64_t>();
  const json track_id = audio_track["id"];
  ask({call("edit.fades_create", {{"clip", id}, {"side", "in"}, {"length", 24000}, {"shape", "linear"}}),
       // A second take over the first one's last half second.
       call("file.import_audio",
            {{"paths", {tone.string()}}, {"track", track_id}, {"at", 120000}, {"new_tracks", false}}),
       call("track.view", {{"tracks", {track_id}}, {"view", "volume"}}),
       call("track.new", {{"name", "Keys"}, {"kind", "midi"}}),
       call("midi.new_clip", {{"track", "Keys"}, {"start", 48000}, {"length", 96000}}),
       call("view.ruler_tempo_editor", {{"value", true}}), call("edit.select_none")});
  const auto with_keys = ask({ui("session.inspect")});
  ASSERT_FALSE(with_keys.empty());
  const auto part_id = with_keys[0]["result"]["tracks"][1]["clips"][0]["id"].get<std::uint64_t>();
  ASSERT_EQ(with_keys[0]["result"]["tracks"][0]["clips"].size(), 2U);
  // The second take cut the first at 2.5 s: a quarter of a second each side of the seam crossfades.
  ask({call("edit.fades_create", {{"tracks", {track_id}}, {"start", 108000}, {"end", 132000}})});
  ask({call("midi.note_add", {{"clip", part_id}, {"pitch", 60}, {"start_ticks", 0}, {"length_ticks", 960}}),
              call("midi.note_add", {{"clip", part_id}, {"pitch", 64}, {"start_ticks", 960}, {"length_ticks", 960}}),
              call("midi.note_add", {{"clip", part_id}, {"pitch", 67}, {"start_ticks", 1920}, {"length_ticks", 1920}})});

  const bool regold = std::getenv("DAVUD_REGOLD") != nullptr;
  const fs::path golden_dir = fs::path(DAVUD_STUDIO_TESTS_DIR) / "golden";
  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    ask({ui_command("ui.theme", {{"mode", theme}})});
    // Two pointer moves far from the timeline: a frame in the new theme has been drawn.
    ask({ui("ui.move", {{"x", 5}, {"y", 5}}), ui("ui.move", {{"x", 6}, {"y", 5}})});
    const auto view_reply = ask({ui("ui.inspect")});
    ASSERT_FALSE(view_reply.empty());
    const json layout = view_reply[0]["result"]["edit_layout"];
    ASSERT_TRUE(layout["timeline"].is_array()) << view_reply[0].dump();
    const int left = static_cast<int>(layout["timeline"][0].get<float>());
    const int top = static_cast<int>(layout["timeline"][1].get<float>());
    ASSERT_GE(layout["rows"].size(), 2U) << layout.dump();
    // The MIDI track's lane is the second row.
    const int lane_bottom = static_cast<int>(layout["rows"][1][1][3].get<float>());

    const fs::path shot = dir_ / "home" / (std::string(theme) + ".png");
    ask({ui("ui.screenshot", {{"path", shot.string()}})});
    const Picture whole = load(shot);
    ASSERT_GT(whole.width, 0);
    // The ruler rows with the marker and the BPM editor above, both lanes below: 3.2 s of timeline.
    const Picture part = crop(whole, left, top - 190, left + 760, lane_bottom + 2);
    ASSERT_GT(part.width * part.height, 0);

    const fs::path golden = golden_dir / (std::string("edit_window_") + theme + ".png");
    if (regold) {
      fs::create_directories(golden_dir);
      ASSERT_TRUE(davud_studio::png::write_rgba(golden, part.width, part.height, part.rgba,
                                                static_cast<std::size_t>(part.width) * 4));
      continue;
    }
    const Picture expected = load(golden);
    ASSERT_GT(expected.width, 0) << golden << " is missing: run once with DAVUD_REGOLD=1";
    ASSERT_EQ(expected.width, part.width) << "the layout moved";
    ASSERT_EQ(expected.height, part.height) << "the layout moved";
    const std::size_t allowed =
        static_cast<std::size_t>(kChangedShare * static_cast<double>(part.width) * static_cast<double>(part.height));
    const std::size_t differ = changed(part, expected);
    if (differ > allowed) {
      const fs::path seen = dir_ / (std::string("seen_") + theme + ".png");
      davud_studio::png::write_rgba(seen, part.width, part.height, part.rgba, static_cast<std::size_t>(part.width) * 4);
      ADD_FAILURE() << differ << " pixels differ (allowed " << allowed << "); this run's picture: " << seen;
    }
  }
}

// Re-time mode through its command, a time point added to a tone clip: the
// point's mark runs down the clip at its x, over a waveform that is the same
// a few columns away.
TEST_F(EditWindowGolden, RetimeModeMarksATimePointDownTheClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start(true);
  ask({call("session.new", {{"name", "Marks"}}), call("file.import_audio", {{"path", tone.string()}, {"at", 48000}}),
              call("view.zoom_set", {{"samples_per_px", 200}}), call("view.scroll", {{"to", 0}}),
              call("edit.select_none")});
  const auto session = ask({ui("session.inspect")});
  ASSERT_FALSE(session.empty());
  // at(): a reply without the clip fails the test instead of reading past the end.
  const auto id = session[0].at("result").at("tracks").at(0).at("clips").at(0).at("id").get<std::uint64_t>();
  // 96,000 lies 240 points into the clip, 480 right of the timeline's left edge.
  ask({call("edit.retime", {{"value", true}}), call("clip.retime_point", {{"clip", id}, {"at", 96000}})});
  // Two pointer moves far from the timeline: a frame with the clip's row has been laid out.
  ask({ui("ui.move", {{"x", 5}, {"y", 5}}), ui("ui.move", {{"x", 6}, {"y", 5}})});

  const auto shoot = [&](const std::string& name) {
    ask({ui("ui.move", {{"x", 5}, {"y", 5}}), ui("ui.move", {{"x", 6}, {"y", 5}})});
    const fs::path shot = dir_ / "home" / name;
    ask({ui("ui.screenshot", {{"path", shot.string()}})});
    return load(shot);
  };
  const auto view_reply = ask({ui("ui.inspect")});
  ASSERT_FALSE(view_reply.empty());
  const json layout = view_reply[0].at("result").at("edit_layout");
  ASSERT_TRUE(layout.at("timeline").is_array()) << view_reply[0].dump();
  ASSERT_FALSE(layout.at("rows").empty()) << view_reply[0].dump();
  const int x = static_cast<int>(layout["timeline"].at(0).get<float>()) + 480;
  const int lane_top = static_cast<int>(layout["rows"][0].at(1).at(1).get<float>());
  const int lane_bottom = static_cast<int>(layout["rows"][0].at(1).at(3).get<float>());

  // Rows of the clip's content where the point's column stands out from one 8 columns right.
  const auto marked_rows = [&](const Picture& picture) {
    int marked = 0;
    int rows = 0;
    for (int y = lane_top + 16; y < lane_bottom - 10; ++y, ++rows) {
      const auto at = [&](int px) {
        const std::size_t i = (static_cast<std::size_t>(y) * picture.width + px) * 4;
        return std::array<int, 3>{picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
      };
      const auto far = at(x + 8);
      int most = 0;
      for (int dx = -1; dx <= 1; ++dx) {
        const auto near = at(x + dx);
        most = std::max(most, std::abs(near[0] - far[0]) + std::abs(near[1] - far[1]) + std::abs(near[2] - far[2]));
      }
      if (most > 40) ++marked;
    }
    return std::pair{marked, rows};
  };
  // Pictures that hold every pixel marked_rows reads.
  const auto holds_lane = [&](const Picture& picture) { return picture.width > x + 8 && picture.height >= lane_bottom; };
  const Picture with_mode = shoot("marks.png");
  ASSERT_TRUE(holds_lane(with_mode)) << with_mode.width << " x " << with_mode.height;
  const auto [marked, rows] = marked_rows(with_mode);
  EXPECT_GE(marked * 10, rows * 9) << marked << " of " << rows;

  // Re-time mode off: the point stays in the clip but shows no mark.
  ask({call("edit.retime", {{"value", false}})});
  const Picture plain = shoot("plain.png");
  ASSERT_TRUE(holds_lane(plain)) << plain.width << " x " << plain.height;
  const auto [left_over, all] = marked_rows(plain);
  EXPECT_LE(left_over * 10, all) << left_over << " of " << all;

}

}  // namespace edit_window_golden_test
