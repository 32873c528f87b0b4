// The whole program as a user starts it: its exit codes, files and logs, and
// (under a virtual X server) its window, control server and screenshots.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/midi/sequence.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"

#include "program_fixture.h"

namespace program_test {

TEST_F(ProgramTest, HelpVersionAndErrorsEndTheProcessBeforeStartUp) {
  const ProgramRun help = run_plain({"--help"}, base_env());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.ends_with("\n  ignored with a warning in the log.\n")) << help.out;
  EXPECT_EQ(help.err.find("DAVUD FREE 1.2.32"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".config"));

  const ProgramRun version = run_plain({"--version"}, base_env());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("davud-studio 1.2.32 (linux ")) << version.out;

  const ProgramRun bad = run_plain({"--control", "10.1.2.3:80"}, base_env());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("the control server listens on 127.0.0.1 only"), std::string::npos) << bad.err;
}

// A program that does not end when its test waits for it (never asked to
// quit, as when a conversation gave up before its "quit") fails the test with
// its threads' stacks and is killed, instead of holding the test until ctest
// ends it with nothing said.
TEST_F(ProgramTest, AProgramThatDoesNotEndFailsItsTestAndIsKilled) {
  Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1280x800x24", DAVUD_STUDIO_EXE, "--control", "0",
                         "--no-audio"},
                  base_env());
  ASSERT_TRUE(program.port().has_value()) << read_file(dir_ / "err.txt");
  ProgramRun run;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_NONFATAL_FAILURE(run = program.finish(std::chrono::seconds(1)),
                          "the program did not end within 1 s; its threads:\nThread ");
  EXPECT_EQ(run.status, -1);
  // Within the second and the time gdb takes, not the minute a wait could take.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(45));
}

// A process whose first thread has ended (a zombie in /proc) while another
// of its threads is still on its way out, as a program killed on a loaded
// machine often is, still holds its files and locks: the wait for a killed
// group lasts until the last thread of each process has gone, so that a
// program started next finds the autosave lock free.
TEST_F(ProgramTest, AGroupIsWaitedForUntilTheLastThreadOfEachProcessHasEnded) {
  const fs::path lock_file = dir_ / "lock";
  fs::create_directories(dir_);
  std::ofstream(lock_file) << "";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    pthread_t late;
    const auto ends_later = [](void*) -> void* {
      ::sleep(2);
      ::_exit(0);
    };
    if (::pthread_create(&late, nullptr, +ends_later, nullptr) != 0) ::_exit(1);
    // The first thread goes (the exit call itself: pthread_exit would unwind
    // into the test's frames); the process and its lock stay.
    ::syscall(SYS_exit, 0);
  }
  bool first_ended = false;
  for (int i = 0; i < 500 && !first_ended; ++i) {
    const auto stat = davud_testing::proc_stat(child);
    first_ended = stat && stat->group == child && stat->state == 'Z';
    if (!first_ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(first_ended) << "the child's first thread ended in its own group";
  wait_for_group_to_end(child);
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock of a process still ending";
  ::close(fd);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Mesa takes its shader cache's home from the password database, not from
// HOME: a test's program keeps its compiled shaders in the build's test tree,
// never in the home of whoever runs the tests.
TEST_F(ProgramTest, ShadersTheWindowCompilesAreCachedInTheTestTree) {
  const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
  ASSERT_NE(cache, nullptr);
  const fs::path tree = fs::path(DAVUD_TEST_TMP).parent_path();
  const fs::path folder = fs::weakly_canonical(cache);
  ASSERT_TRUE(folder.string().starts_with(fs::weakly_canonical(tree).string() + "/")) << folder << " " << tree;
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run =
      run_windowed({"--no-audio"}, env, {ui("ui.screenshot", {{"path", (dir_ / "shot.png").string()}})});
  EXPECT_EQ(run.status, 0) << run.err;
  // Mesa keeps an index beside the shaders, in a folder of its own below.
  bool index = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) index |= entry.path().filename() == "index";
  EXPECT_TRUE(index) << folder;
}

// "--stems-worker" is left out: a worker waits to be ended by the program that started it.
TEST_F(ProgramTest, WorkerSwitchesEndTheProcessWithoutAWindow) {
  for (const std::string flag : {"--stems-selftest", "--vst3-probe", "--house-selftest"}) {
    const ProgramRun run = run_plain({flag}, base_env());
    EXPECT_NE(run.status, 0) << flag;
    // The house self-test reports on standard output, the others on standard error.
    EXPECT_FALSE(run.err.empty() && run.out.empty()) << flag;
    EXPECT_EQ(run.err.find("DAVUD FREE 1.2.32"), std::string::npos) << flag << ": " << run.err;
  }
}

// The program is its own separation worker, with the runtime shipped in the
// "stems" folder beside it and the stand-in model.
TEST_F(ProgramTest, StemsSelfTestRunsTheProgramAsItsWorker) {
  ASSERT_TRUE(DAVUD_HAVE_ORT) << "ONNX Runtime is missing: run scripts/setup";
  const fs::path runtime = fs::path(DAVUD_STUDIO_EXE).parent_path() / "stems" / "libonnxruntime.so.1";
  ASSERT_TRUE(fs::is_regular_file(runtime)) << runtime;
  const fs::path model = fs::path(DAVUD_STEMS_MODELS) / "tiny_stems.onnx";
  auto env = base_env();
  env["DAVUD_STEMS_MODEL"] = model.string();
  const ProgramRun ok = run_plain({"--stems-selftest"}, env);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(ok.out.starts_with("stems self-test: ok (10.4 s of audio in ")) << ok.out;

  const ProgramRun bad = run_plain({"--stems-selftest", runtime.string(), (dir_ / "stems.onnx").string()}, base_env());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "stems self-test: FAILED: the separation model could not be used: " + (dir_ / "stems.onnx").string() +
                         " is missing\n");
}

TEST_F(ProgramTest, WithoutADisplayTheLoopErrorIsPrintedAndTheStatusIsOne) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = "";
  const ProgramRun run = run_plain({"--no-audio"}, env);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot start the window system"), std::string::npos) << run.err;
}

TEST_F(ProgramTest, ControlServerRunsEngineCommandsAndTakesAScreenshot) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const fs::path shot = dir_ / "home" / "first.png";
  const ProgramRun run =
      run_windowed({"--no-audio"}, env,
                   {{{"id", 1}, {"method", "engine.execute"}, {"params", {{"command", "view.zoom_in"}}}},
                    {{"id", 2}, {"method", "ui.screenshot"}, {"params", {{"path", shot.string()}}}},
                    {{"id", 3}, {"method", "ui.screenshot"}, {"params", {{"path", "/etc/davud-shot.png"}}}},
                    {{"id", 4}, {"method", "Engine.Execute"}}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 5u) << run.err;
  EXPECT_EQ(run.replies[0]["id"], 1);
  EXPECT_TRUE(run.replies[0]["ok"].get<bool>()) << run.replies[0].dump();
  EXPECT_TRUE(run.replies[0]["result"].contains("samples_per_px")) << run.replies[0].dump();
  ASSERT_TRUE(run.replies[1]["ok"].get<bool>()) << run.replies[1].dump();
  EXPECT_EQ(run.replies[1]["result"]["width"], 1600);
  EXPECT_EQ(run.replies[1]["result"]["height"], 1000);
  // Requests reach only the home and temporary folders.
  EXPECT_FALSE(run.replies[2]["ok"].get<bool>()) << run.replies[2].dump();
  EXPECT_FALSE(fs::exists("/etc/davud-shot.png"));
  EXPECT_EQ(run.replies[3]["error"], "unknown method `Engine.Execute`");
  EXPECT_TRUE(run.replies[4]["ok"].get<bool>());

  // An independent reader agrees on the picture: a PNG of the window's size.
  const std::string probe = "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height"
                            " -of csv=p=0 '" + shot.string() + "' > '" + (dir_ / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(read_file(dir_ / "probe.txt"), "png,1600,1000\n");
  EXPECT_NE(read_file(dir_ / "cfg" / "logs" / "davud-studio.log").find("house plug-ins: 0"), std::string::npos);
}

// A project whose audio was recorded at 44.1 kHz opens in its 48 kHz session
// converted, and a clip of it stretched through the control server gets new
// audio of the stretched length.
TEST_F(ProgramTest, AudioAtAnotherRateOpensConvertedAndStretchesByCommand) {
  const fs::path project = dir_ / "home" / "Song";
  fs::create_directories(project / "Audio Files");
  const std::string tone = "/usr/bin/sox -n -r 44100 -c 1 -b 16 '" + (project / "Audio Files" / "tone.wav").string() +
                           "' synth 1 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0) << "sox is needed to make the test's audio";

  davud_model::session::Session session = davud_model::session::Session::create("Song", 48000);
  const auto track = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(),
                                       std::string("Tone"));
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = "tone";
  source.path = "Audio Files/tone.wav";
  source.channels = 1;
  source.frames = 44100;
  source.sample_rate = 44100;
  session.sources.push_back(source);
  const davud_model::ClipId clip = session.new_clip_id();
  auto& owner = session.tracks.mut(0);
  owner.clipsets[owner.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(clip, "tone", source.id, 0, 0, 48000));
  ASSERT_EQ(owner.id, track);
  const auto text = session.to_json();
  ASSERT_TRUE(text.has_value());
  std::ofstream(project / "Song.kelx", std::ios::binary) << *text;

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const json stretch = {{"command", "edit.stretch_to_range"},
                        {"params", {{"clip", clip.value}, {"start", 0}, {"end", 96000}}}};
  const ProgramRun run = run_windowed({"--no-audio", (project / "Song.kelx").string()}, env,
                                      {{{"id", 1}, {"method", "session.inspect"}},
                                       {{"id", 2}, {"method", "engine.execute"}, {"params", stretch}},
                                       {{"id", 3}, {"method", "session.inspect"}}});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), 4u) << run.err;
  const json& opened = run.replies[0]["result"];
  ASSERT_EQ(opened["sources"].size(), 1u) << run.replies[0].dump();
  // The entry still describes the file; its audio is loaded, converted, where
  // a source at another rate used to stay offline.
  EXPECT_EQ(opened["sources"][0]["frames"], 44100) << opened.dump();
  EXPECT_TRUE(opened["sources"][0]["loaded"].get<bool>()) << opened.dump();
  ASSERT_TRUE(run.replies[1]["ok"].get<bool>()) << run.replies[1].dump();
  const json& stretched = run.replies[2]["result"];
  ASSERT_EQ(stretched["sources"].size(), 2u) << stretched.dump();
  EXPECT_EQ(stretched["sources"][1]["id"], run.replies[1]["result"]["source"]);
  EXPECT_EQ(stretched["sources"][1]["frames"], 96000) << stretched.dump();
  EXPECT_EQ(run.err.find("44100 Hz"), std::string::npos) << run.err;
}

// Machines under test have no sound card; the sound servers are pointed at
// nothing, so no output opens and the silent clock drives playback.
TEST_F(ProgramTest, WithoutAnAudioDeviceTheSilentClockTakesOver) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  env["JACK_NO_START_SERVER"] = "1";
  env["JACK_DEFAULT_SERVER"] = "davud-no-such-server";
  env["PULSE_SERVER"] = "unix:" + (dir_ / "no-pulse").string();
  const ProgramRun run = run_windowed({}, env, {{{"id", 1}, {"method", "engine.execute"},
                                                 {"params", {{"command", "view.zoom_in"}}}}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("davud_studio: audio: No audio device (silent)"), std::string::npos) << run.err;
  ASSERT_FALSE(run.replies.empty());
  EXPECT_TRUE(run.replies[0]["ok"].get<bool>());
}

// Random requests from many connections at once, through every command of the
// table with random parameters: every request gets a reply and the program
// keeps running.
TEST_F(ProgramTest, SurvivesTenThousandRandomRequests) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // A small screen: what is checked is that every request is answered, and
  // software OpenGL pays for every pixel of the frames they ask for.
  std::vector<std::string> argv = {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 640x480x24", DAVUD_STUDIO_EXE,
                                   "--no-audio", "--control", "0"};
  Spawned program(dir_, argv, env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value());
  const auto listed = converse(*port, {{{"id", 0}, {"method", "engine.commands"}}});
  ASSERT_EQ(listed.size(), 1u);
  std::vector<std::string> ids;
  for (const auto& row : listed[0]["result"]) {
    if (row["id"] != "app.quit") ids.push_back(row["id"].get<std::string>());
  }
  ASSERT_GT(ids.size(), 500u);

  const std::vector<std::string> keys = {"track", "tracks", "clip", "clips", "at", "start", "end", "length", "by",
                                         "to", "count", "value", "tool", "mode", "direction", "name", "param",
                                         "command", "id", "params", "detail", "filter", "kind", "seconds"};
  const std::vector<json> values = {json(nullptr), json(true), json(0), json(-1), json(1), json(48000),
                                    json(9.2e18), json(-9.2e18), json(1e300), json(0.5), json(""), json("x"),
                                    json("1|1|000"), json("Audio 1"), json::array(), json::array({1, 2}),
                                    json::object(), json({{"seconds", 2.5}}), json({{"seconds", -1e9}})};
  constexpr int kConnections = 16;
  constexpr int kPerConnection = 625;
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  int succeeded = 0;
  std::vector<std::thread> threads;
  for (int c = 0; c < kConnections; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 rng(1000 + c);
      auto pick = [&](const auto& list) { return list[rng() % list.size()]; };
      auto random_params = [&] {
        json params = json::object();
        const int count = static_cast<int>(rng() % 4);
        for (int i = 0; i < count; ++i) params[pick(keys)] = pick(values);
        return params;
      };
      std::vector<json> requests;
      for (int i = 0; i < kPerConnection; ++i) {
        json request = {{"id", i}};
        switch (rng() % 6) {
          case 0: request["method"] = "session.inspect"; request["params"] = random_params(); break;
          case 1: request["method"] = pick(std::vector<std::string>{"ui.click", "Engine.Execute", "", "nope"}); break;
          default:
            request["method"] = "engine.execute";
            request["params"] = {{"command", pick(ids)}, {"params", random_params()}};
        }
        requests.push_back(std::move(request));
      }
      const auto replies = converse(*port, requests);
      std::lock_guard lock(failures_mutex);
      if (replies.size() != requests.size()) {
        failures.push_back("connection " + std::to_string(c) + " lost after " + std::to_string(replies.size()) +
                           " replies; in flight: " + requests[replies.size()].dump());
      }
      for (const auto& reply : replies) {
        if (!reply.is_object() || !reply.contains("ok")) failures.push_back("bad reply " + reply.dump());
        else if (reply["ok"] == true) ++succeeded;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) ADD_FAILURE() << failure;
  // Many commands refuse random parameters, but a good share must really run.
  EXPECT_GT(succeeded, 2'000);

  const auto last = converse(*port, {{{"id", "end"}, {"method", "engine.execute"},
                                      {"params", {{"command", "view.zoom_in"}}}},
                                     {{"id", "quit"}, {"method", "app.quit"}}});
  ASSERT_EQ(last.size(), 2u);
  EXPECT_TRUE(last[0]["ok"].get<bool>()) << last[0].dump();
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
}

// Track commands through the control server of the running program: a
// script that makes, folds, renames, groups, duplicates, splits and deletes
// tracks, then undoes every step; the project's tracks, buses and groups are
// then as they were before the script.
TEST_F(ProgramTest, TrackCommandsRunThroughTheControlServerAndUndoCompletely) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const std::vector<std::pair<std::string, json>> script = {
      {"track.new", {{"rows", {{{"count", 3}, {"name", "Gtr"}, {"format", "stereo"}}, {{"kind", "aux"}, {"name", "Verb"}}}}}},
      {"track.move_to_new_folder", {{"tracks", {"Gtr", "Gtr 1"}}, {"name", "Drums"}}},
      {"track.rename", {{"track", "Drums"}, {"name", "Kit"}}},
      {"track.group", {{"tracks", {"Gtr", "Gtr 2"}}, {"name", "Guitars"}}},
      {"track.duplicate", {{"track", "Gtr 2"}}},
      {"track.split_into_mono", {{"track", "Gtr 2"}}},
      {"track.output", {{"tracks", {"Gtr 2.L", "Gtr 2.R"}}, {"output", "Verb"}}},
      {"track.color", {{"track", "Verb"}, {"color", 5}}},
      {"track.clipset_new", {{"track", "Gtr"}}},
      {"track.trim_automation_write", {{"track", "Gtr 1"}, {"start", 0}, {"end", 48000}, {"db", -3}}},
      {"track.delete", {{"tracks", {"Kit", "Gtr 2.dup"}}}},
      {"track.create_click", json::object()},
  };
  std::vector<json> requests = {{{"id", "before"}, {"method", "engine.execute"},
                                 {"params", {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}}}}};
  int n = 0;
  for (const auto& [command, params] : script) {
    requests.push_back({{"id", n++}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", params}}}});
  }
  for (std::size_t i = 0; i < script.size(); ++i) {
    requests.push_back({{"id", "undo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.undo"}}}});
  }
  requests.push_back({{"id", "after"}, {"method", "engine.execute"},
                      {"params", {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}}}});
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  for (std::size_t i = 0; i + 1 < run.replies.size(); ++i) {
    EXPECT_TRUE(run.replies[i]["ok"].get<bool>()) << requests[i].dump() << " -> " << run.replies[i].dump();
  }
  const json& before = run.replies.front()["result"];
  const json& after = run.replies[requests.size() - 1]["result"];
  for (const char* key : {"tracks", "busses", "groups"}) EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_TRUE(after["tracks"].is_array()) << after.dump();
}

// Random track and clip commands from outside, as a remote control would send
// them: undoing every step through the control server gives back the project
// as it opened, and redoing every step the project they made.
TEST_F(ProgramTest, RandomTrackAndClipCommandsUndoAndRedoThroughTheControlServer) {
  const fs::path project = dir_ / "home" / "Song";
  fs::create_directories(project / "Audio Files");
  const std::string tone = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + (project / "Audio Files" / "take.wav").string() +
                           "' synth 2 sine 220 sine 330 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0) << "sox is needed to make the test's audio";

  davud_model::session::Session session = davud_model::session::Session::create("Song", 48000);
  davud_model::source::Source source;
  source.id = davud_model::SourceId{session.alloc()};
  source.name = "take";
  source.path = "Audio Files/take.wav";
  source.channels = 2;
  source.frames = 96000;
  source.sample_rate = 48000;
  session.sources.push_back(source);
  std::vector<std::uint64_t> clips;
  for (const char* name : {"Gtr", "Bass", "Keys"}) {
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                                      std::string(name));
    auto& owner = session.tracks.mut(*session.track_index(id));
    for (int c = 0; c < 3; ++c) {
      const davud_model::ClipId clip = session.new_clip_id();
      clips.push_back(clip.value);
      owner.clipsets[owner.active_clipset].clips.push_back(
          davud_model::clip::Clip::audio(clip, std::string(name) + " take", source.id, 1'000 * c, 30'000 * c, 20'000));
    }
  }
  const auto text = session.to_json();
  ASSERT_TRUE(text.has_value());
  std::ofstream(project / "Song.kelx", std::ios::binary) << *text;

  std::mt19937 random(2026);
  const auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  const std::vector<std::string> names = {"Gtr", "Bass", "Keys", "Gtr 1", "Audio 1"};
  const auto track = [&] { return json(names[static_cast<std::size_t>(pick(0, 4))]); };
  const auto clip = [&] { return json(clips[static_cast<std::size_t>(pick(0, 8))]); };
  using Maker = std::function<json()>;
  const std::vector<std::pair<std::string, Maker>> makers = {
      {"track.new", [&] { return json{{"kind", pick(0, 1) ? "audio" : "folder"}, {"count", pick(1, 2)}}; }},
      {"track.duplicate", [&] { return json{{"tracks", {track()}}}; }},
      {"track.rename", [&] { return json{{"track", track()}, {"name", "Gtr " + std::to_string(pick(1, 3))}}; }},
      {"track.color", [&] { return json{{"tracks", {track()}}, {"color", pick(0, 15)}}; }},
      {"track.height", [&] { return json{{"tracks", {track()}}, {"height", pick(20, 300)}}; }},
      {"track.hide", [&] { return json{{"tracks", {track()}}}; }},
      {"track.split_into_mono", [&] { return json{{"tracks", {track()}}}; }},
      {"track.move_to_new_folder", [&] { return json{{"tracks", {track(), track()}}}; }},
      {"track.group", [&] { return json{{"tracks", {track(), track()}}}; }},
      {"track.delete", [&] { return json{{"track", track()}}; }},
      {"track.clipset_new", [&] { return json{{"tracks", {track()}}}; }},
      {"track.trim_automation_write",
       [&] { return json{{"tracks", {track()}}, {"start", pick(0, 9'000)}, {"end", pick(9'000, 90'000)}, {"db", pick(-12, 6)}}; }},
      {"clip.rename", [&] { return json{{"clips", {clip()}}, {"name", "Take " + std::to_string(pick(1, 9))}}; }},
      {"clip.level", [&] { return json{{"clips", {clip()}}, {"db", pick(-24, 12)}}; }},
      {"clip.loop", [&] { return json{{"clips", {clip()}}, {"count", pick(1, 3)}}; }},
      {"clip.edit_lock", [&] { return json{{"clips", {clip()}}}; }},
      {"clip.rating", [&] { return json{{"clips", {clip()}}, {"rating", pick(0, 5)}}; }},
      {"clip.level_render", [&] { return json{{"clips", {clip()}}}; }},
      {"clip.stretch_properties", [&] { return json{{"clips", {clip()}}, {"ratio", 0.5 + 0.25 * static_cast<double>(pick(0, 4))}}; }},
      {"clip.edit_audio",
       [&] {
         const std::int64_t start = pick(0, 60'000);
         return json{{"clip", clip()}, {"op", pick(0, 1) ? "gain" : "silence"}, {"start", start}, {"end", start + pick(1, 8'000)}, {"db", -6}};
       }},
      {"clip.retime_point", [&] { return json{{"clip", clip()}, {"at", pick(0, 80'000)}}; }},
  };
  // Three rounds of random steps, each undone and redone in full: a round
  // stays inside the program's 64 undo levels, so every step of it can be
  // taken back. Between rounds the project is saved and reverted, which
  // empties the history, so that no round undoes into the one before.
  constexpr int kRounds = 3;
  constexpr int kSteps = 60;
  const json full_look = {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}};
  const auto look_request = [&](std::string id) {
    return json{{"id", std::move(id)}, {"method", "engine.execute"}, {"params", full_look}};
  };
  struct Round {
    std::size_t opened, made, undone, redone;
    std::vector<std::size_t> steps;
  };
  std::vector<json> requests;
  std::vector<Round> rounds;
  const auto save_and_revert = [&] {
    requests.push_back({{"id", "save"}, {"method", "engine.execute"}, {"params", {{"command", "session.save"}}}});
    requests.push_back({{"id", "revert"}, {"method", "engine.execute"}, {"params", {{"command", "session.revert"}}}});
  };
  for (int r = 0; r < kRounds; ++r) {
    if (r > 0) save_and_revert();
    Round round{};
    round.opened = requests.size();
    requests.push_back(look_request("opened"));
    for (int step = 0; step < kSteps; ++step) {
      const auto& [command, make] = makers[static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(makers.size()) - 1))];
      round.steps.push_back(requests.size());
      requests.push_back({{"id", step}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", make()}}}});
    }
    round.made = requests.size();
    requests.push_back(look_request("made"));
    for (int step = 0; step < kSteps; ++step) {
      requests.push_back({{"id", "undo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.undo"}}}});
    }
    round.undone = requests.size();
    requests.push_back(look_request("undone"));
    for (int step = 0; step < kSteps; ++step) {
      requests.push_back({{"id", "redo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.redo"}}}});
    }
    round.redone = requests.size();
    requests.push_back(look_request("redone"));
    rounds.push_back(std::move(round));
  }
  // Past the undo levels: of 70 new tracks, undoing takes back the newest 64.
  save_and_revert();
  const std::size_t before_many = requests.size();
  requests.push_back(look_request("before many"));
  constexpr int kMany = 70;
  for (int step = 0; step < kMany; ++step) {
    requests.push_back({{"id", "many"}, {"method", "engine.execute"}, {"params", {{"command", "track.new"}, {"params", {{"name", "Many"}}}}}});
  }
  const json history_request = {{"id", "history"}, {"method", "engine.execute"}, {"params", {{"command", "engine.history"}}}};
  const std::size_t full_history = requests.size();
  requests.push_back(history_request);
  for (int step = 0; step < kMany; ++step) {
    requests.push_back({{"id", "undo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.undo"}}}});
  }
  const std::size_t exhausted = requests.size();
  requests.push_back(look_request("exhausted"));
  requests.push_back(history_request);

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run = run_windowed({"--no-audio", (project / "Song.kelx").string()}, env, requests);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  int succeeded = 0;
  for (const Round& round : rounds) {
    for (const std::size_t step : round.steps) {
      const json& reply = run.replies[step];
      if (reply["ok"].get<bool>()) {
        ++succeeded;
        continue;
      }
      // A refusal names what is wrong; nothing of these families is missing or breaks.
      const std::string error = reply["error"].get<std::string>();
      EXPECT_EQ(error.find("not available yet"), std::string::npos) << requests[step].dump() << " -> " << error;
      EXPECT_EQ(error.find("internal error"), std::string::npos) << requests[step].dump() << " -> " << error;
    }
  }
  EXPECT_GT(succeeded, kRounds * kSteps / 3);
  const auto state = [&](std::size_t index) {
    json result = run.replies[index]["result"];
    for (const char* key : {"undo", "redo", "dirty", "selection", "zoom", "transport"}) result.erase(key);
    return result;
  };
  for (const Round& round : rounds) {
    EXPECT_EQ(state(round.undone), state(round.opened));
    EXPECT_EQ(state(round.redone), state(round.made));
  }
  EXPECT_NE(state(rounds.back().made), state(rounds.front().opened));
  const json& kept = run.replies[full_history]["result"]["undo"];
  ASSERT_TRUE(kept.is_array()) << run.replies[full_history].dump();
  EXPECT_EQ(kept.size(), 64U);
  const json& emptied = run.replies[exhausted + 1]["result"]["undo"];
  EXPECT_TRUE(emptied.is_array() && emptied.empty()) << run.replies[exhausted + 1].dump();
  EXPECT_EQ(run.replies[exhausted]["result"]["tracks"].size(),
            run.replies[before_many]["result"]["tracks"].size() + kMany - 64)
      << "the six oldest new tracks stay: their steps fell out of the history";
}

// Mixer commands from outside: strip controls, buses, sends, inserts and
// their parameters, plug-in states and the hosted lists run through the
// control server; undoing every undoable step gives back the project as it
// opened, and record arm leaves neither an undo step nor a changed document.
TEST_F(ProgramTest, MixerCommandsRunAndUndoThroughTheControlServer) {
  const std::vector<std::pair<std::string, json>> script = {
      {"track.new", {{"rows", {{{"count", 2}, {"name", "Gtr"}, {"format", "stereo"}}}}}},
      {"mix.new_bus", {{"name", "Verb"}}},
      {"mix.volume", {{"tracks", {"Gtr"}}, {"db", -6}}},
      {"mix.pan", {{"track", "Gtr 1"}, {"pan", 0.5}}},
      {"mix.mute", {{"tracks", {"Gtr", "Gtr 1"}}}},
      {"mix.trim", {{"track", "Gtr"}, {"db", 3}}},
      {"mix.channel", {{"track", "Gtr"}, {"param", "low"}, {"value", 4}}},
      {"mix.send", {{"track", "Gtr"}, {"bus", "verb"}, {"level_db", -10}}},
      {"mix.send_level", {{"track", "Gtr"}, {"slot", "a"}, {"db", -12}}},
      {"mix.send_move", {{"track", "Gtr"}, {"from", "a"}, {"to", "c"}, {"to_track", "Gtr 1"}}},
      {"mix.insert", {{"track", "Gtr"}, {"plugin", "compressor"}, {"params", {{"ratio", 8}}}}},
      {"mix.insert_param", {{"track", "Gtr"}, {"slot", 0}, {"param", "threshold"}, {"value", -30}}},
      {"mix.insert_params", {{"track", "Gtr"}, {"slot", "a"}, {"params", {{"knee", 3}}}, {"preset", "Glue"}}},
      {"mix.insert_key", {{"track", "Gtr"}, {"slot", 0}, {"key", "Gtr 1"}}},
      {"mix.insert_move", {{"track", "Gtr"}, {"from", 0}, {"to", 4}, {"copy", true}}},
      {"mix.insert_bypass", {{"track", "Gtr"}, {"slot", 4}}},
      {"mix.plugin_preset", {{"track", "Gtr"}, {"slot", "e"}, {"params", {{"ratio", 2}}}, {"preset", "Soft"}}},
      {"mix.insert_remove", {{"track", "Gtr"}, {"slot", 0}}},
      {"mix.solo", {{"track", "Gtr 1"}, {"exclusive", true}}},
  };
  const json inspect = {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}};
  std::vector<json> requests = {{{"id", "before"}, {"method", "engine.execute"}, {"params", inspect}}};
  int n = 0;
  for (const auto& [command, params] : script) {
    requests.push_back({{"id", n++}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", params}}}});
  }
  requests.push_back({{"id", "arm"}, {"method", "engine.execute"},
                      {"params", {{"command", "mix.record_arm"}, {"params", {{"track", "Gtr"}}}}}});
  requests.push_back({{"id", "state"}, {"method", "engine.execute"},
                      {"params", {{"command", "mix.insert_state"}, {"params", {{"track", "Gtr"}, {"slot", 4}, {"state", "aGk="}}}}}});
  requests.push_back({{"id", "vst3"}, {"method", "engine.execute"},
                      {"params", {{"command", "engine.vst3_plugins"}, {"params", json::object()}}}});
  requests.push_back({{"id", "made"}, {"method", "engine.execute"}, {"params", inspect}});
  for (std::size_t i = 0; i < script.size(); ++i) {
    requests.push_back({{"id", "undo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.undo"}}}});
  }
  requests.push_back({{"id", "after"}, {"method", "engine.execute"}, {"params", inspect}});
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  for (std::size_t i = 0; i + 1 < run.replies.size(); ++i) {
    EXPECT_TRUE(run.replies[i]["ok"].get<bool>()) << requests[i].dump() << " -> " << run.replies[i].dump();
  }
  const std::size_t made = script.size() + 4;
  // Record arm and the stored state made no step: the last one is still the solo.
  EXPECT_EQ(run.replies[made]["result"]["undo"], "Solo") << run.replies[made].dump();
  EXPECT_EQ(run.replies[script.size() + 3]["result"], json::array());
  const json& before = run.replies.front()["result"];
  const json& after = run.replies[requests.size() - 1]["result"];
  for (const char* key : {"tracks", "busses", "groups"}) EXPECT_EQ(after[key], before[key]) << key;
}

// Time and MIDI commands from outside: tempo, meter and key changes, tempo
// shapes, markers, inserted and cut time, note edits, quantizing and the
// other note edits, controllers, step input and recorded takes run through
// the control server on a project with a MIDI clip; undoing every step gives
// back the project as it opened.
TEST_F(ProgramTest, TimeAndMidiCommandsRunAndUndoThroughTheControlServer) {
  const fs::path project = dir_ / "home" / "Song";
  fs::create_directories(project);
  davud_model::session::Session session = davud_model::session::Session::create("Song", 48000);
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), std::string("Gtr"));
  const auto keys = session.add_track(davud_model::track::TrackKind::Instrument,
                                      davud_model::mixer::ChannelFormat::stereo(), std::string("Keys"));
  davud_midi::sequence::Sequence notes;
  for (int n = 0; n < 4; ++n) {
    davud_midi::sequence::Note note;
    note.pitch = static_cast<std::uint8_t>(60 + 2 * n);
    note.velocity = 80;
    note.start = n * 500 + 13;
    note.length = 400;
    notes.notes.push_back(note);
  }
  const davud_model::ClipId clip = session.new_clip_id();
  auto& owner = session.tracks.mut(*session.track_index(keys));
  owner.clipsets[owner.active_clipset].clips.push_back(
      davud_model::clip::Clip::midi(clip, "Riff", 48'000, 96'000, std::move(notes)));
  const auto text = session.to_json();
  ASSERT_TRUE(text.has_value());
  std::ofstream(project / "Song.kelx", std::ios::binary) << *text;

  const json clips = json::array({clip.value});
  const std::vector<std::pair<std::string, json>> script = {
      {"event.tempo", {{"bpm", 100}, {"at", 96'000}}},
      {"event.tempo_edit", {{"set", {{7'680, 140}}}}},
      {"event.meter", {{"numerator", 3}, {"denominator", 4}, {"at", 192'000}}},
      {"event.tempo_linear", {{"start", 0}, {"end", 96'000}, {"end_bpm", 90}, {"resolution", "1/4"}}},
      {"event.add_key_change", {{"key", "G major"}, {"at", 48'000}}},
      {"markers.add", {{"name", "Verse"}, {"at", 48'000}}},
      {"markers.add", {{"name", "Bridge"}, {"at", 144'000}}},
      {"markers.edit", {{"number", 1}, {"name", "Chorus"}, {"at", 96'000}}},
      {"midi.note_add", {{"clip", clip.value}, {"pitch", 72}, {"start_ticks", 1'920}}},
      {"midi.note_edit", {{"clip", clip.value}, {"index", 0}, {"pitch", 59}, {"velocity", 110}}},
      {"midi.notes_move", {{"clip", clip.value}, {"indices", {1, 2}}, {"ticks", 120}, {"semitones", 2}}},
      {"midi.note_delete", {{"clip", clip.value}, {"indices", {3}}}},
      {"event.quantize", {{"clips", clips}, {"grid", "1/8"}}},
      {"event.transpose", {{"clips", clips}, {"semitones", -3}}},
      {"event.change_velocity", {{"clips", clips}, {"add", 10}}},
      {"event.humanize", {{"clips", clips}, {"seed", 7}}},
      {"midi.ctrl_write",
       {{"clip", clip.value}, {"kind", "cc"}, {"number", 1}, {"from_ticks", 0}, {"to_ticks", 960}, {"points", {{0, 10}, {480, 100}}}}},
      {"midi.new_clip", {{"track", "Keys"}, {"start", 240'000}, {"end", 288'000}}},
      {"event.step_input", {{"track", "Keys"}, {"pitch", 60}, {"duration", "1/8"}}},
      {"event.retrospective_record", {{"track", "Keys"}, {"notes", {{{"pitch", 64}, {"start_ticks", 3'840}}}}}},
      {"midi.record_take",
       {{"track", "Keys"}, {"notes", {{{"pitch", 67}, {"start", 300'000}, {"end", 320'000}}}}, {"merge", true}}},
      {"event.insert_time", {{"start", 0}, {"length", 48'000}}},
      {"event.cut_time", {{"start", 0}, {"end", 24'000}}},
      {"markers.delete", {{"number", 1}}},
  };
  const json inspect = {{"command", "session.inspect"}, {"params", {{"detail", "full"}}}};
  std::vector<json> requests = {{{"id", "opened"}, {"method", "engine.execute"}, {"params", inspect}}};
  int n = 0;
  for (const auto& [command, params] : script) {
    requests.push_back({{"id", n++}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", params}}}});
  }
  requests.push_back({{"id", "made"}, {"method", "engine.execute"}, {"params", inspect}});
  for (std::size_t i = 0; i < script.size(); ++i) {
    requests.push_back({{"id", "undo"}, {"method", "engine.execute"}, {"params", {{"command", "edit.undo"}}}});
  }
  requests.push_back({{"id", "undone"}, {"method", "engine.execute"}, {"params", inspect}});
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run = run_windowed({"--no-audio", (project / "Song.kelx").string()}, env, requests);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  for (std::size_t i = 0; i + 1 < run.replies.size(); ++i) {
    EXPECT_TRUE(run.replies[i]["ok"].get<bool>()) << requests[i].dump() << " -> " << run.replies[i].dump();
  }
  const std::size_t made = script.size() + 1;
  const json& opened = run.replies.front()["result"];
  const json& changed = run.replies[made]["result"];
  const json& undone = run.replies[requests.size() - 1]["result"];
  // Every command made its own step, and undoing them all leaves nothing to undo.
  EXPECT_EQ(changed["undo"], "Delete Marker") << changed.dump();
  EXPECT_EQ(undone["undo"], nullptr) << undone.dump();
  for (const char* key : {"tracks", "tempo", "meters", "markers", "length_samples"}) {
    EXPECT_NE(changed[key], opened[key]) << key;
    EXPECT_EQ(undone[key], opened[key]) << key;
  }
}

// Studio setup rows from outside: studio settings, buses and project info
// run through the control server, a refusal comes back naming the row, and
// undoing the two undoable steps takes back the bus and the project info
// while the settings made before them stay.
TEST_F(ProgramTest, SetupRowsRunThroughTheControlServer) {
  const std::vector<std::pair<std::string, json>> script = {
      {"setup.click_countoff", {{"click", true}, {"volume_db", 20}}},
      {"options.midi_thru", json::object()},
      {"setup.io", {{"action", "create_bus"}, {"name", "Verb"}, {"format", "5.1"}}},
      {"session.info", {{"set", {{"title", "Night Drive  "}}}}},
      {"setup.io", {{"action", "delete_bus"}, {"name", "Nope"}}},
      {"edit.undo", json::object()},
      {"edit.undo", json::object()},
      {"setup.io", json::object()},
      {"session.info", json::object()},
      {"setup.click_countoff", json::object()},
      {"options.midi_thru", {{"value", false}}},
  };
  std::vector<json> requests;
  int n = 0;
  for (const auto& [command, params] : script) {
    requests.push_back({{"id", n++}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", params}}}});
  }
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.replies.size(), requests.size() + 1) << run.err;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(run.replies[i]["ok"].get<bool>(), i != 4) << requests[i].dump() << " -> " << run.replies[i].dump();
  }
  EXPECT_EQ(run.replies[0]["result"]["volume_db"], 12.0);
  EXPECT_EQ(run.replies[1]["result"], (json{{"flag", "options.midi_thru"}, {"value", false}}));
  EXPECT_EQ(run.replies[2]["result"]["busses"][0]["format"], "Surround51");
  EXPECT_EQ(run.replies[3]["result"], (json{{"info", {{"title", "Night Drive"}}}}));
  EXPECT_EQ(run.replies[4]["error"], "bad parameters for `setup.io`: no bus `Nope`");
  EXPECT_EQ(run.replies[7]["result"]["busses"], json::array());
  EXPECT_EQ(run.replies[8]["result"], (json{{"info", json::object()}}));
  EXPECT_EQ(run.replies[9]["result"]["click"], true);
  EXPECT_EQ(run.replies[9]["result"]["volume_db"], 12.0);
  EXPECT_EQ(run.replies[10]["result"]["value"], false);
}

TEST_F(ProgramTest, EmptyConfigDirMeansNoLogFileAndDefaults) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = "";
  const ProgramRun run = run_windowed({"--no-audio"}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("INFO  [main] davud_studio: DAVUD FREE 1.2.32 (linux "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("WARN  [main] davud_studio: no log file: no settings directory (profile override is "
                         "empty or platform configuration is unavailable)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".config"));
}

TEST_F(ProgramTest, BrokenSettingsWarnOnceAndAreKeptAside) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  std::ofstream(cfg / "ui.json") << "{\"ui_scale\": ";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun run = run_windowed({"--no-audio"}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("WARN  [main] davud_studio: Settings could not be restored: "), std::string::npos)
      << run.err;
  const std::string log = read_file(cfg / "logs" / "davud-studio.log");
  EXPECT_NE(log.find("DAVUD FREE 1.2.32"), std::string::npos);
  EXPECT_NE(log.find("Settings could not be restored: "), std::string::npos);
  // The exit save wrote a fresh file and kept the broken one beside it.
  EXPECT_TRUE(read_file(cfg / "ui.json").starts_with("{\n  \"recent_sessions\": []"));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(cfg)) {
    if (e.path().filename().string().starts_with("ui.json.unreadable-")) {
      ++kept;
      EXPECT_EQ(read_file(e.path()), "{\"ui_scale\": ");
    }
  }
  EXPECT_EQ(kept, 1);

  // The next run starts from the fresh file without a warning, and the log
  // of the first run is now the older generation.
  const ProgramRun again = run_windowed({"--no-audio"}, env);
  EXPECT_EQ(again.err.find("Settings could not"), std::string::npos) << again.err;
  EXPECT_NE(read_file(cfg / "logs" / "davud-studio.1.log").find("Settings could not be restored"), std::string::npos);
}

TEST_F(ProgramTest, NoPrefsReadsAndWritesNothing) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  std::ofstream(cfg / "ui.json") << "broken";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  env["DAVUD_NO_PREFS"] = " YES ";
  const ProgramRun run = run_windowed({"--no-audio"}, env);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("WARN"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(cfg / "logs"));
  EXPECT_EQ(read_file(cfg / "ui.json"), "broken");
}

TEST_F(ProgramTest, AScreenshotWithoutAPathTravelsInTheReply) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  env["TMPDIR"] = tmp.string();
  const ProgramRun run = run_windowed({"--no-audio"}, env, {{{"id", 1}, {"method", "ui.screenshot"}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.replies.empty()) << run.err;
  const json& result = run.replies[0]["result"];
  ASSERT_TRUE(run.replies[0]["ok"].get<bool>()) << run.replies[0].dump().substr(0, 400);
  EXPECT_EQ(result["request"], 1);
  EXPECT_EQ(result["width"], 1600);
  EXPECT_EQ(result["height"], 1000);
  EXPECT_FALSE(result.contains("path"));
  // Nothing was left in the temporary folder for another user to swap.
  for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
  }

  // An independent reader agrees the inline text is a PNG of the window's size.
  const fs::path text = dir_ / "shot.b64";
  const fs::path png = dir_ / "inline.png";
  std::ofstream(text) << result["png_base64"].get<std::string>();
  const std::string probe = "/usr/bin/base64 -d '" + text.string() + "' > '" + png.string() +
                            "' && /usr/bin/ffprobe -v error -select_streams v:0 -show_entries"
                            " stream=codec_name,width,height -of csv=p=0 '" + png.string() + "' > '" +
                            (dir_ / "probe.txt").string() + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  EXPECT_EQ(read_file(dir_ / "probe.txt"), "png,1600,1000\n");
}

// The same start twice draws the same window: ImageMagick finds no pixel
// that differs between the two runs' screenshots.
TEST_F(ProgramTest, TwoRunsDrawTheSameScreenshotPixelForPixel) {
  ASSERT_EQ(std::system("command -v compare >/dev/null"), 0) << "ImageMagick's compare is needed";
  std::vector<fs::path> shots;
  for (int run_number = 1; run_number <= 2; ++run_number) {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / ("cfg" + std::to_string(run_number))).string();
    std::vector<json> requests;
    // The last of three is taken once the first frames have settled.
    for (int i = 1; i <= 3; ++i) {
      const fs::path shot = dir_ / "home" / ("run" + std::to_string(run_number) + "-" + std::to_string(i) + ".png");
      requests.push_back({{"id", i}, {"method", "ui.screenshot"}, {"params", {{"path", shot.string()}}}});
      if (i == 3) shots.push_back(shot);
    }
    const ProgramRun run = run_windowed({"--no-audio"}, env, requests);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.replies.size(), 4u) << run.err;
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(run.replies[i]["ok"].get<bool>()) << run.replies[i].dump();
  }
  const std::string command = "/usr/bin/compare -metric AE '" + shots[0].string() + "' '" + shots[1].string() +
                              "' null: 2> '" + (dir_ / "ae.txt").string() + "'";
  (void)std::system(command.c_str());
  if (read_file(dir_ / "ae.txt") != "0") {
    // Where the two differ, for the failure's message: the box around every differing pixel.
    const std::string where = "/usr/bin/compare '" + shots[0].string() + "' '" + shots[1].string() +
                              "' -compose src -highlight-color white -lowlight-color black '" +
                              (dir_ / "diff.png").string() + "' 2>/dev/null; /usr/bin/convert '" +
                              (dir_ / "diff.png").string() + "' -format '%@' info: > '" +
                              (dir_ / "where.txt").string() + "'";
    (void)std::system(where.c_str());
    ADD_FAILURE() << read_file(dir_ / "ae.txt") << " pixels differ, within " << read_file(dir_ / "where.txt");
  }
}

// Another program clicks the header's Close button as a user would: the reply
// comes once the click has reached the window, and the program ends.
TEST_F(ProgramTest, AClickOnTheHeadersCloseButtonEndsTheProgram) {
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  std::vector<std::string> argv = {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                   "--control", "0", "--no-audio"};
  Spawned program(dir_, argv, env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  // The button sits 60 points from the right edge of the 1600-point window, on the first line.
  const auto replies = converse(*port, {{{"id", "pointer"}, {"method", "ui.move"}, {"params", {{"x", 800}, {"y", 500}}}},
                                        {{"id", "close"}, {"method", "ui.click"}, {"params", {{"x", 1550}, {"y", 14}}}}});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], json({{"id", "pointer"}, {"ok", true}, {"result", json::object()}}));
  EXPECT_EQ(replies[1], json({{"id", "close"}, {"ok", true}, {"result", json::object()}}));
  // The control server goes away with the program; a missed click would leave it answering.
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = converse(*port, {{{"id", "alive"}, {"method", "session.inspect"}}}).empty();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) converse(*port, {{{"id", "quit"}, {"method", "app.quit"}}});
  EXPECT_TRUE(ended) << "the click did not close the window";
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
}

// The value of `key=` in a text of such lines, or empty.
std::string value_of(const std::string& text, const std::string& key) {
  const auto at = text.find(key + "=");
  if (at == std::string::npos) return {};
  const auto end = text.find('\n', at);
  return text.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

// The program's own top-level X windows as `xwininfo -root -tree` lists
// them: one line each, with the window id, size and place.
struct XWindow {
  std::string id;
  int width = 0, height = 0, x = 0, y = 0;
};

std::vector<XWindow> own_x_windows(const std::string& tree) {
  static const std::regex line(R"((0x[0-9a-f]+) .*"org\.davud\.DavudFree".*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)");
  std::vector<XWindow> found;
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
    found.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])});
  }
  return found;
}

// A panel dragged by its tab out of the main window is an OS window of its
// own, as the X server (asked by xwininfo) sees it.
TEST_F(ProgramTest, AWindowDraggedOutOfTheMainWindowIsAnXWindowOfItsOwn) {
  ASSERT_EQ(std::system("command -v xwininfo >/dev/null"), 0) << "xwininfo is needed";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  // The shell tells which display and key the X server wrapper made before it becomes the program.
  std::vector<std::string> argv = {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", "/bin/sh", "-c",
                                   "echo \"X_DISPLAY=$DISPLAY\"; echo \"X_AUTH=$XAUTHORITY\"; exec \"$0\" \"$@\"",
                                   DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"};
  Spawned program(dir_, argv, env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const std::string out = read_file(dir_ / "out.txt");
  const std::string x_prefix =
      "XAUTHORITY='" + value_of(out, "X_AUTH") + "' /usr/bin/xwininfo -display '" + value_of(out, "X_DISPLAY") + "' ";
  const auto ask_x = [&](const std::string& what) {
    const fs::path answer = dir_ / "xwininfo.txt";
    (void)std::system((x_prefix + what + " > '" + answer.string() + "' 2>&1").c_str());
    return read_file(answer);
  };

  // The Markers panel floats in the main window, its tab at (40, 51).
  const auto shown = converse(*port, {{{"id", "show"}, {"method", "ui.set"}, {"params", {{"show_marker_list", true}}}},
                                      {{"id", "frame"}, {"method", "ui.screenshot"}}});
  ASSERT_EQ(shown.size(), 2u);
  std::vector<std::string> before;
  for (const auto& window : own_x_windows(ask_x("-root -tree"))) before.push_back(window.id);
  ASSERT_GE(before.size(), 1u) << ask_x("-root -tree");

  const auto replies = converse(
      *port, {{{"id", "drag"},
               {"method", "ui.drag"},
               {"params", {{"x", 40}, {"y", 51}, {"to_x", 1720}, {"to_y", 51}, {"steps", 16}}}}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], json({{"id", "drag"}, {"ok", true}, {"result", json::object()}}));
  std::optional<XWindow> panel;
  for (int i = 0; i < 50 && !panel; ++i) {
    converse(*port, {{{"id", "frame"}, {"method", "session.inspect"}}});
    // A new window is made at the screen's corner and moved to its place after.
    for (const auto& window : own_x_windows(ask_x("-root -tree"))) {
      if (std::find(before.begin(), before.end(), window.id) != before.end() || window.x == 0) continue;
      if (ask_x("-id " + window.id).find("IsViewable") != std::string::npos) panel = window;
    }
    if (!panel) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(panel.has_value()) << ask_x("-root -tree");
  // The main window is centred on the screen, at (160, 100), 1600 wide; the
  // panel was let go right of it with its top where it was, and stays on the
  // screen.
  EXPECT_EQ(panel->y, 138) << ask_x("-root -tree");
  EXPECT_GT(panel->x, 1000) << ask_x("-root -tree");
  EXPECT_LE(panel->x + panel->width, 1920) << ask_x("-root -tree");
  converse(*port, {{{"id", "quit"}, {"method", "app.quit"}}});
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ProgramTest, TheWindowSizeIsKeptForTheNextRun) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  std::ofstream(cfg / "ui.json") << R"({"window_size": [1200.0, 700.0]})";
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const fs::path shot = dir_ / "home" / "sized.png";
  const ProgramRun run =
      run_windowed({"--no-audio"}, env, {{{"id", 1}, {"method", "ui.screenshot"}, {"params", {{"path", shot.string()}}}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.replies.empty());
  EXPECT_EQ(run.replies[0]["result"]["width"], 1200) << run.replies[0].dump();
  EXPECT_EQ(run.replies[0]["result"]["height"], 700);
  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["window_size"], json::array({1200.0, 700.0}));
}

// Settings changed over the control server are in ui.json after the program
// ends, read back at the next start; a bad change is refused and changes nothing.
TEST_F(ProgramTest, SettingsSetOverTheControlServerReturnAtTheNextStart) {
  const fs::path cfg = dir_ / "cfg";
  fs::create_directories(cfg);
  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = cfg.string();
  const ProgramRun run = run_windowed(
      {"--no-audio"}, env,
      {{{"id", 1}, {"method", "ui.set"}, {"params", {{"language", "fr"}, {"recent_sessions", {"/x/a.davud"}}}}},
       {{"id", 2}, {"method", "ui.set"}, {"params", {{"theme", "Dark"}}}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.replies.size(), 2u);
  EXPECT_EQ(run.replies[0]["result"]["language"], "fr") << run.replies[0].dump();
  EXPECT_EQ(run.replies[1]["error"], "bad ui state: unknown variant `Dark`, expected one of `system`, `light`, `dark`");
  const json saved = json::parse(read_file(cfg / "ui.json"));
  EXPECT_EQ(saved["language"], "fr");
  EXPECT_EQ(saved["theme"], "dark");

  const ProgramRun again =
      run_windowed({"--no-audio"}, env, {{{"id", 3}, {"method", "ui.set"}, {"params", json::object()}}});
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_GE(again.replies.size(), 1u);
  EXPECT_EQ(again.replies[0]["result"]["language"], "fr") << again.replies[0].dump();
  EXPECT_EQ(again.replies[0]["result"]["recent_sessions"], json::array({"/x/a.davud"}));
}

// One half note, middle C, in a one-track MIDI file of 480 ticks per quarter.
void write_midi(const fs::path& path) {
  const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                 0x00, 0x90, 0x3C, 0x64, 0x87, 0x40, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

json engine_call(const std::string& id, const std::string& command, json params) {
  return {{"id", id}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}

// A project made, edited, mixed down, saved, closed and opened again, all by
// another program over the control socket: the mixdown is a real WAV file as
// ffprobe reads it and the reopened project is the saved one.
TEST_F(ProgramTest, AProjectIsMadeMixedSavedAndReopenedOverTheControlServer) {
  ASSERT_EQ(std::system("command -v ffprobe >/dev/null && command -v sox >/dev/null"), 0) << "ffprobe and sox are needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const std::string tone = "/usr/bin/sox -n -r 44100 -c 2 -b 16 '" + (work / "tone.wav").string() +
                           "' synth 1 sine 440 vol 0.5";
  ASSERT_EQ(std::system(tone.c_str()), 0);
  write_midi(work / "riff.mid");
  const fs::path project = work / "e2e.kelx";
  const fs::path mix = work / "mix.wav";

  auto env = base_env();
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  Spawned program(dir_, {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE, "--control", "0",
                         "--no-audio"},
                  env);
  const auto port = program.port();
  ASSERT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
  const auto result_of = [](const json& reply) { return reply.is_object() ? reply.value("result", json::object()) : json::object(); };

  const std::vector<json> making = {
      engine_call("new", "session.new", {{"name", "E2E"}, {"path", project.string()}}),
      engine_call("pad", "track.new", {{"name", "Pad"}, {"format", "stereo"}}),
      engine_call("keys", "track.new", {{"name", "Keys"}, {"kind", "midi"}}),
      engine_call("part", "midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96'000}}),
      engine_call("audio", "file.import_audio", {{"path", (work / "tone.wav").string()}}),
      engine_call("midi", "file.import_midi", {{"path", (work / "riff.mid").string()}}),
  };
  const std::vector<json> made = converse(*port, making);
  ASSERT_EQ(made.size(), making.size()) << read_file(dir_ / "err.txt");
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_TRUE(made[i]["ok"].get<bool>()) << making[i].dump() << " -> " << made[i].dump();
  }
  EXPECT_TRUE(fs::exists(project)) << "a new project with a path is saved at once";
  const json part = result_of(made[3]).value("clip", json());
  const json imports = result_of(made[4]).value("imported", json::array());
  const json audio = imports.empty() ? json::object() : imports[0];
  EXPECT_EQ(audio.value("frames", 0), 48'000) << made[4].dump();  // 44.1 kHz brought to the project's rate
  EXPECT_EQ(result_of(made[5]).value("tracks", json::array()).size(), 1U) << made[5].dump();

  const std::vector<json> finishing = {
      engine_call("note", "midi.note_add", {{"clip", part}, {"pitch", 60}, {"start_ticks", 0}, {"length_ticks", 1920}}),
      engine_call("move", "edit.move_clips", {{"clips", {part}}, {"by", 4800}}),
      engine_call("volume", "mix.volume", {{"tracks", {"Keys"}}, {"db", -6}}),
      engine_call("pan", "mix.pan", {{"track", "Keys"}, {"pan", -0.5}}),
      engine_call("trim", "edit.trim_clip", {{"clip", audio.value("clip", json())}, {"end", 24'000}}),
      engine_call("quieter", "mix.volume", {{"tracks", {audio.value("track", json())}}, {"db", -12}}),
      engine_call("bounce", "file.bounce_mix", {{"path", mix.string()}, {"format", "wav"}, {"bit_depth", 24}}),
      engine_call("save", "session.save", json::object()),
      engine_call("saved", "session.inspect", {{"detail", "full"}}),
      engine_call("close", "session.close", json::object()),
      engine_call("closed", "session.inspect", json::object()),
      engine_call("open", "session.open", {{"path", project.string()}}),
      engine_call("reopened", "session.inspect", {{"detail", "full"}}),
      {{"id", "quit"}, {"method", "app.quit"}},
  };
  const std::vector<json> replies = converse(*port, finishing);
  const ProgramRun run = program.finish();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(replies.size(), finishing.size()) << run.err;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_TRUE(replies[i]["ok"].get<bool>()) << finishing[i].dump() << " -> " << replies[i].dump();
  }

  // The mixdown as ffprobe reads it: the project's rate, stereo, 24-bit, up to the moved clip's end.
  const std::string probed_text = [&] {
    std::string out;
    FILE* pipe = popen(("ffprobe -v error -of json -show_streams '" + mix.string() + "'").c_str(), "r");
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) pclose(pipe);
    return out;
  }();
  const json probed = json::parse(probed_text, nullptr, false);
  ASSERT_TRUE(probed.is_object() && probed.contains("streams")) << probed_text;
  const json& stream = probed["streams"][0];
  EXPECT_EQ(stream["sample_rate"], "48000");
  EXPECT_EQ(stream["channels"], 2);
  EXPECT_EQ(stream["bits_per_sample"], 24);
  EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), (96'000.0 + 4'800.0) / 48'000.0, 0.01) << stream.dump();
  const json bounced = result_of(replies[6]);
  EXPECT_EQ(bounced["path"], mix.string());
  EXPECT_GT(bounced.value("peak_db", -200.0), -60.0) << bounced.dump();  // the instrument played the note

  EXPECT_EQ(result_of(replies[9]), json::object());
  // A closed project leaves an empty one: no track but, from its first frame
  // on, the master bus.
  for (const json& track : result_of(replies[10])["tracks"]) EXPECT_EQ(track["kind"], "master") << replies[10].dump();
  // Pad, Keys, the imported audio and MIDI, and the master bus.
  EXPECT_EQ(result_of(replies[11]), (json{{"missing", json::array()}, {"name", "e2e"}, {"tracks", 5}}));
  // The project is what was saved; only the history and the transport, which no file keeps, differ.
  json saved = result_of(replies[8]);
  json reopened = result_of(replies[12]);
  EXPECT_FALSE(saved.value("dirty", true));
  for (const char* runtime : {"undo", "redo", "transport"}) {
    saved.erase(runtime);
    reopened.erase(runtime);
  }
  EXPECT_EQ(reopened, saved);
  ASSERT_EQ(saved["tracks"].size(), 5U) << saved.dump();
  EXPECT_EQ(saved["tracks"][4]["kind"], "master") << saved.dump();
  EXPECT_EQ(saved["tracks"][1]["clips"][0]["start"], 4800) << saved.dump();
  ASSERT_EQ(saved["sources"].size(), 1U) << saved.dump();
  EXPECT_TRUE(fs::exists(work / "Audio Files")) << "the imported audio is written with the project";
}

}  // namespace program_test
