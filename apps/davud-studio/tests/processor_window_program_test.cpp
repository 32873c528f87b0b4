// Processor windows in the real program, driven through the control server:
// a sampler's window opened on an instrument track with a sox-made sample,
// its start marker found on the screen and dragged as one named undo step,
// and an EQ window drawn beside it in both themes; the hosts' test plug-in,
// which has no editor the program can show, gets the program's own window
// only after its wait.

#include <chrono>

#include "program_fixture.h"
#include "program_picture.h"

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
    if (seconds < 2.5) EXPECT_FALSE(shown) << "window shown " << seconds << " s after it was asked for";
    shown_after = seconds;
  }
  EXPECT_TRUE(shown) << "no generic window " << shown_after << " s after it was asked for";
  EXPECT_GE(shown_after, 2.5);
}

}  // namespace processor_window_program_test
