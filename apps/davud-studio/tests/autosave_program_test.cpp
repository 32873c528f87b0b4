// The real program, killed and started again: what it offers to recover, what
// recovering or declining leaves on disk, a mixdown and a project that come
// back the same after a restart, and project files that survive kills in the
// middle of saving. One virtual X server serves every run of a test; the
// program itself is the process that is killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/autosave/recovery.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/session_open.h"
#include "davud/model/session.h"

#include "program_fixture.h"

namespace autosave_program_test {

using namespace program_test;

// A child process started with posix_spawn; its output goes to files in `dir`.
class Child {
 public:
  Child(const fs::path& dir, std::vector<std::string> argv, const std::map<std::string, std::string>& env)
      : out_(dir / "out.txt"), err_(dir / "err.txt") {
    fs::create_directories(dir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env_texts;
    for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { end(SIGKILL); }

  // Sends the signal (none: 0) and waits for the process, at most a minute;
  // its exit status, or -1 when it did not exit by itself. One still running
  // after that fails the test and is killed, instead of holding it.
  int end(int signal) {
    if (pid_ <= 0) return -1;
    if (signal != 0) ::kill(pid_, signal);
    auto status = davud_testing::wait_child(pid_, std::chrono::minutes(1));
    if (!status) {
      ADD_FAILURE() << "the program did not end within a minute; its threads:\n"
                    << davud_testing::thread_stacks(pid_);
      ::kill(pid_, SIGKILL);
      status = davud_testing::wait_child(pid_, std::chrono::minutes(1));
    }
    pid_ = -1;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  // Waits up to 20 s for a line "<key><value>" in the output.
  std::optional<std::string> announced(const std::string& key) const {
    for (int i = 0; i < 400 && pid_ > 0; ++i) {
      const std::string out = read_file(out_);
      if (auto at = out.find(key); at != std::string::npos) {
        if (auto end = out.find('\n', at); end != std::string::npos) return out.substr(at + key.size(), end - at - key.size());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::nullopt;
  }

  std::string err() const { return read_file(err_); }
  pid_t pid() const { return pid_; }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

json call(const std::string& command, json params = json::object()) {
  return {{"id", command}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}

json with(json params, const json& more) {
  params.update(more);
  return params;
}

json result_of(const json& reply) { return reply.is_object() ? reply.value("result", json::object()) : json::object(); }

// A session view without what no file or autosave keeps: the history and the transport.
json document_of(json view) {
  for (const char* runtime : {"undo", "redo", "transport"}) view.erase(runtime);
  return view;
}

std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) pclose(pipe);
  return out;
}

class AutosaveProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed";
    display_ = std::make_unique<Child>(dir_ / "xvfb", std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                                                               "1280x800x24", "-nolisten", "tcp"},
                                       std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    const auto number = display_->announced("");
    ASSERT_TRUE(number.has_value()) << display_->err();
    display_name_ = ":" + *number;
  }
  void TearDown() override {
    if (display_) display_->end(SIGTERM);  // lets the server take its socket and lock file away
  }

  fs::path config() const { return dir_ / "home" / ".config" / "davud"; }
  fs::path autosave_root() const { return config() / "Autosave"; }

  std::vector<fs::path> autosave_folders() const {
    std::vector<fs::path> out;
    std::error_code error;
    for (fs::directory_iterator it(autosave_root(), error), end; !error && it != end; it.increment(error)) out.push_back(it->path());
    return out;
  }

  // Starts the program with a control port; the port, or none with a test failure.
  std::unique_ptr<Child> start(std::vector<std::string> files = {}) {
    auto env = base_env();
    env["DISPLAY"] = display_name_;
    env["DAVUD_CONFIG_DIR"] = config().string();
    std::vector<std::string> argv = {DAVUD_STUDIO_EXE, "--control", "0", "--no-audio"};
    argv.insert(argv.end(), files.begin(), files.end());
    auto program = std::make_unique<Child>(dir_ / ("run" + std::to_string(++runs_)), argv, env);
    const auto port = program->announced("DAVUD_CONTROL_PORT=");
    EXPECT_TRUE(port.has_value()) << program->err();
    port_ = port ? std::stoi(*port) : 0;
    return program;
  }

  // Sends the requests; every reply must say ok.
  std::vector<json> ask(const std::vector<json>& requests) {
    const auto replies = converse(port_, requests);
    EXPECT_EQ(replies.size(), requests.size());
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_TRUE(replies[i].value("ok", false)) << requests[i].dump() << " -> " << replies[i].dump();
    }
    return replies;
  }

  // Waits up to 30 s for an autosave on disk that the program's own reader
  // opens and that `holds`: the writer runs at most once a second, and later
  // on a loaded machine.
  bool autosaved(const std::function<bool(const davud_engine::Session&)>& holds) const {
    for (int i = 0; i < 300; ++i) {
      for (const auto& folder : autosave_folders()) {
        const fs::path file = folder / "session.kelx";
        std::error_code error;
        if (!fs::is_regular_file(file, error)) continue;
        davud_engine::Engine engine;
        if (davud_engine::io::session::open_session(engine, file) && holds(engine.session())) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  json inspect() { return document_of(result_of(ask({{{"id", "view"}, {"method", "session.inspect"}, {"params", {{"detail", "full"}}}}})[0])); }

  // Quits through the control server and waits for the exit.
  void quit(Child& program) {
    converse(port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    EXPECT_EQ(program.end(0), 0) << program.err();
  }

  std::unique_ptr<Child> display_;
  std::string display_name_;
  int port_ = 0;
  int runs_ = 0;
};

TEST_F(AutosaveProgram, AKilledRunIsOfferedAtTheNextStartAndRecoveringOrDecliningLeavesNothingBehind) {
  json before_kill;
  json last_autosaved;
  {
    auto program = start();
    ask({call("session.new", {{"name", "Killed Song"}}), call("track.new", {{"name", "Drums"}, {"format", "stereo"}}),
         call("track.new", {{"name", "Keys"}, {"kind", "midi"}}),
         call("midi.new_clip", {{"track", "Keys"}, {"start", 4'800}, {"length", 48'000}}),
         call("mix.volume", {{"tracks", {"Drums"}}, {"db", -4.5}}), call("mix.pan", {{"track", "Keys"}, {"pan", 0.25}})});
    last_autosaved = inspect();
    // The pan is the last change made: an autosave holding it holds the rest.
    ASSERT_TRUE(autosaved([](const davud_engine::Session& session) {
      return std::any_of(session.tracks.begin(), session.tracks.end(), [](const auto& track) {
        return track.name == "Keys" && track.mixer.pan != davud_model::mixer::Mixer::default_pan(track.format);
      });
    })) << "the autosave holds every change";
    EXPECT_TRUE(davud_engine::autosave::leftovers(autosave_root()).empty()) << "a running program's autosave is never offered";
    ASSERT_EQ(autosave_folders().size(), 1U);
    ask({call("track.new", {{"name", "Late"}})});
    before_kill = inspect();
    EXPECT_EQ(program->end(SIGKILL), -1);
  }
  {
    auto program = start();
    const auto offered = result_of(ask({call("app.leftovers")})[0]);
    ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
    EXPECT_EQ(offered["leftovers"][0]["name"], "Killed Song");
    const auto recovered = result_of(ask({call("app.recover", {{"index", 0}})})[0]);
    EXPECT_EQ(recovered["status"], "Recovered \u201CKilled Song\u201D. Save it to keep the changes.");
    const json restored = inspect();
    // Either the state at the kill or the one autosaved at most a second before it.
    EXPECT_TRUE(restored == before_kill || restored == last_autosaved) << restored.dump();
    EXPECT_EQ(restored["tracks"].size(), last_autosaved["tracks"].size() + (restored == before_kill ? 1 : 0));
    EXPECT_TRUE(restored.value("dirty", false));
    EXPECT_EQ(autosave_folders().size(), 1U) << "the recovered work has its own folder; the old one is gone";
    quit(*program);
  }
  EXPECT_TRUE(autosave_folders().empty()) << "a clean exit leaves no folder or lock";

  // Killed again, and this time the offer is declined.
  {
    auto program = start();
    ask({call("session.new", {{"name", "Declined"}}), call("track.new", {{"name", "Bass"}})});
    ASSERT_TRUE(autosaved([](const davud_engine::Session& session) {
      return std::any_of(session.tracks.begin(), session.tracks.end(),
                         [](const auto& track) { return track.name == "Bass"; });
    })) << "the autosave holds the new track";
    program->end(SIGKILL);
  }
  {
    auto program = start();
    const auto offered = result_of(ask({call("app.leftovers")})[0]);
    ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
    EXPECT_EQ(offered["leftovers"][0]["name"], "Declined");
    ask({call("app.discard_leftover", {{"index", 0}})});
    EXPECT_TRUE(autosave_folders().empty());
    EXPECT_TRUE(result_of(ask({call("app.leftovers")})[0])["leftovers"].empty());
    // Unsaved work quit away on purpose is not kept either, once autosaved too.
    ask({call("track.new", {{"name", "Scratch"}})});
    ASSERT_TRUE(autosaved([](const davud_engine::Session& session) {
      return std::any_of(session.tracks.begin(), session.tracks.end(),
                         [](const auto& track) { return track.name == "Scratch"; });
    })) << "the autosave holds the unsaved track";
    quit(*program);
  }
  EXPECT_TRUE(autosave_folders().empty());
}

TEST_F(AutosaveProgram, AMixdownAndItsProjectComeBackTheSameAfterARestart) {
  ASSERT_EQ(std::system("command -v ffprobe >/dev/null && command -v sox >/dev/null"), 0) << "ffprobe and sox are needed";
  const fs::path work = dir_ / "home" / "Songs";
  fs::create_directories(work);
  const fs::path tone = work / "tone.wav";
  // Two seconds of a 440 Hz sine at half scale, at the project's rate.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + tone.string() + "' synth 2 sine 440 vol 0.5").c_str()), 0);
  const fs::path project = work / "Restart.kelx";
  const fs::path first_mix = work / "first.wav";
  const fs::path second_mix = work / "second.wav";
  const json bounce = {{"format", "wav"}, {"bit_depth", 24}};

  json saved;
  {
    auto program = start();
    const auto made = ask({call("session.new", {{"name", "Restart"}, {"path", project.string()}}),
                           call("file.import_audio", {{"path", tone.string()}})});
    ASSERT_EQ(made.size(), 2U);
    const json imported = result_of(made[1]).value("imported", json::array());
    ASSERT_EQ(imported.size(), 1U) << made[1].dump();
    ask({call("mix.volume", {{"tracks", {imported[0]["track"]}}, {"db", -6}}),
         call("file.bounce_mix", with(bounce, {{"path", first_mix.string()}})), call("session.save")});
    saved = inspect();
    EXPECT_FALSE(saved.value("dirty", true));
    quit(*program);
  }
  EXPECT_TRUE(autosave_folders().empty());

  // The mixdown as two other programs read it: 2 s of stereo at 48 kHz, 6 dB under the source.
  const json probed = json::parse(run_tool("ffprobe -v error -of json -show_streams '" + first_mix.string() + "'"), nullptr, false);
  ASSERT_TRUE(probed.is_object() && probed.contains("streams")) << probed.dump();
  const json& stream = probed["streams"][0];
  EXPECT_EQ(stream["sample_rate"], "48000");
  EXPECT_EQ(stream["channels"], 2);
  EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()), 2.0, 0.001) << stream.dump();
  const auto rms_db = [](const fs::path& file) {
    const std::string stats = run_tool("/usr/bin/sox '" + file.string() + "' -n stats 2>&1");
    const auto at = stats.find("RMS lev dB");
    return at == std::string::npos ? NAN : std::stod(stats.substr(at + 10));
  };
  const double source_db = rms_db(tone);
  EXPECT_NEAR(source_db, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.05);
  EXPECT_NEAR(rms_db(first_mix), source_db - 6.0, 0.1);

  {
    auto program = start({project.string()});
    EXPECT_EQ(inspect(), saved);
    ask({call("file.bounce_mix", with(bounce, {{"path", second_mix.string()}}))});
    quit(*program);
  }
  EXPECT_EQ(read_file(second_mix), read_file(first_mix)) << "the same project mixes down to the same bytes";
  EXPECT_TRUE(autosave_folders().empty());
}

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Every project file the program leaves, however hard it is stopped while saving, opens.
TEST_F(AutosaveProgram, KillsDuringSavesLeaveTheProjectAndEveryBackupReadable) {
  const fs::path work = dir_ / "home" / "Big";
  fs::create_directories(work);
  const fs::path project = work / "Big.kelx";
  {
    auto program = start();
    ask({call("session.new", {{"name", "Big"}, {"path", project.string()}}), call("track.new", {{"count", 100}, {"name", "A"}}),
         call("track.new", {{"count", 100}, {"name", "B"}, {"kind", "midi"}}), call("session.save")});
    EXPECT_EQ(inspect()["tracks"].size(), 201U) << "200 tracks and the master bus";
    quit(*program);
  }
  // What is wrong with a file as the program's own reader sees it; empty when it opens whole.
  const auto opens = [](const fs::path& file, std::optional<std::size_t> tracks) -> std::string {
    davud_engine::Engine engine;
    auto opened = davud_engine::io::session::open_session(engine, file);
    if (!opened) return file.filename().string() + ": " + opened.error().display();
    if (tracks && engine.session().tracks.size() != *tracks) {
      return file.filename().string() + ": " + std::to_string(engine.session().tracks.size()) + " tracks";
    }
    return {};
  };
  constexpr std::size_t kSavedTracks = 201;  // with the master bus
  ASSERT_EQ(opens(project, kSavedTracks), "");

  constexpr int kRounds = 50;
  int finished_saves = 0;
  std::set<std::string> read_backups;
  std::size_t interrupted = 0;  // saves killed since the last one that answered
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto program = start({project.string()});
    const std::string saved_text = read_file(project);
    ask({call("session.info", {{"set", {{"notes", "round " + std::to_string(round)}}}})});
    const int fd = [&] {
      const int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      return connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? s : (close(s), -1);
    }();
    ASSERT_GE(fd, 0);
    const auto backups_before = entries(work / "Backups");
    const std::string line = call("session.save").dump() + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    const bool answered = round % 10 == 9;
    if (answered) {
      // Now and then only after the save has answered: a kill right after a save loses nothing either.
      char reply[256];
      for (ssize_t got = 0; (got = read(fd, reply, sizeof reply)) > 0;) {
        if (std::memchr(reply, '\n', static_cast<std::size_t>(got)) != nullptr) break;
      }
    } else {
      // Otherwise once the save has begun to write, a little later each round.
      for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
           std::chrono::steady_clock::now() < until && entries(work / "Backups") == backups_before &&
           !fs::exists(fs::path(project.string() + ".tmp"));) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * (round % 25)));
    }
    program->end(SIGKILL);
    close(fd);
    // The autosave each killed run leaves is not what this test is about; the
    // next start would only read it again.
    fs::remove_all(autosave_root());

    EXPECT_EQ(opens(project, kSavedTracks), "");
    if (read_file(project) != saved_text) ++finished_saves;
    std::size_t backups = 0, temporaries = 0;
    std::error_code error;
    for (fs::directory_iterator it(work / "Backups", error), end; !error && it != end; it.increment(error)) {
      // A backup being copied is a hidden ".<backup>.<random>.part" (or, from
      // older versions, "<backup>.tmp"): never read as a backup.
      const std::string name = it->path().filename().string();
      if (it->path().extension() == ".tmp" || (name.starts_with(".") && name.ends_with(".part"))) {
        ++temporaries;
        continue;
      }
      ++backups;
      // A backup is never written again once in place: each is read once.
      const std::string key = it->path().filename().string() + " " + std::to_string(it->file_size());
      if (!read_backups.insert(key).second) continue;
      // The first backups are of the project before its tracks were made.
      EXPECT_EQ(opens(it->path(), std::nullopt), "");
    }
    // A kill between placing a new backup and pruning the oldest leaves one
    // more, which the next whole save prunes; a save that answered has pruned.
    interrupted = answered ? 0 : interrupted + 1;
    EXPECT_LE(backups, 10U + interrupted);
    EXPECT_LE(temporaries, 1U) << "an interrupted backup is cleared by the next one";
    if (::testing::Test::HasFailure()) break;
  }
  // The kills landed on both sides of the save's end.
  EXPECT_GT(finished_saves, 0);
  EXPECT_LT(finished_saves, kRounds);
  std::printf("saves finished before the kill: %d of %d\n", finished_saves, kRounds);
}

// The bytes a process has caused to be written to storage so far, less those
// of files removed before they reached it.
std::int64_t bytes_written(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::map<std::string, std::int64_t> fields;
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) fields[key] = value;
  return fields["write_bytes:"] - fields["cancelled_write_bytes:"];
}

// The bytes of the files below `folder`.
std::uintmax_t bytes_below(const fs::path& folder) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) total += it->file_size(error);
  }
  return total;
}

// The samples of a sound file as 32-bit floats, read by sox.
std::string float_samples(const fs::path& file, const fs::path& scratch) {
  const fs::path raw = scratch / (file.stem().string() + ".f32");
  if (std::system(("/usr/bin/sox '" + file.string() + "' -t f32 '" + raw.string() + "'").c_str()) != 0) return {};
  return read_file(raw);
}

// Audio imported and saved reaches the disk once, whether the save comes at
// once or after the autosave has kept it: as the project's own files and the
// one cache they share, with no second copy made for a crash on the way. The
// project then opens from that cache, writing nothing to speak of.
TEST_F(AutosaveProgram, AnImportAndItsSaveWriteTheAudioToDiskOnce) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path work = dir_ / "home" / "Sounds";
  fs::create_directories(work);
  json paths = json::array();
  for (int i = 1; i <= 4; ++i) {
    const fs::path file = work / ("T" + std::to_string(i) + ".wav");
    ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth 20 pinknoise vol -20dB").c_str()), 0);
    paths.push_back(file.string());
  }
  const fs::path caches = dir_ / "home" / ".cache" / "DAVUD FREE";
  for (const bool autosaved_first : {false, true}) {
    SCOPED_TRACE(autosaved_first ? "saved once the autosave holds the audio" : "saved at once");
    fs::remove_all(caches);
    const fs::path folder = dir_ / "home" / (autosaved_first ? "Later" : "AtOnce");
    fs::create_directories(folder);
    const fs::path project = folder / "Pool.kelx";
    std::int64_t written = 0;
    {
      auto program = start();
      const std::int64_t before = bytes_written(program->pid());
      ask({call("file.import_audio", {{"paths", paths}, {"at", 0}})});
      if (autosaved_first) {
        ASSERT_TRUE(autosaved([](const davud_engine::Session& session) { return session.sources.size() == 4; }));
      }
      ask({call("session.save_as", {{"path", project.string()}, {"replace", true}})});
      // The saved document has no autosave: once its folder is gone the writer is done.
      for (int i = 0; i < 300 && !autosave_folders().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_TRUE(autosave_folders().empty());
      written = bytes_written(program->pid()) - before;
      quit(*program);
    }
    const std::uintmax_t kept = bytes_below(folder) + bytes_below(caches);
    const std::uintmax_t audio = bytes_below(folder / "Audio Files");
    EXPECT_GT(audio, 4U * 20 * 48'000 * 2 * 4) << "four float copies of 20 s of stereo";
    std::printf("written %lld bytes, kept %ju (of which the project's audio %ju)\n", static_cast<long long>(written),
                kept, audio);
    // Each float copy written again for an autosave would add half as much again.
    EXPECT_LT(static_cast<double>(written), 1.1 * static_cast<double>(kept));
    EXPECT_TRUE(float_samples(folder / "Audio Files" / "T1.wav", work) == float_samples(work / "T1.wav", work));

    auto program = start({project.string()});
    const std::int64_t before = bytes_written(program->pid());
    for (int i = 0; i < 300 && result_of(ask({{{"id", "s"}, {"method", "session.inspect"}, {"params", json::object()}}})[0])
                                       .value("tracks", json::array())
                                       .size() < 5;
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::int64_t opened = bytes_written(program->pid()) - before;
    quit(*program);
    EXPECT_LT(opened, static_cast<std::int64_t>(audio / 10)) << "the project opens from the cache its save made";
  }
}

// The names a project file gives its audio, as stored.
std::set<std::string> audio_named_by(const fs::path& project) {
  std::set<std::string> out;
  const json text = json::parse(read_file(project), nullptr, false);
  if (!text.is_object()) return out;
  for (const auto& source : text.value("sources", json::array())) out.insert(source.value("path", ""));
  return out;
}

// What a killed save left in its project's folder that no project file
// names: a temporary, or an audio file the project file (if any) does not name.
std::vector<std::string> stray_files(const fs::path& folder, const fs::path& project) {
  std::vector<std::string> out;
  const std::set<std::string> named = fs::exists(project) ? audio_named_by(project) : std::set<std::string>{};
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string relative = fs::relative(it->path(), folder).generic_string();
    if (it->path() == project || relative.starts_with("Backups/")) continue;
    if (!named.contains(relative)) out.push_back(relative);
  }
  return out;
}

// The first save right after four imports whose files are then taken away
// (a card taken out), killed at one moment after another of it: whatever the
// moment, the next start gives back all four tracks, sample for sample,
// from the project file when the save got that far and from the autosave it
// offers otherwise, and the killed save left no file in the project that no
// project file names. The program that checks one round runs the next.
TEST_F(AutosaveProgram, TheFirstSaveOfFreshImportsKilledAtAnyMomentGivesBackEveryTrack) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path scratch = dir_ / "samples";
  fs::create_directories(scratch);
  struct Moment {
    std::string name;
    std::function<bool(const fs::path& project)> reached;
  };
  const auto autosave_audio = [this](bool whole) {
    for (const auto& folder : autosave_folders()) {
      for (const auto& name : entries(folder / "Audio Files")) {
        if (name.starts_with(".") != whole) return true;
      }
    }
    return false;
  };
  const std::vector<Moment> moments = {
      {"while the autosave writes the float copies", [&](const fs::path&) { return autosave_audio(false); }},
      {"once a float copy is whole", [&](const fs::path&) { return autosave_audio(true); }},
      {"once the project's audio folder is there",
       [](const fs::path& project) { return fs::exists(project.parent_path() / "Audio Files"); }},
      {"once the project file is there", [](const fs::path& project) { return fs::exists(project); }},
      {"after the save answered", [](const fs::path&) { return false; }},
  };

  std::map<std::string, std::string> expected;  // each track's samples, by its file's name
  const auto round_files = [&](std::size_t round) {
    const fs::path card = home / ("Card " + std::to_string(round));
    fs::create_directories(card);
    json paths = json::array();
    for (int i = 1; i <= 4; ++i) {
      const fs::path file = card / ("T" + std::to_string(i) + ".wav");
      EXPECT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + file.string() +
                             "' synth 30 pinknoise vol -20dB").c_str()), 0);
      expected["T" + std::to_string(i) + ".wav"] = float_samples(file, scratch);
      paths.push_back(file.string());
    }
    return std::make_pair(card, paths);
  };

  std::unique_ptr<Child> program = start();
  for (std::size_t round = 0; round <= moments.size(); ++round) {
    if (round > 0) {
      const Moment& killed = moments[round - 1];
      SCOPED_TRACE("killed " + killed.name);
      const fs::path project = home / ("Round " + std::to_string(round - 1)) / "Song.kelx";
      EXPECT_TRUE(stray_files(project.parent_path(), project).empty())
          << "left in the project: " << ::testing::PrintToString(stray_files(project.parent_path(), project));
      std::string came_back;
      if (fs::exists(project)) {
        came_back = "the project file";
        ask({call("session.open", {{"path", project.string()}})});
      } else {
        came_back = "the autosave";
        const auto offered = result_of(ask({call("app.leftovers")})[0]);
        EXPECT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
        ask({call("app.recover", {{"index", 0}})});
      }
      const json view = inspect();
      std::size_t tracks = 0;
      for (const auto& track : view["tracks"]) tracks += track.value("kind", "") == "audio";
      EXPECT_EQ(tracks, 4U) << view.dump().substr(0, 2000);
      const fs::path check = home / ("Check " + std::to_string(round - 1)) / "Check.kelx";
      fs::create_directories(check.parent_path());
      ask({call("session.save_as", {{"path", check.string()}})});
      std::size_t exact = 0;
      for (const auto& [name, samples] : expected) {
        const fs::path copy = check.parent_path() / "Audio Files" / name;
        const bool same = float_samples(copy, scratch) == samples;
        EXPECT_TRUE(same) << name << " is not the imported audio, sample for sample";
        exact += same;
      }
      std::printf("killed %-45s | back from %-16s | %zu of 4 tracks, %zu sample-exact\n", killed.name.c_str(),
                  came_back.c_str(), tracks, exact);
      if (round == moments.size()) break;
      ask({call("session.new", {{"name", "Next"}})});
    }
    const Moment& moment = moments[round];
    SCOPED_TRACE("round " + std::to_string(round) + ", to be killed " + moment.name);
    auto [card, paths] = round_files(round);
    const fs::path project = home / ("Round " + std::to_string(round)) / "Song.kelx";
    fs::create_directories(project.parent_path());
    ask({call("file.import_audio", {{"paths", paths}, {"at", 0}})});
    fs::rename(card, home / ("Gone " + std::to_string(round)));  // the card is taken out
    const int fd = connect_control(port_, 120);
    ASSERT_GE(fd, 0);
    const std::string line = call("session.save_as", {{"path", project.string()}}).dump() + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto answered = [fd] {
      char reply[256];
      return read(fd, reply, sizeof reply) > 0;
    };
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until && !moment.reached(project) && !answered();) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(program->end(SIGKILL), -1);
    close(fd);
    program = start();
  }
  quit(*program);
}

// Each kind of render (Reverse, Print Track, Consolidate, Apply Effect) of a
// saved project, then its save killed at one moment after another of it:
// whatever the moment, the next start offers no session naming audio that
// nothing wrote, and the project, opened or recovered and saved as the
// status asks, holds the render or the clip it was made from, every file it
// names whole. The killed save left no file in the project that no project
// file names. The program that checks one round runs the next.
TEST_F(AutosaveProgram, ARenderWhoseSaveIsKilledComesBackOrLeavesItsClip) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path scratch = dir_ / "samples";
  const fs::path tone = home / "Sounds" / "tone.wav";
  fs::create_directories(scratch);
  fs::create_directories(tone.parent_path());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() +
                         "' synth 20 sine 330 vol 0.5").c_str()), 0);
  const std::string imported = float_samples(tone, scratch);
  ASSERT_FALSE(imported.empty());
  static constexpr std::int64_t kFrames = 20 * 48'000;

  struct Render {
    std::string name;
    // The requests that render the clip `clip` of the track `track`.
    std::function<std::vector<json>(std::uint64_t track, std::uint64_t clip)> requests;
  };
  const std::vector<Render> renders = {
      {"Reverse",
       [](std::uint64_t, std::uint64_t clip) {
         return std::vector<json>{call("render_fx.process", {{"process", "reverse"}, {"clips", {clip}}})};
       }},
      {"Print Track",
       [](std::uint64_t track, std::uint64_t) { return std::vector<json>{call("track.commit", {{"tracks", {track}}})}; }},
      {"Consolidate",
       [](std::uint64_t track, std::uint64_t) {
         return std::vector<json>{call("edit.consolidate", {{"tracks", {track}}, {"start", 0}, {"end", kFrames}})};
       }},
      {"Apply Effect",
       [](std::uint64_t track, std::uint64_t clip) {
         return std::vector<json>{
             call("mix.insert", {{"track", track}, {"slot", 0}, {"plugin", "gain"}, {"params", {{"gain", -6.0}}}}),
             call("edit.select", {{"clips", {clip}}}), call("mix.insert_apply", {{"track", track}, {"slot", 0}})};
       }},
  };
  const auto audio_entries = [](const fs::path& folder, bool hidden) {
    for (const auto& name : entries(folder)) {
      if (name.starts_with(".") == hidden) return true;
    }
    return false;
  };
  const auto autosave_audio = [&](bool whole) {
    for (const auto& folder : autosave_folders()) {
      if (audio_entries(folder / "Audio Files", !whole)) return true;
    }
    return false;
  };
  struct Moment {
    std::string name;
    std::function<bool(const fs::path& project, fs::file_time_type saved_at)> reached;
  };
  const std::vector<Moment> moments = {
      {"while the autosave writes the render's copy", [&](const fs::path&, fs::file_time_type) { return autosave_audio(false); }},
      {"once the autosave holds the render's copy", [&](const fs::path&, fs::file_time_type) { return autosave_audio(true); }},
      {"once the project's audio waits under a temporary",
       [&](const fs::path& project, fs::file_time_type) { return audio_entries(project.parent_path() / "Audio Files", true); }},
      {"once the project file is written again",
       [](const fs::path& project, fs::file_time_type saved_at) {
         std::error_code error;
         const auto now = fs::last_write_time(project, error);
         return !error && now != saved_at;
       }},
  };

  // What the project file names, checked on disk: each source whole, and
  // whether a clip plays the render or the clip it was made from (of whole audio).
  const auto kept_in = [&](const fs::path& project, std::uint64_t import_id) -> std::string {
    const json file = json::parse(read_file(project), nullptr, false);
    if (!file.is_object()) return "no project file";
    std::set<std::uint64_t> named;
    for (const auto& source : file.value("sources", json::array())) {
      const std::string path = source.value("path", "");
      const fs::path on_disk = fs::path(path).is_absolute() ? fs::path(path) : project.parent_path() / path;
      const std::string samples = float_samples(on_disk, scratch);
      const std::uint64_t frames = source.value("frames", std::uint64_t{0});
      const std::uint64_t channels = source.value("channels", std::uint64_t{0});
      EXPECT_EQ(samples.size(), frames * channels * 4) << path << " is not whole";
      const auto id = source.value("id", std::uint64_t{0});
      if (samples.empty() || samples.size() != frames * channels * 4) continue;
      named.insert(id);
      if (id == import_id) {
        EXPECT_TRUE(samples == imported) << "the clip's audio is the import's";
      }
    }
    bool render = false, clip = false;
    for (const auto& track : file.value("tracks", json::array())) {
      for (const auto& version : track.value("clipsets", json::array())) {
        for (const auto& c : version.value("clips", json::array())) {
          const json audio = c.value("content", json::object()).value("Audio", json::object());
          if (!audio.contains("source")) continue;
          const auto source = audio["source"].get<std::uint64_t>();
          EXPECT_TRUE(named.contains(source)) << "a clip plays audio the project does not hold";
          if (!named.contains(source)) continue;
          (source == import_id ? clip : render) = true;
        }
      }
    }
    return render ? "the render" : clip ? "the clip it was made from" : "nothing";
  };

  std::unique_ptr<Child> program = start();
  const std::size_t rounds = renders.size() * moments.size();
  bool reached = false;  // the round's moment came before the save answered
  std::uint64_t import_id = 0;  // the source of the clip the round renders
  for (std::size_t round = 0; round <= rounds; ++round) {
    if (round > 0) {
      const Render& rendered = renders[(round - 1) / moments.size()];
      const Moment& killed = moments[(round - 1) % moments.size()];
      SCOPED_TRACE(rendered.name + ", killed " + killed.name);
      const fs::path project = home / ("Round " + std::to_string(round - 1)) / "Song.kelx";
      EXPECT_TRUE(stray_files(project.parent_path(), project).empty())
          << "left in the project: " << ::testing::PrintToString(stray_files(project.parent_path(), project));
      std::string came_back = "the project file";
      const auto offered = result_of(ask({call("app.leftovers")})[0]);
      if (!offered["leftovers"].empty()) {
        came_back = "the autosave";
        EXPECT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
        const auto recovered = result_of(ask({call("app.recover", {{"index", 0}})})[0]);
        EXPECT_EQ(recovered.value("status", "").find("missing"), std::string::npos) << recovered.dump();
        // Saved as the status asks, over the project.
        ask({call("session.save")});
      } else {
        const auto opened = ask({call("session.open", {{"path", project.string()}})});
        ASSERT_EQ(opened.size(), 1U);
        EXPECT_TRUE(result_of(opened[0]).value("missing", json::array()).empty()) << opened[0].dump();
      }
      const std::string kept = kept_in(project, import_id);
      EXPECT_TRUE(kept == "the render" || kept == "the clip it was made from") << kept;
      std::printf("%-12s | killed %-48s | back from %-16s | %s\n", rendered.name.c_str(),
                  (reached ? killed.name : std::string("after the save answered")).c_str(), came_back.c_str(),
                  kept.c_str());
      if (round == rounds) break;
    }
    const Render& render = renders[round / moments.size()];
    const Moment& moment = moments[round % moments.size()];
    SCOPED_TRACE(render.name + ", to be killed " + moment.name);
    const fs::path project = home / ("Round " + std::to_string(round)) / "Song.kelx";
    fs::create_directories(project.parent_path());
    ask({call("session.new", {{"name", "Song"}}), call("file.import_audio", {{"paths", {tone.string()}}, {"at", 0}}),
         call("session.save_as", {{"path", project.string()}})});
    const json view = inspect();
    ASSERT_FALSE(view["tracks"].empty()) << view.dump().substr(0, 2000);
    ASSERT_FALSE(view["tracks"][0]["clips"].empty()) << view.dump().substr(0, 2000);
    const auto track = view["tracks"][0]["id"].get<std::uint64_t>();
    const auto clip = view["tracks"][0]["clips"][0]["id"].get<std::uint64_t>();
    import_id = view["tracks"][0]["clips"][0]["source"].get<std::uint64_t>();
    const fs::file_time_type saved_at = fs::last_write_time(project);
    ask(render.requests(track, clip));

    const int fd = connect_control(port_, 120);
    ASSERT_GE(fd, 0);
    const std::string line = call("session.save").dump() + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto answered = [fd] {
      char reply[256];
      return read(fd, reply, sizeof reply) > 0;
    };
    reached = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until && !(reached = moment.reached(project, saved_at)) && !answered();) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(program->end(SIGKILL), -1);
    close(fd);
    program = start();
  }
  quit(*program);
}

// Work left by a run whose render's copy no file holds (as runs before
// renders were written first could leave it) comes back with the render's
// clip silent: the save it asks for does not go over the project whose clip
// it replaced, but asks where; the project stays as it was saved.
TEST_F(AutosaveProgram, WorkBackWithoutItsRenderAsksWhereToSaveIt) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path tone = home / "Sounds" / "tone.wav";
  fs::create_directories(tone.parent_path());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 4 sine 330").c_str()), 0);
  const fs::path project = home / "Song" / "Song.kelx";
  fs::create_directories(project.parent_path());
  {
    auto program = start();
    ask({call("file.import_audio", {{"paths", {tone.string()}}, {"at", 0}}),
         call("session.save_as", {{"path", project.string()}})});
    const auto clip = inspect()["tracks"][0]["clips"][0]["id"].get<std::uint64_t>();
    ask({call("render_fx.process", {{"process", "reverse"}, {"clips", {clip}}})});
    ASSERT_TRUE(autosaved([](const davud_engine::Session& session) { return session.sources.size() == 2; }))
        << "the autosave holds the render";
    EXPECT_EQ(program->end(SIGKILL), -1);
  }
  ASSERT_EQ(autosave_folders().size(), 1U);
  const std::vector<std::string> copies = entries(autosave_folders()[0] / "Audio Files");
  ASSERT_EQ(copies.size(), 1U) << "the render's copy alone";
  fs::remove(autosave_folders()[0] / "Audio Files" / copies[0]);
  const std::string saved = read_file(project);

  auto program = start();
  const auto offered = result_of(ask({call("app.leftovers")})[0]);
  ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
  const auto recovered = result_of(ask({call("app.recover", {{"index", 0}})})[0]);
  EXPECT_NE(recovered.value("status", "").find("1 audio file(s) are missing"), std::string::npos) << recovered.dump();
  const auto save = converse(port_, {call("session.save")});
  ASSERT_EQ(save.size(), 1U);
  EXPECT_FALSE(save[0].value("ok", true)) << save[0].dump();
  EXPECT_NE(save[0].dump().find("no path yet"), std::string::npos) << save[0].dump();
  EXPECT_EQ(read_file(project), saved) << "the project's clip was saved over";
  // Asked and answered: saved where the user says, the project replaced only when asked to.
  ask({call("session.save_as", {{"path", project.string()}, {"replace", true}})});
  EXPECT_FALSE(inspect().value("dirty", true));
  quit(*program);
}

// A save that answered holds everything the autosave held: a kill right
// after it leaves nothing to offer at the next start, whether it was the
// document's first save, a save of a saved project or a save of fresh
// imports. The program that checks one round runs the next.
TEST_F(AutosaveProgram, AKillRightAfterASaveAnsweredLeavesNothingToOffer) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path tone = home / "tone.wav";
  fs::create_directories(home);
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 20 sine 440").c_str()), 0);
  const fs::path project = home / "Saved" / "Saved.kelx";
  fs::create_directories(project.parent_path());
  struct Round {
    std::string name;
    std::vector<json> changes;  // made and autosaved before the save
    json save;
  };
  const std::vector<Round> rounds = {
      {"the first save of a new document",
       {call("session.new", {{"name", "Saved"}}), call("track.new", {{"name", "Drums"}})},
       call("session.save_as", {{"path", project.string()}})},
      {"a save of the saved project", {call("track.new", {{"name", "Bass"}})}, call("session.save")},
      {"a save as of fresh imports",
       {call("file.import_audio", {{"paths", {tone.string()}}, {"at", 0}})},
       call("session.save_as", {{"path", (home / "Other" / "Other.kelx").string()}})},
  };
  fs::create_directories(home / "Other");
  std::unique_ptr<Child> program = start();
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE(rounds[r].name);
    ask(rounds[r].changes);
    const std::size_t tracks = inspect()["tracks"].size();
    ASSERT_TRUE(autosaved([&](const davud_engine::Session& session) { return session.tracks.size() == tracks; }))
        << "the autosave holds the changes";
    ask({rounds[r].save});
    EXPECT_EQ(program->end(SIGKILL), -1);
    program = start();
    const auto offered = result_of(ask({call("app.leftovers")})[0]);
    EXPECT_TRUE(offered["leftovers"].empty()) << "offered after a save that answered: " << offered.dump();
    if (!offered["leftovers"].empty()) ask({call("app.discard_leftover", {{"index", 0}})});
    const fs::path saved = rounds[r].save.dump().find("Other") != std::string::npos ? home / "Other" / "Other.kelx" : project;
    ask({call("session.open", {{"path", saved.string()}})});
    EXPECT_EQ(inspect()["tracks"].size(), tracks) << "the saved project holds every change";
  }
  quit(*program);
}

// A disk of its own of `megabytes` (a tmpfs) at `where`, for as long as the
// object lives; none where this machine does not let the test mount one.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, int megabytes) : where_(where) {
    fs::create_directories(where_);
    const std::string size = "size=" + std::to_string(megabytes) + "m";
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// Every entry below `folder`, relative to it, sorted.
std::vector<std::string> everything_below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(fs::relative(it->path(), folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A project on another disk than the autosave writes its own copy of the
// audio there. Refused for a disk too small, the save leaves that disk as it
// was; killed while it writes the copy, it leaves nothing there by the next
// start, and that start offers the work whole.
TEST_F(AutosaveProgram, ASaveKilledInItsCopyOrRefusedForAFullDiskLeavesNoFile) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path source = home / "Sounds" / "long.wav";
  fs::create_directories(source.parent_path());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() +
                         "' synth 60 pinknoise vol -20dB").c_str()), 0);
  const SmallDisk full(home / "Full", 4);
  const SmallDisk roomy(home / "Roomy", 96);
  if (!full.mounted() || !roomy.mounted()) GTEST_SKIP() << "this machine lets no test mount a disk of its own";

  auto program = start();
  ask({call("file.import_audio", {{"paths", {source.string()}}, {"at", 0}})});
  const auto refused = converse(port_, {call("session.save_as", {{"path", (home / "Full" / "Song.kelx").string()}})});
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_FALSE(refused[0].value("ok", true)) << refused[0].dump();
  EXPECT_NE(refused[0].dump().find("No space left on device"), std::string::npos) << refused[0].dump();
  EXPECT_TRUE(everything_below(home / "Full").empty())
      << "left on the full disk: " << ::testing::PrintToString(everything_below(home / "Full"));

  const fs::path project = home / "Roomy" / "Song.kelx";
  const int fd = connect_control(port_, 120);
  ASSERT_GE(fd, 0);
  const std::string line = call("session.save_as", {{"path", project.string()}}).dump() + "\n";
  ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  bool copying = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !copying && std::chrono::steady_clock::now() < until;) {
    copying = !entries(home / "Roomy" / "Audio Files").empty();
    if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_TRUE(copying) << "the save was seen writing its copy";
  EXPECT_EQ(program->end(SIGKILL), -1);
  close(fd);

  program = start();
  EXPECT_EQ(everything_below(home / "Roomy"), (std::vector<std::string>{"Audio Files"}))
      << "no torn or orphaned file is left of the killed copy";
  const auto offered = result_of(ask({call("app.leftovers")})[0]);
  ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
  ask({call("app.recover", {{"index", 0}})});
  EXPECT_EQ(inspect()["sources"].size(), 1U);

  // Saved, the recovered work asks for no save any more; a save refused for
  // the full disk says why, and the good save after it leaves no error standing.
  const auto status = [&] { return result_of(ask({ui("ui.inspect")})[0]).value("status", std::string()); };
  ask({call("session.save_as", {{"path", project.string()}})});
  EXPECT_EQ(status(), "Saved Song.kelx");
  EXPECT_FALSE(inspect().value("dirty", true));
  // Written out of the audio read in place on the other disk, checked as it was read.
  EXPECT_TRUE(float_samples(project.parent_path() / "Audio Files" / "long.wav", home) == float_samples(source, home))
      << "the copy on the project's disk holds the imported audio, sample for sample";
  ask({call("track.new", {{"name", "Later"}})});
  const auto full_again = converse(port_, {call("session.save_as", {{"path", (home / "Full" / "Song.kelx").string()}})});
  ASSERT_EQ(full_again.size(), 1U);
  EXPECT_FALSE(full_again[0].value("ok", true)) << full_again[0].dump();
  EXPECT_NE(status().find("No space left on device"), std::string::npos) << status();
  ask({call("session.save_as", {{"path", project.string()}, {"replace", true}})});
  EXPECT_EQ(status(), "Saved Song.kelx");
  quit(*program);
}

// "Audio Files/<name>" cut to half by another program while the project is
// open: the next save does not keep it, since the program still holds the
// whole audio (or makes it again from the file it was imported from), but
// writes that again in the cut file's place, under its name, and says so; the
// project then reopens whole.
TEST_F(AutosaveProgram, ACopyCutWhileTheProjectIsOpenIsWrittenAgainAndReopensWhole) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path source = home / "Sounds" / "a.wav";
  fs::create_directories(source.parent_path());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() +
                         "' synth 60 pinknoise vol -20dB").c_str()), 0);
  const fs::path project = home / "Cut" / "Cut.kelx";
  fs::create_directories(project.parent_path());
  auto program = start();
  ask({call("file.import_audio", {{"paths", {source.string()}}, {"at", 0}}),
       call("session.save_as", {{"path", project.string()}})});
  const fs::path copy = project.parent_path() / "Audio Files" / "a.wav";
  ASSERT_TRUE(fs::exists(copy));
  fs::resize_file(copy, fs::file_size(copy) / 2);

  const auto saved = ask({call("track.new", {{"name", "Later"}}), call("session.save")});
  ASSERT_EQ(saved.size(), 2U);
  const json reply = result_of(saved[1]);
  EXPECT_EQ(reply.value("audio_files_written", -1), 1) << reply.dump();
  const std::string said = "Audio Files/a.wav changed on disk since it was read: the project's audio was written again";
  EXPECT_EQ(reply.value("notes", json::array()), json::array({said}));
  // Where the audio is read in place from that very file, the cut is also
  // found as damage and mended from the file it was imported from, which
  // the status line may tell last.
  const std::string status = result_of(ask({ui("ui.inspect")})[0]).value("status", "");
  const std::string mended =
      "The decoded audio of a.wav was damaged on disk and was read again from a.wav, the file it was imported from: "
      "it is whole";
  EXPECT_TRUE(status == said || status == mended) << status;

  const auto reopened = ask({call("session.open", {{"path", project.string()}})});
  ASSERT_EQ(reopened.size(), 1U);
  EXPECT_TRUE(result_of(reopened[0]).value("missing", json::array()).empty()) << reopened[0].dump();
  quit(*program);
  const std::set<std::string> named = audio_named_by(project);
  ASSERT_EQ(named, std::set<std::string>{"Audio Files/a.wav"}) << "in the cut file's place, under its name";
  EXPECT_TRUE(float_samples(project.parent_path() / "Audio Files" / "a.wav", home) == float_samples(source, home))
      << "the reopened project's audio is whole";
}

// A mixdown and a stems export killed part-way leave their temporaries in
// folders of the user's, outside the program's and the project's own: what
// the program marked as its own goes at the next open of the project (here in
// another program that was running all along) and at the next start; a
// user's files of the same form stay.
TEST_F(AutosaveProgram, KilledExportsLeaveNothingAtTheNextOpenOrStart) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  const fs::path source = home / "Sounds" / "tone.wav";
  fs::create_directories(source.parent_path());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() +
                         "' synth 240 sine 220 vol 0.5").c_str()), 0);
  const fs::path project = home / "Song" / "Song.kelx";
  const fs::path stems = home / "Exports" / "Stems";
  const fs::path mixes = home / "Exports" / "Mixes";
  for (const auto& folder : {project.parent_path(), stems, mixes}) fs::create_directories(folder);
  for (const auto& folder : {stems, mixes}) {
    std::ofstream(folder / "download.wav.part") << "a browser's partial file";
    std::ofstream(folder / ".notes.txt.0123456789abcdef.part.keep") << "the user's";
  }
  const std::vector<std::string> users = {".notes.txt.0123456789abcdef.part.keep", "download.wav.part"};
  // Waits for the export's temporary, then kills the program.
  const auto kill_when_part_in = [&](Child& program, int port, const fs::path& folder, const json& request) {
    const int fd = connect_control(port, 120);
    ASSERT_GE(fd, 0);
    const std::string line = request.dump() + "\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    bool seen = false;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !seen && std::chrono::steady_clock::now() < until;) {
      for (const auto& name : entries(folder)) seen = seen || (name.ends_with(".wav.part") && name != "download.wav.part");
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(seen) << "the export was seen writing in " << folder;
    EXPECT_EQ(program.end(SIGKILL), -1);
    close(fd);
  };

  auto staying = start();
  const int staying_port = port_;
  {
    auto exporting = start();
    ask({call("session.new", {{"name", "Song"}, {"path", project.string()}}),
         call("file.import_audio", {{"paths", {source.string(), source.string()}}, {"at", 0}}), call("session.save")});
    kill_when_part_in(*exporting, port_, stems, call("file.bounce_stems", {{"dir", stems.string()}}));
  }
  EXPECT_GT(entries(stems).size(), users.size()) << "the killed stems export left its temporaries";
  port_ = staying_port;
  ask({call("session.open", {{"path", project.string()}})});
  EXPECT_EQ(entries(stems), users) << "the next open of the project removes what the killed export left";

  kill_when_part_in(*staying, port_, mixes,
                    call("file.bounce_mix", {{"path", (mixes / "mix.wav").string()}, {"format", "wav"}}));
  EXPECT_GT(entries(mixes).size(), users.size()) << "the killed mixdown left its temporary";
  auto next = start();
  EXPECT_EQ(entries(mixes), users) << "the next start removes what the killed mixdown left";
  quit(*next);
}

// A save that fails does not leave the import it was to keep unprotected:
// the autosave follows, and a kill after it loses none of the audio.
TEST_F(AutosaveProgram, AnImportWhoseSaveFailedIsRecoveredWholeAfterAKill) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path work = dir_ / "home" / "Sounds";
  fs::create_directories(work);
  const fs::path source = work / "Noise.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() + "' synth 10 pinknoise vol -20dB").c_str()), 0);
  // A project path below a plain file: no save can make its folder.
  const fs::path blocked = work / "not a folder";
  std::ofstream(blocked) << "x";
  {
    auto program = start();
    const auto replies = converse(port_, {call("file.import_audio", {{"paths", {source.string()}}, {"at", 0}}),
                                          call("session.save_as", {{"path", (blocked / "Lost.kelx").string()}})});
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_TRUE(replies[0].value("ok", false)) << replies[0].dump();
    EXPECT_FALSE(replies[1].value("ok", true)) << replies[1].dump();
    ASSERT_TRUE(autosaved([](const davud_engine::Session& session) {
      return session.sources.size() == 1 && session.pool.get(session.sources[0].id) != nullptr;
    })) << "the autosave holds the imported audio";
    EXPECT_EQ(program->end(SIGKILL), -1);
  }
  auto program = start();
  const auto offered = result_of(ask({call("app.leftovers")})[0]);
  ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
  ask({call("app.recover", {{"index", 0}})});
  const fs::path project = dir_ / "home" / "Kept" / "Kept.kelx";
  fs::create_directories(project.parent_path());
  ask({call("session.save_as", {{"path", project.string()}})});
  quit(*program);
  const auto saved = entries(project.parent_path() / "Audio Files");
  ASSERT_EQ(saved.size(), 1U);
  const std::string expected = float_samples(source, work);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(float_samples(project.parent_path() / "Audio Files" / saved[0], work) == expected)
      << "the recovered audio is the imported file's, sample for sample";
}

}  // namespace autosave_program_test
