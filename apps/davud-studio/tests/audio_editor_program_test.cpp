// The audio editor in the running program under a virtual X server, on a
// tone made by sox: opened by its UI command, a selection dragged on the
// waveform, copy, cut and paste by keys, a fade dragged out of its key, a
// gain fader moved, Ctrl+wheel zoom; each change one step of the engine's
// history, the printed audio judged by sox, and the editor's look checked by
// the pixels of screenshots in both themes.

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_fixture.h"
#include "program_picture.h"

namespace audio_editor_program_test {

using program_test::json;
using program_test::read_file;
namespace fs = std::filesystem;

using program_test::call;
using program_test::ui;

using program_test::distance;
using program_test::load;
using program_test::Picture;

// The editor's rectangle: the header's fill (12, 13, 13) is found nowhere
// else; the page below it is black down to the editor's bottom.
struct EditorRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::optional<EditorRect> find_editor(const Picture& picture) {
  constexpr std::array<int, 3> kHeader{12, 13, 13};
  const int mid = picture.width / 2;
  int top = -1;
  for (int y = 0; y < picture.height && top < 0; ++y) {
    if (picture.at(mid, y) == kHeader) top = y;
  }
  if (top < 0) return std::nullopt;
  const int row = top + 3;
  int left = mid, right = mid;
  while (left > 0 && picture.at(left - 1, row) == kHeader) --left;
  while (right + 1 < picture.width && picture.at(right + 1, row) == kHeader) ++right;
  // Down the left margin of the page (x0 + 4), from the controls row, until it is no longer black.
  int bottom = top + 75;
  while (bottom + 1 < picture.height && picture.at(left + 4, bottom + 1) == std::array<int, 3>{0, 0, 0}) ++bottom;
  return EditorRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right + 1),
                    static_cast<float>(bottom + 1)};
}

// Raw 32-bit float samples of a sound file's first channel, through sox.
std::vector<float> samples_of(const fs::path& file, const fs::path& scratch, const std::string& effects = "") {
  const fs::path raw = scratch / "samples.f32";
  const std::string command = "/usr/bin/sox '" + file.string() + "' -t f32 -e floating-point -c 1 '" + raw.string() +
                              "' remix 1 " + effects;
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = read_file(raw);
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

float max_difference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9F;
  float worst = 0.0F;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class AudioEditorProgram : public program_test::LiveProgram {
 protected:
  void start() { LiveProgram::start(/*empty_settings=*/true); }
  json session() { return result(ui("session.inspect", {{"detail", "full"}})); }
  json history() { return result(call("engine.history")).value("undo", json::array()); }
  // A screenshot with the pointer parked in the corner, or left where it is.
  Picture shot(const std::string& name, bool park = true) {
    const fs::path path = dir_ / "home" / (name + ".png");
    if (park) ask({ui("ui.move", {{"x", 3}, {"y", 3}})});
    ask({ui("ui.screenshot", {{"path", path.string()}})});
    return load(path);
  }
};

TEST_F(AudioEditorProgram, EditsATonePrintedIntoItsClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  // Two seconds of 440 Hz at -6 dBFS, mono, at the project's rate.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 2 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Editor"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("edit.select_none")});
  const json clip = session()["tracks"][0]["clips"][0];
  const auto id = clip["id"].get<std::uint64_t>();
  const auto track = session()["tracks"][0]["id"].get<std::uint64_t>();
  ASSERT_EQ(clip["start"], 0) << clip.dump();
  ASSERT_EQ(clip["length"], 96000) << clip.dump();
  ask({call("ui.audio_editor", {{"clip", id}})});

  // ---- where the editor lies, and its default view ----
  // The status line above the main area comes and goes, so the editor is
  // found again after each change that writes it.
  const Picture first = shot("opened");
  ASSERT_GT(first.width, 0);
  std::optional<EditorRect> rect = find_editor(first);
  ASSERT_TRUE(rect) << "the editor's header is on screen";
  float L = rect->x0 + 12.0F, R = rect->x1 - 12.0F, T = rect->y0 + 122.0F, B = rect->y1 - 38.0F;
  float mid = (T + B) / 2.0F;
  auto relocate = [&](const std::string& name) {
    rect = find_editor(shot(name));
    if (!rect) return false;
    T = rect->y0 + 122.0F;
    B = rect->y1 - 38.0F;
    mid = (T + B) / 2.0F;
    return true;
  };
  ASSERT_GT(R - L, 600.0F);
  ASSERT_GT(B - T, 200.0F);
  double spp = 96000.0 / static_cast<double>(R - L - 20.0F);
  std::int64_t left = -static_cast<std::int64_t>(10.0 * spp);
  auto x_of = [&](std::int64_t s) { return L + static_cast<float>(static_cast<double>(s - left) / spp); };
  auto sample_at = [&](float x) {
    return std::clamp<std::int64_t>(left + static_cast<std::int64_t>(static_cast<double>(x - L) * spp), 0, 96000);
  };
  {
    // Page, header and its line, the ruler strip and the green waveform.
    EXPECT_EQ(first.at(static_cast<int>(rect->x0) + 4, static_cast<int>(rect->y1) - 30), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(first.at(static_cast<int>(rect->x0) + 300, static_cast<int>(rect->y0) + 45), (std::array<int, 3>{34, 34, 34}));
    EXPECT_EQ(first.at(static_cast<int>(rect->x0) + 2, static_cast<int>(rect->y0) + 50), (std::array<int, 3>{10, 10, 10}));
    int green = 0;
    for (int y = static_cast<int>(T); y < static_cast<int>(B); ++y) {
      if (distance(first.at(static_cast<int>(x_of(24000)), y), {52, 184, 124}) < 40) ++green;
    }
    EXPECT_GT(green, 10) << "the tone's waveform";
  }

  // ---- a selection dragged on the waveform, then copy, cut and paste by keys ----
  const std::size_t steps = history().size();
  ask({ui("ui.drag", {{"x", x_of(24000)}, {"y", mid}, {"to_x", x_of(48000)}, {"to_y", mid}})});
  json selection = session()["selection"];
  const auto s0 = selection["start"].get<std::int64_t>();
  const auto e0 = selection["end"].get<std::int64_t>();
  EXPECT_NEAR(static_cast<double>(s0), 24000.0, 2.0 * spp);
  EXPECT_NEAR(static_cast<double>(e0), 48000.0, 2.0 * spp);
  EXPECT_EQ(selection["tracks"], json::array({track}));

  // The selection in both themes: the inverted range and its edges.
  for (const char* theme : {"light", "dark"}) {
    // Settings replaced by "ui.set" close the editor: it is opened again on
    // the same clip, which keeps its view.
    ask({ui("ui.set", {{"theme", theme}}), call("ui.audio_editor", {{"clip", id}})});
    const Picture picture = shot(std::string("selected_") + theme);
    const int sx = static_cast<int>((x_of(s0) + x_of(e0)) / 2.0F);
    EXPECT_EQ(picture.at(sx, static_cast<int>(T) + 2), (std::array<int, 3>{240, 242, 240})) << theme;
    EXPECT_EQ(picture.at(static_cast<int>(rect->x0) + 4, static_cast<int>(rect->y1) - 30), (std::array<int, 3>{0, 0, 0}))
        << "the page stays black in the " << theme << " theme";
    int dark_green = 0;
    for (int y = static_cast<int>(T); y < static_cast<int>(B); ++y) {
      if (distance(picture.at(sx, y), {14, 92, 56}) < 40) ++dark_green;
    }
    EXPECT_GT(dark_green, 5) << theme;
  }

  ask({ui("ui.key", {{"key", "C"}, {"ctrl", true}})});
  EXPECT_EQ(history().size(), steps) << "a copy changes nothing";
  ASSERT_TRUE(relocate("copied"));
  ask({ui("ui.key", {{"key", "Delete"}})});
  const std::int64_t cut = e0 - s0;
  EXPECT_EQ(session()["tracks"][0]["clips"][0]["length"], 96000 - cut);
  ASSERT_EQ(history().size(), steps + 1) << history().dump();
  // The cut notice covers the volume key, amber.
  const Picture noticed = shot("notice");
  EXPECT_EQ(noticed.at(static_cast<int>((rect->x0 + rect->x1) / 2.0F) - 60, static_cast<int>(rect->y0) + 96 - 12),
            (std::array<int, 3>{255, 196, 64}));
  ask({ui("ui.key", {{"key", "V"}, {"ctrl", true}})});
  EXPECT_EQ(session()["tracks"][0]["clips"][0]["length"], 96000);
  ASSERT_EQ(history().size(), steps + 2) << history().dump();

  // ---- +6 dB on [0.25 s, 0.75 s) through the gain fader ----
  ask({ui("ui.drag", {{"x", x_of(12000)}, {"y", mid}, {"to_x", x_of(36000)}, {"to_y", mid}})});
  selection = session()["selection"];
  const auto gs = selection["start"].get<std::int64_t>();
  const auto ge = selection["end"].get<std::int64_t>();
  const float cx = (rect->x0 + rect->x1) / 2.0F;
  ask({ui("ui.click", {{"x", cx}, {"y", rect->y0 + 96.0F}})});
  // The fader's area opens 6 points below the key, 37 left of its centre;
  // the fader sits 6 and 8 points inside, its 0 dB cap in its middle.
  const float fader_x = cx - 37.0F + 6.0F + 30.0F;
  const float fader_y = rect->y0 + 111.0F + 6.0F + 8.0F + 87.0F;
  const Picture popup = shot("volume");
  EXPECT_GT(distance(popup.at(static_cast<int>(fader_x), static_cast<int>(fader_y)), {0, 0, 0}), 60)
      << "the fader's cap over the black page";
  // Pointer positions land on whole pixels: with Ctrl held, 175 points up are +6.0 dB.
  ask({ui("ui.drag",
          {{"x", fader_x}, {"y", fader_y}, {"to_x", fader_x}, {"to_y", fader_y - 175.0F}, {"ctrl", true}})});
  ASSERT_EQ(history().size(), steps + 3) << history().dump();
  EXPECT_EQ(result(ui("ui.inspect")).value("status", json()), "Volume +6.0 dB");
  // The key again closes the fader (Esc would close the editor too).
  ask({ui("ui.click", {{"x", cx}, {"y", rect->y0 + 96.0F}})});

  // ---- the printed audio against sox ----
  const fs::path project = dir_ / "home" / "printed" / "printed.dvd";
  fs::create_directories(project.parent_path());
  ask({call("session.save_as", {{"path", project.string()}})});
  const json after = session();
  const auto source = after["tracks"][0]["clips"][0]["source"].get<std::uint64_t>();
  fs::path printed;
  for (const auto& entry : after["sources"]) {
    if (entry["id"] == source) printed = project.parent_path() / entry["path"].get<std::string>();
  }
  ASSERT_TRUE(fs::exists(printed)) << after["sources"].dump();
  const std::string range = "trim " + std::to_string(gs) + "s =" + std::to_string(ge) + "s";
  const fs::path scratch = dir_ / "home";
  EXPECT_LT(max_difference(samples_of(printed, scratch, range), samples_of(tone, scratch, range + " vol 6dB")), 2e-4F);
  const std::string before = "trim 0s =" + std::to_string(gs) + "s";
  EXPECT_LT(max_difference(samples_of(printed, scratch, before), samples_of(tone, scratch, before)), 1e-5F);
  const std::string rest = "trim " + std::to_string(ge) + "s";
  EXPECT_LT(max_difference(samples_of(printed, scratch, rest), samples_of(tone, scratch, rest)), 1e-5F);

  // ---- Ctrl+wheel zooms around the pointer, seen by where a click lands ----
  const float zx = L + 0.5F * (R - L);
  ask({ui("ui.scroll", {{"x", zx}, {"y", mid}, {"dy", 1}, {"unit", "line"}, {"ctrl", true}, {"steps", 1}})});
  const double zoomed = spp * std::exp(-0.004 * 40.0);
  left = left + static_cast<std::int64_t>(static_cast<double>(zx - L) * spp) -
         static_cast<std::int64_t>(static_cast<double>(zx - L) * zoomed);
  spp = zoomed;
  const float click_x = zx + 150.0F;
  ask({ui("ui.click", {{"x", click_x}, {"y", mid}})});
  EXPECT_NEAR(static_cast<double>(session()["selection"]["start"].get<std::int64_t>()),
              static_cast<double>(sample_at(click_x)), 2.0);

  // ---- Fade In dragged into the waveform: previewed while held, printed on release ----
  const std::size_t before_fade = history().size();
  ask({ui("ui.drag", {{"x", rect->x0 + 60.0F}, {"y", rect->y0 + 96.0F}, {"to_x", x_of(24000)}, {"to_y", T + 10.0F},
                      {"hold", true}})});
  const Picture fading = shot("fade", false);
  int curve = 0;
  for (int y = static_cast<int>(T); y < static_cast<int>(B); ++y) {
    if (distance(fading.at(static_cast<int>(x_of(24000)), y), {214, 236, 224}) < 30) ++curve;
  }
  EXPECT_GT(curve, static_cast<int>((B - T) * 0.8F)) << "the fade's moving end is marked";
  ask({ui("ui.drag", {{"x", x_of(24000)}, {"y", T + 10.0F}, {"to_x", x_of(24000) + 1.0F}, {"to_y", T + 10.0F}})});
  ASSERT_EQ(history().size(), before_fade + 1) << history().dump();
  EXPECT_EQ(result(ui("ui.inspect")).value("status", json()), "Fade In applied");

  // ---- Fade Out clicked without a selection on the clip: its last half second ----
  ask({call("edit.select_none")});
  ask({ui("ui.click", {{"x", rect->x1 - 70.0F}, {"y", rect->y0 + 96.0F}})});
  ASSERT_EQ(history().size(), before_fade + 2) << history().dump();
  EXPECT_EQ(result(ui("ui.inspect")).value("status", json()), "Fade Out applied");
  const fs::path faded_project = dir_ / "home" / "faded" / "faded.dvd";
  fs::create_directories(faded_project.parent_path());
  ask({call("session.save_as", {{"path", faded_project.string()}})});
  const json faded_session = session();
  const auto faded_source = faded_session["tracks"][0]["clips"][0]["source"].get<std::uint64_t>();
  fs::path faded;
  for (const auto& entry : faded_session["sources"]) {
    if (entry["id"] == faded_source) faded = faded_project.parent_path() / entry["path"].get<std::string>();
  }
  ASSERT_TRUE(fs::exists(faded)) << faded_session["sources"].dump();
  {
    // The tone's level in 10 ms windows: untouched a second before the end,
    // silent at the very end, lower in between.
    const std::vector<float> out = samples_of(faded, scratch);
    ASSERT_EQ(out.size(), 96000U);
    auto rms = [&](std::size_t from) {
      double sum = 0;
      for (std::size_t i = from; i < from + 480; ++i) sum += double(out[i]) * out[i];
      return std::sqrt(sum / 480.0);
    };
    const double full = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(96000 - 48000 - 480), full, 0.01) << "before the fade";
    EXPECT_LT(rms(96000 - 6000), 0.75 * full) << "three quarters into the fade";
    EXPECT_LT(rms(96000 - 480), 0.05 * full) << "at the end";
  }

  // Each change was one named step of the editor's command.
  const json labels = history();
  ASSERT_EQ(labels.size(), steps + 5) << labels.dump();
  for (std::size_t i = steps; i < labels.size(); ++i) EXPECT_EQ(labels[i], "Edit Audio") << labels.dump();

  // Esc closes the editor: the edit window is back.
  ask({ui("ui.key", {{"key", "Escape"}})});
  const Picture closed = shot("closed");
  EXPECT_FALSE(find_editor(closed)) << "the editor is gone";
}

// A settings change through the control server leaves the open editor where it is.
TEST_F(AudioEditorProgram, ASettingsChangeLeavesTheEditorOpen) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 24 '" + tone.string() + "' synth 1 sine 440 vol -6dB").c_str()),
            0);
  start();
  ask({call("session.new", {{"name", "Editor"}}), call("file.import_audio", {{"path", tone.string()}}),
       call("edit.select_none")});
  const auto id = session()["tracks"][0]["clips"][0]["id"].get<std::uint64_t>();
  ask({call("ui.audio_editor", {{"clip", id}})});
  ASSERT_TRUE(find_editor(shot("opened"))) << "the editor's header is on screen";
  ask({ui("ui.set", {{"undo_levels", 32}})});
  EXPECT_TRUE(find_editor(shot("after_set"))) << "the editor is still open";
}

}  // namespace audio_editor_program_test
