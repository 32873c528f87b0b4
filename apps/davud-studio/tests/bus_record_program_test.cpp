// Recording a bus in the running program, as a user does it through the
// control server: a track fed from a bus is armed, recorded and stopped; its
// take is a file beside the project that holds the bus's sound, placed on
// that track, and one undo takes it away again. A take whose project folder
// is swapped for a link as recording stops is never lost, nor one that
// cannot be saved when the program is asked to quit.

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"

namespace bus_record_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::ui;

// Raw 32-bit float samples of every channel of a sound file, interleaved, through sox.
std::vector<float> samples_of(const fs::path& file, const fs::path& scratch) {
  const fs::path raw = scratch / "samples.f32";
  const std::string command =
      "/usr/bin/sox '" + file.string() + "' -t f32 -e floating-point '" + raw.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = program_test::read_file(raw);
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

class BusRecordProgram : public program_test::LiveProgram {
 protected:
  json tracks() { return result(ui("session.inspect", {{"detail", "full"}})).value("tracks", json::array()); }
  json track(const std::string& name) {
    for (const auto& t : tracks()) {
      if (t.value("name", "") == name) return t;
    }
    return json();
  }
  // Where the last clip of the track `name` ends; 0 without clips.
  std::int64_t end_of_clips(const std::string& name) {
    std::int64_t end = 0;
    for (const auto& clip : track(name).value("clips", json::array())) {
      end = std::max(end, clip.value("end", std::int64_t{0}));
    }
    return end;
  }
  json history() { return result(call("engine.history")).value("undo", json::array()); }
  // The program with audio on (the silent clock where the machine has no
  // device) and its settings, autosaves included, under the test's home,
  // where requests through the control server may read them.
  void start_with_audio() {
    const fs::path settings = dir_ / "home" / "cfg";
    fs::create_directories(settings);
    std::ofstream(settings / "ui.json") << "{}";
    launch({.audio = true, .env = {{"DAVUD_CONFIG_DIR", settings.string()}}});
  }
  // Thirty seconds of a stereo 440 Hz sine at half scale, made by sox.
  fs::path make_tone() {
    EXPECT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    const fs::path tone = dir_ / "home" / "tone.wav";
    fs::create_directories(tone.parent_path());
    const std::string command =
        "/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + tone.string() + "' synth 30 sine 440 vol 0.5";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return tone;
  }
  // The requests that make a project `name` of the tone sent to a bus
  // "Drums", printed by an armed stereo track "Print" fed from that bus.
  static std::vector<json> bus_print(const std::string& name, const fs::path& tone) {
    return {call("session.new", {{"name", name}}), call("file.import_audio", {{"path", tone.string()}}),
            call("mix.new_bus", {{"name", "Drums"}}), call("track.output", {{"tracks", {"tone"}}, {"output", "Drums"}}),
            call("track.new", {{"kind", "audio"}, {"name", "Print"}, {"format", "stereo"}}),
            call("track.input", {{"tracks", {"Print"}}, {"input", "Drums"}}),
            call("mix.record_arm", {{"tracks", {"Print"}}, {"value", true}})};
  }
  // Waits until an autosave holds a recording pass ("recording.json" in one
  // of the autosave folders), at most 20 s.
  bool wait_for_recording_autosave() {
    const fs::path root = dir_ / "home" / "cfg" / "Autosave";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::error_code error;
      for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (fs::exists(it->path() / "recording.json", error)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until the transport reaches `position`, at most 20 s.
  bool wait_until(std::int64_t position) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (result(call("transport.status")).value("position", std::int64_t{0}) >= position) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(BusRecordProgram, AnArmedBusTrackRecordsTheBusAndOneUndoTakesTheTakeAway) {
  const fs::path project = dir_ / "home" / "Song" / "Song.dvd";
  fs::create_directories(project.parent_path());
  const fs::path tone = make_tone();
  start_with_audio();
  ask(bus_print("Song", tone));
  ask({call("session.save_as", {{"path", project.string()}}), call("edit.select", {{"start", 0}, {"end", 0}})});
  const std::size_t steps = history().size();

  ask({call("transport.record")});
  ASSERT_TRUE(wait_until(48000)) << "a second of recording";
  const json recording = result(call("transport.status"));
  EXPECT_EQ(recording.value("recording", false), true) << recording.dump();
  ask({call("transport.stop")});
  const json stopped = result(call("transport.status"));
  EXPECT_EQ(stopped.value("recording", true), false) << stopped.dump();
  EXPECT_EQ(result(ui("ui.inspect")).value("status", ""), "Recorded 1 clip(s)");

  // The take: named after its track, in the project's audio folder, on the
  // track that recorded it, from where recording began.
  const json print = track("Print");
  ASSERT_TRUE(print.is_object()) << tracks().dump();
  const json clips = print.value("clips", json::array());
  ASSERT_EQ(clips.size(), 1U) << print.dump();
  EXPECT_EQ(clips[0].value("start", std::int64_t{-1}), 0) << clips[0].dump();
  EXPECT_GE(clips[0].value("length", std::int64_t{0}), 48000) << clips[0].dump();
  EXPECT_TRUE(track("tone").value("clips", json::array()).size() == 1U) << "the source's own clip stays alone";
  const fs::path take = project.parent_path() / "Audio Files" / "Print_02.wav";
  ASSERT_TRUE(fs::exists(take)) << "in " << project.parent_path();

  // It holds the bus's sound: the tone, on both channels, not silence.
  const auto samples = samples_of(take, dir_);
  ASSERT_GE(samples.size(), 2U * 48000U);
  float peak = 0.0F;
  for (std::size_t i = 2 * 4800; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
  EXPECT_GT(peak, 0.1F);
  EXPECT_LT(peak, 1.0F);

  const json undo = history();
  ASSERT_EQ(undo.size(), steps + 1) << undo.dump();
  EXPECT_EQ(undo.back(), "Record");
  ask({call("edit.undo")});
  EXPECT_TRUE(track("Print").value("clips", json::array()).empty()) << track("Print").dump();
  EXPECT_EQ(history().size(), steps);
  // Only the take went: the track still records the bus.
  EXPECT_EQ(track("Print").value("record_arm", false), true) << track("Print").dump();
}

// The program killed while it records a bus: the next start offers the
// unsaved work, and recovering it places what reached the take file.
TEST_F(BusRecordProgram, AProgramKilledWhileRecordingABusIsRecoveredWithTheTake) {
  const fs::path tone = make_tone();
  start_with_audio();
  ask(bus_print("Crash", tone));
  ask({call("edit.select", {{"start", 0}, {"end", 0}})});
  ask({call("transport.record")});
  // Long enough for the autosave writer (at most once a second) to have
  // written the state with the recording in it, and the take's header.
  ASSERT_TRUE(wait_until(48000 * 2)) << "two seconds of recording";
  // On a loaded machine the autosave may come later than the transport's
  // two seconds; the kill waits for it.
  ASSERT_TRUE(wait_for_recording_autosave()) << "an autosave of the recording pass";
  EXPECT_EQ(result(call("transport.status")).value("recording", false), true);
  program_.reset();  // killed, with everything it started

  start_with_audio();
  const json offered = result(call("app.leftovers"));
  ASSERT_EQ(offered.value("leftovers", json::array()).size(), 1U) << offered.dump();
  const json recovered = result(call("app.recover", {{"index", 0}}));
  EXPECT_EQ(recovered.value("status", ""), "Recovered \u201CCrash\u201D. Save it to keep the changes.")
      << recovered.dump();
  const json print = track("Print");
  const json clips = print.value("clips", json::array());
  ASSERT_EQ(clips.size(), 1U) << print.dump();
  EXPECT_EQ(clips[0].value("start", std::int64_t{-1}), 0);
  EXPECT_GE(clips[0].value("length", std::int64_t{0}), 48000) << "most of what was recorded before the kill";
  const json session = result(ui("session.inspect", {{"detail", "full"}}));
  fs::path take;
  for (const auto& source : session.value("sources", json::array())) {
    if (source.value("id", json()) == clips[0].value("source", json())) take = source.value("path", "");
  }
  ASSERT_EQ(take.filename(), "Print_02.wav") << session.value("sources", json::array()).dump();
  const auto samples = samples_of(take, dir_);
  float peak = 0.0F;
  for (const float v : samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.1F) << "the take holds the bus's tone";
}

// The project's folder swapped again and again for the user's link to a
// folder outside every root while recording stops: each take was written
// through its folder as it was opened, so each becomes a clip (the status
// never says that nothing was recorded), its file stays in the project's
// folder, and nothing is written where the link leads.
TEST_F(BusRecordProgram, TakesWhoseFolderIsSwappedAsRecordingStopsAreNeverLost) {
  const fs::path project = dir_ / "home" / "Song";
  const fs::path link = dir_ / "home" / "Song link";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(project);
  fs::create_directories(outside / "Audio Files");
  fs::create_directory_symlink(outside, link);
  const fs::path tone = make_tone();
  start_with_audio();
  ask(bus_print("Song", tone));
  ask({call("session.save_as", {{"path", (project / "Song.kelx").string()}})});
  constexpr int kRounds = 4;
  long exchanges = 0;
  // Each take begins where the last one ended: a stop that reaches a loaded
  // program late makes a longer take, which the next one must not cover.
  std::int64_t start = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("take " + std::to_string(round + 1));
    ask({call("edit.select", {{"start", start}, {"end", start}}), call("transport.record")});
    ASSERT_TRUE(wait_until(start + 48000)) << "a second of recording";
    std::atomic<long> swapped{0};
    std::optional<std::jthread> swapper;
    swapper.emplace([&](std::stop_token token) {
      while (!token.stop_requested()) {
        if (::renameat2(AT_FDCWD, project.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) swapped.fetch_add(1);
      }
    });
    while (swapped.load() == 0) std::this_thread::yield();
    ask({call("transport.stop")});
    swapper.reset();
    if (fs::is_symlink(project)) ::renameat2(AT_FDCWD, project.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    exchanges += swapped.load();
    const std::string status = result(ui("ui.inspect")).value("status", "");
    EXPECT_TRUE(status.starts_with("Recorded 1 clip(s)")) << status;
    start = end_of_clips("Print");
  }
  EXPECT_GT(exchanges, 0);
  const json clips = track("Print").value("clips", json::array());
  EXPECT_EQ(clips.size(), static_cast<std::size_t>(kRounds)) << track("Print").dump();
  std::size_t takes = 0;
  for (const auto& entry : fs::directory_iterator(project / "Audio Files")) takes += entry.path().filename().string().starts_with("Print");
  EXPECT_EQ(takes, static_cast<std::size_t>(kRounds)) << "each take file in the project's folder";
  EXPECT_TRUE(fs::is_empty(outside / "Audio Files")) << "written where the link leads";

  // Once more, the folder left moved away and the link in its place as the
  // recording stops: the take is a clip whose audio the autosave keeps, so
  // a program killed then offers it at the next start.
  const fs::path moved = dir_ / "home" / "Song moved";
  ask({call("edit.select", {{"start", start}, {"end", start}}), call("transport.record")});
  ASSERT_TRUE(wait_until(start + 48000)) << "a second of recording";
  fs::rename(project, moved);
  fs::rename(link, project);
  ask({call("transport.stop")});
  EXPECT_EQ(result(ui("ui.inspect")).value("status", ""), "Recorded 1 clip(s)");
  const fs::path autosaves = dir_ / "home" / "cfg" / "Autosave";
  bool kept = false;
  for (int wait = 0; wait < 200 && !kept; ++wait) {
    std::error_code error;
    for (fs::directory_iterator it(autosaves, error), end; !error && it != end; it.increment(error)) {
      bool audio = false;
      for (fs::directory_iterator file(it->path() / "Audio Files", error); !error && file != end; file.increment(error)) {
        audio = audio || file->path().filename().string().starts_with("Print");
      }
      // The audio alone is not yet an offer: the autosave's text names it a moment later.
      std::ifstream text(it->path() / "session.kelx");
      const std::string named((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
      kept = kept || (audio && named.find("Print_0" + std::to_string(kRounds + 1)) != std::string::npos);
    }
    if (!kept) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(kept) << "the autosave keeps the take's audio";
  program_.reset();  // killed
  fs::rename(project, link);
  fs::rename(moved, project);
  start_with_audio();
  const json offered = result(call("app.leftovers"));
  ASSERT_EQ(offered.value("leftovers", json::array()).size(), 1U) << offered.dump();
  (void)result(call("app.recover", {{"index", 0}}));
  EXPECT_EQ(track("Print").value("clips", json::array()).size(), static_cast<std::size_t>(kRounds + 1))
      << track("Print").dump();
  EXPECT_TRUE(fs::is_empty(outside / "Audio Files")) << "written where the link leads";
}

// A saved project whose "Audio Files" is replaced by a plain file while a
// take is recorded: the take cannot be saved (the save says why), and a quit
// through the control server, which asks nothing, keeps it for the next
// start's offer as a kill would; recovering it places the take again.
TEST_F(BusRecordProgram, AControlQuitKeepsATakeThatCannotBeSavedForTheNextStart) {
  const fs::path project = dir_ / "home" / "Song";
  fs::create_directories(project);
  const fs::path tone = make_tone();
  start_with_audio();
  ask(bus_print("Song", tone));
  ask({call("session.save_as", {{"path", (project / "Song.kelx").string()}}), call("edit.select", {{"start", 0}, {"end", 0}}),
       call("transport.record")});
  ASSERT_TRUE(wait_until(48000)) << "a second of recording";
  fs::rename(project / "Audio Files", dir_ / "home" / "Audio Files moved");
  std::ofstream(project / "Audio Files") << "not a folder";
  ask({call("transport.stop")});
  EXPECT_EQ(track("Print").value("clips", json::array()).size(), 1U) << track("Print").dump();
  const auto saved = program_test::converse(*port_, {call("session.save")});
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_FALSE(saved[0].value("ok", true)) << saved[0].dump();
  stop();  // app.quit through the control server

  start_with_audio();
  const json offered = result(call("app.leftovers"));
  ASSERT_EQ(offered.value("leftovers", json::array()).size(), 1U) << offered.dump();
  (void)result(call("app.recover", {{"index", 0}}));
  const json clips = track("Print").value("clips", json::array());
  ASSERT_EQ(clips.size(), 1U) << track("Print").dump();
  EXPECT_GE(clips[0].value("length", std::int64_t{0}), 48000) << "the second recorded before the stop";
}

}  // namespace bus_record_program_test
