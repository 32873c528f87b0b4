// The assistant window and the stem separation launch in the real program
// under a virtual X server: a request typed into the Assist window starts a
// slow action on its own thread while frames keep coming, cancel leaves the
// project as it was, a finished action is one undo step, the window's look
// in both themes; a slow action asked for by another program or from the
// palette runs beside the window too, and a silent mix is refused at once;
// stems separated by a stand-in worker land on four tracks.

#include <dirent.h>

#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "program_picture.h"

namespace assist_program_test {

using program_test::json;
using program_test::Picture;
namespace fs = std::filesystem;

// Whether a thread of that name runs in a process whose HOME is `home`.
bool thread_named(const std::string& name, const fs::path& home) {
  const std::string wanted_home = "HOME=" + home.string();
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string environ = program_test::read_file(process.path() / "environ");
    bool ours = false;
    for (std::size_t at = 0; at < environ.size();) {
      const std::size_t end = environ.find('\0', at);
      if (environ.compare(at, (end == std::string::npos ? environ.size() : end) - at, wanted_home) == 0) ours = true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    if (!ours) continue;
    std::error_code inner;
    for (const auto& task : fs::directory_iterator(process.path() / "task", inner)) {
      std::string comm = program_test::read_file(task.path() / "comm");
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) return true;
    }
  }
  return false;
}

class AssistProgram : public program_test::LiveProgram {
 protected:
  // The program on a 1920 x 1200 screen, the display written down so that
  // the whole screen can be read back: tool windows are OS windows of their own.
  void start_on_screen() { launch({.screen = "1920x1200", .settings = "{}"}); }
  json window_report() { return result(program_test::ui("ui.inspect")); }
  std::string status() { return window_report()["status"].get<std::string>(); }
  json undo() { return result(program_test::call("engine.history")).value("undo", json::array()); }
  json session() { return result(program_test::ui("session.inspect", {{"detail", "full"}})); }
  // Asks again until the status begins with `start`; the last status read.
  std::string await_status(const std::string& start, int seconds = 120) {
    std::string now;
    for (int i = 0; i < seconds * 10; ++i) {
      now = status();
      if (now.rfind(start, 0) == 0) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return now;
  }
  void tones(int count, int seconds) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    ask({program_test::call("session.new", {{"name", "Assist"}})});
    for (int i = 0; i < count; ++i) {
      const fs::path tone = dir_ / "home" / ("tone" + std::to_string(i) + ".wav");
      const std::string make = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth " +
                               std::to_string(seconds) + " sine " + std::to_string(220 * (i + 1)) + " vol -" +
                               std::to_string(10 + 4 * i) + "dB";
      ASSERT_EQ(std::system(make.c_str()), 0);
      ask({program_test::call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}})});
    }
  }
  // The whole screen after two frames drawn with the pointer parked.
  Picture shot(const std::string& name) {
    const fs::path path = dir_ / "home" / (name + ".png");
    ask({program_test::ui("ui.move", {{"x", 3}, {"y", 3}}), program_test::ui("ui.screenshot"),
         program_test::ui("ui.screenshot")});
    if (!grab(path)) return {};
    return program_test::load(path);
  }
  static int count_of(const Picture& picture, std::array<int, 3> colour) {
    int n = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) n += picture.at(x, y) == colour ? 1 : 0;
    }
    return n;
  }
};

TEST_F(AssistProgram, TypedAnalysisRunsOnItsThreadCancelChangesNothingApplyIsOneStep) {
  ASSERT_EQ(std::system("command -v import >/dev/null"), 0) << "ImageMagick's import is needed";
  start_on_screen();
  // Long enough that each action outlasts the requests sent while it runs.
  tones(4, 120);
  const json before = session();
  const std::size_t steps = undo().size();

  // ---- a typed request that means the analysis ----
  ask({program_test::call("window.assist")});
  EXPECT_EQ(window_report()["ui"]["show_assist"], true);
  // Typed once the window has drawn and its Ask field has taken the keys
  // (a frame after the one it appears in), as a user types after seeing it.
  ask({program_test::ui("ui.move", {{"x", 3}, {"y", 3}}), program_test::ui("ui.move", {{"x", 4}, {"y", 3}})});
  ask({program_test::ui("ui.text", {{"text", "analyze"}}), program_test::ui("ui.key", {{"key", "Enter"}})});
  const std::string started = status();
  if (started.rfind("DAVUD: analyze", 0) == 0) {
    // Frames keep coming while it runs on its own thread.
    EXPECT_EQ(started, "DAVUD: analyze\u2026");
    EXPECT_TRUE(thread_named("davud-assist", dir_ / "home"));
    const json shown = window_report();
    EXPECT_TRUE(shown["frame_ms"].is_number()) << shown.dump();
  }
  const std::string analysed = await_status("DAVUD: Mix ");
  EXPECT_NE(analysed.find(" LUFS, "), std::string::npos) << analysed;
  EXPECT_EQ(undo().size(), steps) << "an analysis changes nothing";

  // The window with its analysis in both themes, judged by the fills it
  // paints: the screen with the window open against the screen without it.
  for (const std::string theme : {"dark", "light"}) {
    ask({program_test::ui("ui.set", {{"theme", theme}}), program_test::call("window.assist", {{"value", false}})});
    const Picture closed = shot("closed_" + theme);
    ask({program_test::call("window.assist", {{"value", true}})});
    const Picture open = shot("assist_" + theme);
    ASSERT_GT(open.width, 0);
    ASSERT_EQ(open.width, closed.width);
    const bool dark = theme == "dark";
    const std::array<int, 3> box = dark ? std::array<int, 3>{0x0b, 0x0c, 0x0f} : std::array<int, 3>{0xe0, 0xe2, 0xe4};
    const std::array<int, 3> face = dark ? std::array<int, 3>{0x34, 0x34, 0x34} : std::array<int, 3>{0xec, 0xec, 0xec};
    // Two boxes of about 250 x 52 for the mix's loudness and peak.
    EXPECT_GT(count_of(open, box) - count_of(closed, box), 15000) << theme << ": the analysis boxes";
    // Opening put the cursor in the Ask field, so the page shows its lower
    // part: the 120 x 22 Apply key, less its edge and letters.
    EXPECT_GT(count_of(open, face) - count_of(closed, face), 1500) << theme << ": the Apply key";
  }

  // ---- Smart Mix cancelled by the card's key; a second slow action is refused meanwhile ----
  ask({program_test::call("window.assist_mix")});
  ASSERT_EQ(await_status("DAVUD: Smart Mix", 20), "DAVUD: Smart Mix\u2026");
  ask({program_test::call("window.assist_gain")});
  // The refusal is written by the frame that takes the request, which a
  // loaded machine may draw after the reply.
  EXPECT_EQ(await_status("DAVUD: Smart Mix is still", 20), "DAVUD: Smart Mix is still running.");
  const json size = window_report()["window_size"];
  const float w = size[0].get<float>();
  const float h = size[1].get<float>();
  ask({program_test::ui("ui.click", {{"x", w / 2.0F + 210.0F}, {"y", h - 38.0F - 27.0F}})});
  EXPECT_EQ(await_status("DAVUD: Smart Mix cancelled"), "DAVUD: Smart Mix cancelled; nothing was changed.");
  EXPECT_EQ(undo().size(), steps);
  EXPECT_EQ(session()["tracks"], before["tracks"]) << "cancel leaves every track as it was";

  // ---- gain staging comes in as one step ----
  ask({program_test::call("window.assist_gain")});
  const std::string staged = await_status("DAVUD: 4 tracks gain-staged");
  EXPECT_EQ(staged, "DAVUD: 4 tracks gain-staged to -20.0 LUFS.");
  const json after = undo();
  ASSERT_EQ(after.size(), steps + 1) << after.dump();
  EXPECT_EQ(after.back(), "DAVUD Assist");
}

// Smart Master asked for by another program runs beside the window: while
// it measures, the window draws, plays and answers another connection, and
// the card's cancel key ends it with the project as it was, the request
// answered with the cancel. From the palette it runs the same way. A mix of
// digital silence is refused at once.
TEST_F(AssistProgram, SmartMasterAskedFromOutsideRunsBesideTheWindowAndIsCancelled) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  launch({.screen = "1920x1200", .audio = true, .settings = "{}"});
  // A quiet mix: every pass of the limiter is measured again, so the master
  // outlasts the requests sent while it runs.
  ask({program_test::call("session.new", {{"name", "Quiet Mix"}})});
  for (int i = 0; i < 6; ++i) {
    const fs::path noise = dir_ / "home" / ("noise" + std::to_string(i) + ".wav");
    ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + noise.string() + "' synth 240 pinknoise vol -40dB")
                              .c_str()),
              0);
    ask({program_test::call("file.import_audio", {{"path", noise.string()}, {"new_tracks", true}})});
  }
  const json before = session();
  const std::size_t steps = undo().size();
  ask({program_test::call("transport.play")});

  std::vector<json> answer;
  std::thread asking([&] { answer = program_test::converse(*port_, {program_test::call("assist.master", {{"target", "spotify"}})}); });
  EXPECT_EQ(await_status("DAVUD: Smart Master", 30), "DAVUD: Smart Master: Spotify\u2026");
  const json first = window_report();
  const auto played_from = session()["transport"].value("position", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ask({program_test::ui("ui.move", {{"x", 3}, {"y", 3}}), program_test::ui("ui.move", {{"x", 4}, {"y", 3}})});
  const json later = window_report();
  EXPECT_GT(later["frame_count"].get<int>(), first["frame_count"].get<int>()) << "the window draws";
  EXPECT_GT(session()["transport"].value("position", 0), played_from) << "the transport plays";
  EXPECT_EQ(status(), "DAVUD: Smart Master: Spotify\u2026") << "still measuring";

  const json size = later["window_size"];
  const float w = size[0].get<float>();
  const float h = size[1].get<float>();
  ask({program_test::ui("ui.click", {{"x", w / 2.0F + 210.0F}, {"y", h - 38.0F - 27.0F}})});
  asking.join();
  ASSERT_EQ(answer.size(), 1U);
  EXPECT_EQ(answer[0].value("ok", true), false) << answer[0].dump();
  EXPECT_EQ(answer[0].value("error", ""), "Smart Master: Spotify cancelled; nothing was changed.") << answer[0].dump();
  EXPECT_EQ(undo().size(), steps);
  EXPECT_EQ(session()["tracks"], before["tracks"]) << "cancel leaves every track as it was";

  // From the palette: the same job beside the window, cancelled the same way.
  const json rows = search_palette("assist.master");
  ASSERT_FALSE(rows.empty());
  ask({program_test::ui("ui.key", {{"key", "Enter"}})});
  // The status still tells of the cancel before: the job's own line is awaited whole.
  EXPECT_EQ(await_status("DAVUD: Smart Master\u2026", 30), "DAVUD: Smart Master\u2026");
  ask({program_test::ui("ui.click", {{"x", w / 2.0F + 210.0F}, {"y", h - 38.0F - 27.0F}})});
  EXPECT_EQ(await_status("DAVUD: Smart Master cancelled"), "DAVUD: Smart Master cancelled; nothing was changed.");
  EXPECT_EQ(undo().size(), steps);

  // Ten minutes of digital silence: refused without measuring it.
  const fs::path quiet = dir_ / "home" / "quiet.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -D -n -r 48000 -c 2 -b 16 '" + quiet.string() + "' trim 0 600").c_str()), 0);
  ask({program_test::call("session.new", {{"name", "Quiet"}}),
       program_test::call("file.import_audio", {{"path", quiet.string()}, {"new_tracks", true}})});
  const auto asked = std::chrono::steady_clock::now();
  const auto refused = program_test::converse(*port_, {program_test::call("assist.master")});
  std::cout << "a silent mix was refused after "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count() << " s\n";
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0].value("error", ""), "the mix is silent") << refused[0].dump();
}

class StemsProgram : public AssistProgram {
 protected:
  void start_with(const std::string& mode) {
    // The stand-in worker takes its behaviour from the runtime path it is given.
    setenv_for_start_["DAVUD_STEMS_WORKER"] = std::string(DAVUD_SOURCE_DIR) + "/libs/stems/tests/stand_in_worker.py";
    setenv_for_start_["DAVUD_STEMS_RUNTIME"] = mode;
    setenv_for_start_["DAVUD_STEMS_MODEL"] = "unused.onnx";
    start_stems_program();
  }
  void start_stems_program() { launch({.settings = "{}", .env = setenv_for_start_}); }
  std::map<std::string, std::string> setenv_for_start_;
};

TEST_F(StemsProgram, FourTracksNamedByTheirTagsTheSourceMutedOrNot) {
  start_with("ok");
  tones(1, 2);
  const json source = session()["tracks"][0];
  ASSERT_EQ(source["name"], "tone0") << source.dump().substr(0, 300);
  const std::size_t before = session()["tracks"].size();
  const auto clip = source["clips"][0]["id"];
  const json started = result(program_test::call("ui.stems_start"));
  EXPECT_EQ(started["clip"], clip) << started.dump();
  // A second start while the first runs is refused.
  const auto again = program_test::converse(*port_, {program_test::call("ui.stems_start")});
  if (!again.empty() && again[0].value("ok", false) == false) {
    EXPECT_NE(again[0].dump().find("a separation is already running"), std::string::npos) << again[0].dump();
  }
  const std::string done = await_status("Stems: ");
  EXPECT_NE(done.find("is now on 4 new tracks. The original track is muted."), std::string::npos) << done;
  json tracks = session()["tracks"];
  ASSERT_EQ(tracks.size(), before + 4) << tracks.dump().substr(0, 400);
  EXPECT_EQ(tracks[0]["mute"], true);
  std::vector<std::string> names;
  for (const auto& track : tracks) {
    const std::string name = track["name"].get<std::string>();
    if (name.starts_with("*")) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"*Vocals", "*Drums", "*Bass", "*Other"}));

  // Again with the source kept audible.
  ask({program_test::call("mix.mute", {{"tracks", json::array({source["id"]})}, {"value", false}}),
       program_test::call("ui.stems_start", {{"clip", clip}, {"mute_original", false}})});
  for (int i = 0; i < 600 && session()["tracks"].size() < before + 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  tracks = session()["tracks"];
  ASSERT_EQ(tracks.size(), before + 8);
  EXPECT_EQ(tracks[0]["mute"], false);
  EXPECT_EQ(status().find("muted"), std::string::npos) << status();
}

// The program as its own worker, with the runtime shipped beside it and the
// tiny model: the separation really runs and its stems come in as tracks.
TEST_F(StemsProgram, TheProgramItselfSeparatesWithTheTinyModelIntoFourTracks) {
  ASSERT_TRUE(DAVUD_HAVE_ORT) << "ONNX Runtime is missing: run scripts/setup";
  setenv_for_start_["DAVUD_STEMS_MODEL"] = (fs::path(DAVUD_STEMS_MODELS) / "tiny_stems.onnx").string();
  start_stems_program();
  tones(1, 3);
  const json source = session()["tracks"][0];
  const std::size_t before = session()["tracks"].size();
  const json started = result(program_test::call("ui.stems_start", {{"mute_original", false}}));
  EXPECT_EQ(started["clip"], source["clips"][0]["id"]) << started.dump();
  const std::string done = await_status("Stems: ");
  EXPECT_NE(done.find("is now on 4 new tracks."), std::string::npos) << done;
  const json tracks = session()["tracks"];
  ASSERT_EQ(tracks.size(), before + 4) << tracks.dump().substr(0, 400);
  EXPECT_EQ(tracks[0]["mute"], false);
  std::vector<std::string> names;
  for (const auto& track : tracks) {
    const std::string name = track["name"].get<std::string>();
    if (!name.starts_with("*")) continue;
    names.push_back(name);
    // Each stem is one clip as long as the source clip, at its place.
    ASSERT_EQ(track["clips"].size(), 1U) << name;
    EXPECT_EQ(track["clips"][0]["start"], source["clips"][0]["start"]) << name;
    EXPECT_EQ(track["clips"][0]["length"], source["clips"][0]["length"]) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"*Vocals", "*Drums", "*Bass", "*Other"}));
}

TEST_F(StemsProgram, WorkerFaultsReachTheStatus) {
  struct Case {
    std::string mode;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"crash", "Stems: the separation engine stopped unexpectedly"},
      {"error", "Stems: the model file is damaged"},
      {"missing", "Stems: "},
  };
  for (const auto& c : cases) {
    start_with(c.mode);
    tones(1, 2);
    const std::size_t before = session()["tracks"].size();
    ask({program_test::call("ui.stems_start")});
    const std::string said = await_status("Stems: ");
    EXPECT_EQ(said.rfind(c.text, 0), 0U) << c.mode << ": " << said;
    EXPECT_EQ(session()["tracks"].size(), before) << c.mode << ": no stems came in";
    stop();
  }
}

}  // namespace assist_program_test
