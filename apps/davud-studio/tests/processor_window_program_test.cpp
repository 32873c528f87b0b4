// Processor windows in the real program, driven through the control server:
// a sampler's window opened on an instrument track with a sox-made sample,
// its start marker found on the screen and dragged as one named undo step,
// an EQ's band handle found on its flat curve and dragged the same way; the
// hosts' test plug-in, which has no editor the program can show, gets the
// program's own window only after its wait; plug-in windows left open at a
// quit close before their plug-ins go, and the quit ends well.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>

#include "program_fixture.h"
#include "program_picture.h"
#include "third_party_plugins.h"

namespace processor_window_program_test {

using program_test::call;
using program_test::json;
using program_test::Picture;
using program_test::ui;

class ProcessorWindowProgram : public program_test::LiveProgram {
 protected:
  json history() { return result(call("engine.history")).value("undo", json::array()); }
  Picture shot(const std::string& name) {
    const auto path = dir_ / "home" / (name + ".png");
    ask({ui("ui.move", {{"x", 3}, {"y", 3}})});
    ask({ui("ui.screenshot", {{"path", path.string()}})});
    return program_test::load(path);
  }
  // The leftmost column holding a run of pixels of `colour` at least `run` high (the marker's flag), and the run's top.
  static std::optional<std::pair<int, int>> marker(const Picture& p, std::array<int, 3> colour, int run) {
    for (int x = 0; x < p.width; ++x) {
      int count = 0;
      for (int y = 0; y < p.height; ++y) {
        count = program_test::distance(p.at(x, y), colour) <= 6 ? count + 1 : 0;
        if (count >= run) return std::pair{x, y - run + 1};
      }
    }
    return std::nullopt;
  }
};

TEST_F(ProcessorWindowProgram, SamplerStartMarkerDragIsOneStep) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const auto sample = dir_ / "home" / "hit.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 '" + sample.string() + "' synth 1 sine 220").c_str()), 0);
  start(/*empty_settings=*/true);
  const json made = result(call("track.new", {{"name", "Keys"}, {"kind", "instrument"}, {"format", "stereo"}}));
  ASSERT_TRUE(made["tracks"].is_array() && !made["tracks"].empty()) << made.dump();
  const auto keys = made["tracks"][0].get<std::uint64_t>();
  const json loaded = result(call("mix.sampler_load", {{"track", keys}, {"path", sample.string()}}));
  EXPECT_EQ(loaded["channels"], 2) << loaded.dump();
  ask({ui("ui.set", {{"theme", "dark"}, {"plugin_windows", json::array({json::array({keys, UINT64_MAX})})}})});
  const auto before = history();

  // The start marker stands at the left edge of the waveform box, its flag a solid square of its own colour.
  const Picture first = shot("sampler_dark");
  ASSERT_GT(first.width, 0);
  const auto line = marker(first, {170, 178, 255}, 10);
  ASSERT_TRUE(line) << "the start marker is on screen";
  const int x = line->first + 1;
  const int y = line->second + 40;
  ask({ui("ui.drag", {{"x", x}, {"y", y}, {"to_x", x + 150}, {"to_y", y}, {"steps", 10}})});
  const auto after = history();
  ASSERT_EQ(after.size(), before.size() + 1) << after.dump();
  EXPECT_EQ(after.back(), "Set Instrument Parameter");
  const auto saved_path = dir_ / "home" / "sampler.dvd";
  ask({call("session.save_copy", {{"path", saved_path.string()}})});
  const json saved = json::parse(program_test::read_file(saved_path));
  json start_value;
  for (const auto& t : saved["tracks"]) {
    if (t["name"] == "Keys") start_value = t["instrument"]["params"]["start"];
  }
  ASSERT_TRUE(start_value.is_number()) << saved.dump().substr(0, 2000);
  EXPECT_GT(start_value.get<double>(), 10.0);

  // The marker moved on screen with it; in the light theme it takes its light colour.
  const Picture moved = shot("sampler_dark_moved");
  const auto moved_line = marker(moved, {170, 178, 255}, 10);
  ASSERT_TRUE(moved_line);
  EXPECT_GT(moved_line->first, line->first + 100);
  ask({ui("ui.set", {{"theme", "light"}})});
  const Picture light = shot("sampler_light");
  EXPECT_TRUE(marker(light, {210, 48, 42}, 10)) << "the light start marker";
  EXPECT_FALSE(marker(light, {170, 178, 255}, 10));
}

// The centres of the EQ's band handles, left to right, on its flat curve:
// the row holding the most pixels of one saturated colour (the curve at
// 0 dB, stroke 2), broken where each handle's disc covers it; and the
// curve's ends, which are the plot's left and right edges (20 Hz, 20 kHz).
struct FlatCurve {
  std::vector<std::pair<int, int>> handles;
  int left = 0, right = 0;
};
static FlatCurve flat_curve(const Picture& p) {
  const auto saturated = [](std::array<int, 3> c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 50;
  };
  int best_row = -1;
  int best_count = 0;
  std::array<int, 3> curve{};
  for (int y = 0; y < p.height; ++y) {
    std::map<std::array<int, 3>, int> colours;
    for (int x = 0; x < p.width; ++x) {
      if (saturated(p.at(x, y))) ++colours[p.at(x, y)];
    }
    for (const auto& [colour, n] : colours) {
      if (n > best_count) {
        best_count = n;
        best_row = y;
        curve = colour;
      }
    }
  }
  FlatCurve found;
  auto& out = found.handles;
  if (best_count < 200) return found;
  int first = p.width, last = -1;
  for (int x = 0; x < p.width; ++x) {
    if (program_test::distance(p.at(x, best_row), curve) <= 12) {
      first = std::min(first, x);
      last = x;
    }
  }
  // Gaps in the line, joined across the band number's strokes inside a disc.
  int gap_start = -1, gap_end = -1;
  for (int x = first; x <= last + 1; ++x) {
    const bool on_line = x <= last && program_test::distance(p.at(x, best_row), curve) <= 12;
    if (on_line) {
      if (gap_start >= 0 && x - gap_end > 4) {
        if (gap_end - gap_start >= 8) out.emplace_back((gap_start + gap_end) / 2, best_row);
        gap_start = -1;
      }
      continue;
    }
    if (gap_start < 0 || x - gap_end > 4) {
      if (gap_start >= 0 && gap_end - gap_start >= 8) out.emplace_back((gap_start + gap_end) / 2, best_row);
      gap_start = x;
    }
    gap_end = x;
  }
  found.left = first;
  found.right = last;
  return found;
}

// The third band's handle of a seven-band EQ dragged up and to the right
// through the control server is one "Set Plugin Parameter" step; the
// project saved and opened again holds the same values.
TEST_F(ProcessorWindowProgram, EqHandleDragIsOneStepAndReopensEqual) {
  start(/*empty_settings=*/true);
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "stereo"}}));
  ASSERT_TRUE(made["tracks"].is_array() && !made["tracks"].empty()) << made.dump();
  const auto vox = made["tracks"][0].get<std::uint64_t>();
  ASSERT_TRUE(result(call("mix.insert", {{"track", vox}, {"slot", 0}, {"plugin", "eq_7band"}})).is_object());
  ask({ui("ui.set", {{"theme", "light"}, {"plugin_windows", json::array({json::array({vox, 0})})}})});
  const auto before = history();
  const Picture first = shot("eq_light");
  ASSERT_GT(first.width, 0);
  const FlatCurve curve = flat_curve(first);
  const auto& handles = curve.handles;
  ASSERT_EQ(handles.size(), 5U) << "five band handles on the flat curve";
  const auto [x, y] = handles[2];
  ask({ui("ui.drag", {{"x", x}, {"y", y}, {"to_x", x + 60}, {"to_y", y - 40}, {"steps", 10}})});
  const auto after = history();
  ASSERT_EQ(after.size(), before.size() + 1) << after.dump();
  EXPECT_EQ(after.back(), "Set Plugin Parameter");

  const auto params_of = [&](const std::filesystem::path& path) {
    const json saved = json::parse(program_test::read_file(path));
    for (const auto& t : saved["tracks"]) {
      if (t["name"] == "Vox") return t["mixer"]["inserts"][0]["params"];
    }
    return json();
  };
  const auto saved_path = dir_ / "home" / "eq.dvd";
  ask({call("session.save_copy", {{"path", saved_path.string()}})});
  const json params = params_of(saved_path);
  ASSERT_TRUE(params["mid_freq"].is_number() && params["mid_gain"].is_number()) << params.dump();
  EXPECT_GT(params["mid_gain"].get<double>(), 3.0) << "dragged up from 0 dB";
  EXPECT_FALSE(params.contains("low_mid_gain") && params["low_mid_gain"].get<double>() != 0.0) << params.dump();
  // The frequency is where the pointer let go on the plot's logarithmic scale.
  const double across = static_cast<double>(x + 60 - curve.left) / (curve.right - curve.left);
  EXPECT_NEAR(params["mid_freq"].get<double>() / (20.0 * std::pow(1000.0, across)), 1.0, 0.05) << params.dump();

  ask({call("session.open", {{"path", saved_path.string()}})});
  const auto again_path = dir_ / "home" / "eq-again.dvd";
  ask({call("session.save_copy", {{"path", again_path.string()}})});
  EXPECT_EQ(params_of(again_path), params);
}

// Without an audio side no plug-in editor can open: the window of the test
// plug-in stays away while the editor may still come, then the program's
// generic window shows in its place. Every picture whose answer came before
// 2.5 s from the request shows no window; a later one shows it.
TEST_F(ProcessorWindowProgram, HostedPluginWithoutAnEditorGetsTheGenericWindowAfterItsWait) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "home" / ".clap");
  fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", dir_ / "home" / ".clap" / "TestClap.clap");
  start(/*empty_settings=*/true);
  const json listed = result(call("engine.clap_plugins", {{"rescan", true}}));
  ASSERT_TRUE(listed.dump().find("clap:org.davud.test-clap\"") != std::string::npos) << listed.dump();
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "stereo"}}));
  ASSERT_TRUE(made["tracks"].is_array() && !made["tracks"].empty()) << made.dump();
  const auto vox = made["tracks"][0].get<std::uint64_t>();
  result(call("mix.insert", {{"track", vox}, {"slot", 0}, {"plugin", "clap:org.davud.test-clap"}}));
  ask({ui("ui.set", {{"theme", "dark"}})});
  const Picture empty = shot("hosted_before");
  ASSERT_GT(empty.width, 0);
  // The window's default place: 120, 90 for the first insert.
  const auto window_drawn = [&](const Picture& p) {
    int changed = 0;
    for (int y = 100; y < 220; y += 2) {
      for (int x = 130; x < 330; x += 2) changed += program_test::distance(p.at(x, y), empty.at(x, y)) > 12 ? 1 : 0;
    }
    return changed > 1500;
  };
  using Clock = std::chrono::steady_clock;
  const auto asked = Clock::now();
  ask({ui("ui.set", {{"plugin_windows", json::array({json::array({vox, 0})})}})});
  bool shown = false;
  double shown_after = 0.0;
  for (int i = 0; i < 60 && !shown; ++i) {
    const Picture p = shot("hosted_" + std::to_string(i));
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    ASSERT_GT(p.width, 0);
    shown = window_drawn(p);
    if (seconds < 2.5) { EXPECT_FALSE(shown) << "window shown " << seconds << " s after it was asked for"; }
    shown_after = seconds;
  }
  EXPECT_TRUE(shown) << "no generic window " << shown_after << " s after it was asked for";
  EXPECT_GE(shown_after, 2.5);
}

}  // namespace processor_window_program_test

namespace processor_window_program_test {

// Plug-in windows left open when the user quits: each is closed on the main
// thread before its instance is taken down. A window torn down under its
// plug-in leaves the log's warning (the hosts' test plug-ins) or ends the
// program with a crash at quit (another maker's, DPF-built, X11 editors).
// So with another plug-in, on a track of its own, stuck in its audio code
// as the user quits: the audio thread is left where it is with every
// instance it renders with, none of them taken down, the windows' included,
// and the quit still ends well.
struct OpenAtQuit {
  const char* name;
  const char* clap;
  const char* vst3;
  bool one_stuck = false;
};

class PluginWindowsAtQuit : public program_test::ScreenProgram,
                            public ::testing::WithParamInterface<OpenAtQuit> {};

TEST_P(PluginWindowsAtQuit, CloseOnTheMainThreadAndTheQuitEndsWell) {
  namespace fs = std::filesystem;
  const OpenAtQuit& row = GetParam();
  std::map<std::string, std::string> env;
  const fs::path own_claps = dir_ / "home" / ".clap";
  fs::create_directories(own_claps);
  if (std::string_view(row.name).starts_with("test")) {
    fs::copy_file(fs::path(DAVUD_TEST_CLAP_DIR) / "TestClap.clap", own_claps / "TestClap.clap");
    env["VST3_PATH"] = DAVUD_TEST_VST3_FOLDER;
  } else {
    const fs::path root = dir_ / "zam";
    if (!davud_testing::unpack_third_party(DAVUD_THIRD_PARTY_PLUGINS, root,
                                           {"usr/lib/clap/ZamEQ2.clap", "usr/lib/vst3/ZamComp.vst3"})) {
      GTEST_SKIP() << "no zam-plugins package at " << DAVUD_THIRD_PARTY_PLUGINS;
    }
    env["CLAP_PATH"] = (root / "usr/lib/clap").string();
    env["VST3_PATH"] = (root / "usr/lib/vst3").string();
  }
  if (row.one_stuck) {
    fs::copy_file(fs::path(DAVUD_TEST_FAULTY_CLAP_DIR) / "HangInProcess.clap", own_claps / "HangInProcess.clap");
    // Told stuck after a second instead of three.
    env["DAVUD_PLUGIN_HANG_SECONDS"] = "1";
  }
  // With the audio side (the silent clock where no device opens): it hosts the editors.
  launch({.audio = true, .settings = "{}", .env = env});
  (void)result(call("engine.clap_plugins", {{"rescan", true}}));
  (void)result(call("engine.vst3_plugins", {{"rescan", true}}));
  const json made = result(call("track.new", {{"name", "Vox"}, {"kind", "audio"}, {"format", "stereo"}}));
  ASSERT_TRUE(made["tracks"].is_array() && !made["tracks"].empty()) << made.dump();
  const auto vox = made["tracks"][0].get<std::uint64_t>();
  result(call("mix.insert", {{"track", vox}, {"slot", 0}, {"plugin", row.clap}}));
  result(call("mix.insert", {{"track", vox}, {"slot", 1}, {"plugin", row.vst3}}));
  const std::string before = x_windows();
  const auto count_windows = [](const std::string& tree) { return std::ranges::count(tree, '\n'); };
  result(ui("ui.set", {{"plugin_windows", json::array({json::array({vox, 0}), json::array({vox, 1})})}}));
  // Each editor brings an OS window of its own and the plug-in's own inside it.
  bool opened = false;
  for (int look = 0; look < 200 && !opened; ++look) {
    (void)reply(ui("ui.screenshot"));
    opened = count_windows(x_windows()) >= count_windows(before) + 4;
  }
  ASSERT_TRUE(opened) << x_windows();
  const fs::path saved = dir_ / "home" / "Open.kelx";
  result(call("session.save_as", {{"path", saved.string()}}));
  const std::string kept = program_test::read_file(saved);
  ASSERT_NE(kept.find(std::string_view(row.clap).substr(5)), std::string::npos) << kept;
  ASSERT_NE(kept.find(std::string_view(row.vst3).substr(5)), std::string::npos) << kept;
  if (row.one_stuck) {
    const json drums = result(call("track.new", {{"name", "Drums"}, {"kind", "audio"}, {"format", "stereo"}}));
    ASSERT_TRUE(drums["tracks"].is_array() && !drums["tracks"].empty()) << drums.dump();
    result(call("mix.insert", {{"track", drums["tracks"][0]}, {"slot", 0}, {"plugin", "clap:org.davud.faulty.hanginprocess"}}));
    (void)result(call("transport.play", {{"from", 0}}));
    std::string status;
    for (int look = 0; look < 200 && status.find("stopped answering") == std::string::npos; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      status = result(ui("ui.inspect")).value("status", "");
    }
    ASSERT_NE(status.find("HangInProcess on Drums stopped answering while it was processing audio"), std::string::npos)
        << status;
  }

  (void)program_test::converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
  const auto run = program_->finish();
  program_.reset();
  EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
  EXPECT_EQ(run.err.find("editor still open while its plugin is destroyed"), std::string::npos) << run.err;
  EXPECT_EQ(program_test::read_file(saved), kept);
  if (row.one_stuck) {
    EXPECT_NE(run.err.find("the audio callback is stuck inside a block"), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PluginWindowsAtQuit,
                         ::testing::Values(OpenAtQuit{"test", "clap:org.davud.test-clap",
                                                      "vst3:DA7D0001000000000000000000000001"},
                                           OpenAtQuit{"zam", "clap:com.zamaudio.ZamEQ2",
                                                      "vst3:2046504473616C63504D435A00000000"},
                                           OpenAtQuit{"test_WithOneStuck", "clap:org.davud.test-clap",
                                                      "vst3:DA7D0001000000000000000000000001", true},
                                           OpenAtQuit{"zam_WithOneStuck", "clap:com.zamaudio.ZamEQ2",
                                                      "vst3:2046504473616C63504D435A00000000", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace processor_window_program_test
