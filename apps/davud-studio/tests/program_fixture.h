#pragma once
// Starting the real program as a user would: a child process, its control
// port, one request per line, and the test fixture that runs it with and
// without a virtual X server.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_stop.h"
#include "proc_files.h"
#include "thread_stacks.h"

namespace program_test {

namespace fs = std::filesystem;
using nlohmann::json;

// A request running one engine command (its id is the command's name).
inline json call(const std::string& command, json params = json::object()) {
  return {{"id", command}, {"method", "engine.execute"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}
// A request to a control method of the window (its id is the method's name).
inline json ui(const std::string& method, json params = json::object()) {
  return {{"id", method}, {"method", method}, {"params", std::move(params)}};
}
// A request running one of the application's own commands (its id is the command's name).
inline json ui_command(const std::string& command, json params = json::object()) {
  return {{"id", command}, {"method", "command"}, {"params", {{"command", command}, {"params", std::move(params)}}}};
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<json> replies;  // one per request, in order
};

// Whether a thread of the process `process` has not ended yet. The first
// thread of a killed program often ends (and shows as a zombie) while
// another is still on its way out, holding the files and locks they share.
inline bool some_thread_alive(const fs::path& process) {
  std::error_code error;
  for (fs::directory_iterator it(process / "task", error), end; !error && it != end; it.increment(error)) {
    const std::string text = davud_testing::proc_text((it->path() / "stat").string());
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X') {
      return true;
    }
  }
  return false;
}

// Waits up to 10 s until no process of the group has a thread alive (ended
// ones that nobody has reaped yet no longer hold anything).
inline void wait_for_group_to_end(pid_t group) {
  for (int i = 0; i < 500; ++i) {
    bool alive = false;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end && !alive; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto stat = davud_testing::proc_stat(static_cast<pid_t>(std::stol(name)));
      if (stat && stat->group == group && some_thread_alive(it->path())) alive = true;
    }
    if (!alive) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The program's own process in a process group that a wrapper leads (the
// virtual X server's script), or the leader itself when it is the program.
// A child the program starts carries its executable too until it runs
// another (its update check's fetch), or for good (its own worker modes):
// the program is the one whose parent is none of them.
inline std::optional<pid_t> program_in_group(pid_t group) {
  std::vector<std::pair<pid_t, pid_t>> carrying;  // each process and its parent
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto candidate = static_cast<pid_t>(std::stol(name));
    std::error_code unreadable;
    const fs::path exe = fs::read_symlink(it->path() / "exe", unreadable);
    if (unreadable || exe != fs::path(DAVUD_STUDIO_EXE)) continue;
    const auto stat = davud_testing::proc_stat(candidate);
    if (stat && stat->group == group) carrying.emplace_back(candidate, stat->parent);
  }
  for (const auto& [process, parent] : carrying) {
    if (std::ranges::none_of(carrying, [&](const auto& other) { return other.first == parent; })) return process;
  }
  return std::nullopt;
}

// A figure in kB of the /proc status of the program in `group` ("VmHWM",
// "VmRSS"); -1 when unknown.
inline long program_status_kb(pid_t group, const std::string& field) {
  const auto program = program_in_group(group);
  if (!program) return -1;
  std::istringstream status(read_file("/proc/" + std::to_string(*program) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

class Spawned {
 public:
  Spawned(const fs::path& dir, std::vector<std::string> argv, const std::map<std::string, std::string>& env)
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
    // The program looks at the test's own system plug-in folders, temporary
    // folder and shader cache (see cmake/testing/scratch.h), whatever else it
    // is given.
    std::map<std::string, std::string> full = env;
    for (const char* name : {"DAVUD_SYSTEM_PLUGIN_ROOT", "TMPDIR", "MESA_SHADER_CACHE_DIR"}) {
      if (const char* value = std::getenv(name); value != nullptr && !full.contains(name)) full[name] = value;
    }
    std::vector<std::string> env_texts;
    for (const auto& [k, v] : full) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A group of its own, so that a test that gives up can end the program
    // together with the X server and anything else the wrapper started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Spawned() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // The program under the wrapper may still be ending, holding its files
      // and locks (the autosave folder's, say) that a restarted program looks at.
      wait_for_group_to_end(pid_);
    }
  }

  // The process that was started: the program, or the wrapper that leads its group.
  pid_t pid() const { return pid_; }

  // The control port the program announced, waiting up to 20 s.
  std::optional<int> port() {
    for (int i = 0; i < 400 && pid_ > 0; ++i) {
      const std::string out = read_file(out_);
      if (auto at = out.find("DAVUD_CONTROL_PORT="); at != std::string::npos && out.find('\n', at) != std::string::npos) {
        return std::stoi(out.substr(at + 19));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // Waits for the program to end, at most `limit`. One still running then
  // (never asked to quit, as when a conversation gave up before its "quit",
  // or stuck on its way out) fails the test with its threads' stacks and is
  // killed, where a plain wait would hold the test until ctest ends it.
  ProgramRun finish(std::chrono::seconds limit = std::chrono::seconds(60)) {
    ProgramRun run;
    if (pid_ > 0) {
      if (const auto status = davud_testing::wait_child(pid_, limit)) {
        run.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
      } else {
        const auto program = program_in_group(pid_);
        ADD_FAILURE() << "the program did not end within " << limit.count() << " s; its threads:\n"
                      << (program ? davud_testing::thread_stacks(*program) : "(not found)");
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        wait_for_group_to_end(pid_);
      }
      pid_ = -1;
    }
    run.out = read_file(out_);
    run.err = read_file(err_);
    return run;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

// Sends each request as one line and reads one reply line for it; a reply
// that takes longer than `seconds` ends the conversation.
// A connection to the program's control port whose reads give up after
// `seconds`, so a program that stops answering fails the test instead of
// hanging it; -1 when the port takes no connection.
inline int connect_control(int port, long seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval wait{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline std::vector<json> converse(int port, const std::vector<json>& requests, long seconds = 120) {
  std::vector<json> replies;
  const int fd = connect_control(port, seconds);
  if (fd < 0) return replies;
  std::string pending;
  for (const auto& request : requests) {
    const std::string line = request.dump() + "\n";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    while (pending.find('\n') == std::string::npos) {
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, got);
    }
    const auto end = pending.find('\n');
    if (end == std::string::npos) break;
    replies.push_back(json::parse(pending.substr(0, end), nullptr, false));
    pending.erase(0, end + 1);
  }
  // Ends its side and waits for the program to close the connection: the
  // program serves sixteen at once, and gives a slot back only once it has
  // read the end, so connections opened right after this returns could
  // otherwise be refused.
  shutdown(fd, SHUT_WR);
  char rest[4096];
  while (read(fd, rest, sizeof rest) > 0) {
  }
  close(fd);
  return replies;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DAVUD_TEST_TMP) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
  }
  std::map<std::string, std::string> base_env() const {
    // Mesa's software renderer under Xvfb draws on the program's own thread:
    // tests run side by side on few processors, where rasteriser threads of
    // its own only hand each frame over and back (21 program tests took 3 %
    // less processor time, 24.2 s against 25.0 on two processors, the same
    // pixels). The update check goes to a closed port on this machine, never
    // out to the network.
    // The system's plug-in folders, the temporary folder and Mesa's shader
    // cache are the test's own, like HOME (see cmake/testing/scratch.h).
    std::map<std::string, std::string> env{{"HOME", (dir_ / "home").string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"LP_NUM_THREADS", "0"},
                                           {"DAVUD_UPDATE_MANIFEST", "https://127.0.0.1:9/updates.json"}};
    for (const char* name : {"DAVUD_SYSTEM_PLUGIN_ROOT", "TMPDIR", "MESA_SHADER_CACHE_DIR"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // Runs without a window: for what ends the process before the window opens.
  ProgramRun run_plain(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    args.insert(args.begin(), DAVUD_STUDIO_EXE);
    return Spawned(dir_, std::move(args), env).finish();
  }

  // Runs under a virtual X server with a control port, sends `requests`, then
  // asks the program to quit and waits for it.
  ProgramRun run_windowed(std::vector<std::string> args, const std::map<std::string, std::string>& env,
                          std::vector<json> requests = {}) {
    std::vector<std::string> argv = {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                     "--control", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    Spawned program(dir_, argv, env);
    const auto port = program.port();
    EXPECT_TRUE(port.has_value()) << read_file(dir_ / "err.txt");
    std::vector<json> replies;
    if (port) {
      requests.push_back({{"id", "quit"}, {"method", "app.quit"}});
      replies = converse(*port, requests);
    }
    ProgramRun run = program.finish();
    run.replies = std::move(replies);
    return run;
  }

  // Sends the requests to the program listening on `port`; each one is expected to succeed.
  std::vector<json> ask(int port, const std::vector<json>& requests) {
    std::vector<json> replies = converse(port, requests);
    EXPECT_EQ(replies.size(), requests.size()) << read_file(dir_ / "err.txt");
    for (std::size_t i = 0; i < replies.size(); ++i) {
      EXPECT_TRUE(replies[i].value("ok", false)) << requests[i].dump() << " -> " << replies[i].dump().substr(0, 300);
    }
    return replies;
  }
  // The whole X screen the program draws on, OS windows of its own included.
  bool grab(const fs::path& image) {
    std::istringstream where(read_file(dir_ / "display.txt"));
    std::string display, authority;
    where >> display >> authority;
    const std::string command = "XAUTHORITY='" + authority + "' /usr/bin/import -display '" + display +
                                "' -window root '" + image.string() + "'";
    return std::system(command.c_str()) == 0;
  }
  // One pixel of an image as ImageMagick reads it; -1s when it cannot be read.
  std::array<int, 3> pixel(const fs::path& image, double x, double y) {
    const fs::path out = dir_ / "pixel.txt";
    const std::string at = std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
    const std::string command = "/usr/bin/convert '" + image.string() + "' -format '%[fx:int(255*p{" + at +
                                "}.r)] %[fx:int(255*p{" + at + "}.g)] %[fx:int(255*p{" + at + "}.b)]' info: > '" +
                                out.string() + "'";
    std::array<int, 3> rgb{-1, -1, -1};
    if (std::system(command.c_str()) != 0) return rgb;
    std::istringstream(read_file(out)) >> rgb[0] >> rgb[1] >> rgb[2];
    return rgb;
  }

  fs::path dir_;
};
// How a kept program starts: the X screen it draws on, whether it opens its
// audio, the settings file it finds and what its environment adds.
struct Launch {
  std::string screen = "1600x1000";
  // `audio` lets the program open its audio (the silent clock where no
  // device opens), so the transport plays and the meters move.
  bool audio = false;
  // Written as the settings file before the start ("{}": an earlier run's
  // settings holding nothing, so no first-run panels over the window).
  std::optional<std::string> settings;
  // Added to the test's environment, after the settings folder.
  std::map<std::string, std::string> env;
  // Started on the display just before the program (a window manager, say).
  std::string first;
  // After the switches: the files the program opens at its start.
  std::vector<std::string> files;
};

// A program kept running under a virtual X server across a test's requests,
// asked to quit when the test ends. The display it draws on is written down,
// so that the test can read the whole screen back (grab) or run commands there.
class LiveProgram : public ProgramTest {
 protected:
  // `empty_settings` starts from a settings file of an earlier run holding
  // nothing, rather than from none (no first-run panels over the window).
  void start(bool empty_settings = false, bool audio = false) {
    Launch how;
    how.audio = audio;
    if (empty_settings) how.settings = "{}";
    launch(how);
  }
  void launch(const Launch& how) {
    auto env = base_env();
    env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
    // The decoded-audio caches beside the settings, outside the home folder.
    env["XDG_CACHE_HOME"] = (dir_ / "cache").string();
    for (const auto& [name, value] : how.env) env[name] = value;
    if (how.settings) {
      fs::create_directories(dir_ / "cfg");
      std::ofstream(dir_ / "cfg" / "ui.json") << *how.settings;
    }
    std::string shell = "echo \"$DISPLAY $XAUTHORITY\" > '" + (dir_ / "display.txt").string() + "'; ";
    if (!how.first.empty()) shell += how.first + " >/dev/null 2>&1 & sleep 0.5; ";
    shell += "exec \"$0\" --control 0";
    if (!how.audio) shell += " --no-audio";
    shell += " \"$@\"";
    std::vector<std::string> argv{DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 " + how.screen + "x24",
                                  "/bin/sh", "-c", shell, DAVUD_STUDIO_EXE};
    argv.insert(argv.end(), how.files.begin(), how.files.end());
    program_.emplace(dir_, std::move(argv), env);
    port_ = program_->port();
    ASSERT_TRUE(port_.has_value()) << read_file(dir_ / "err.txt");
  }
  using ProgramTest::ask;
  // Sends the requests; each one is expected to succeed.
  std::vector<json> ask(const std::vector<json>& requests) {
    auto replies = converse(*port_, requests);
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
  // Asks the program to quit and expects it to end well; a test may start another then.
  void stop() {
    if (!program_ || !port_) return;
    (void)converse(*port_, {{{"id", "quit"}, {"method", "app.quit"}}});
    const auto run = program_->finish();
    EXPECT_EQ(run.status, 0) << run.err;
    program_.reset();
  }
  // A leftover autosave of an earlier run of the project `name`, so that
  // the Recovery window shows at the next start.
  void leave_unsaved_work(std::string_view name = "Lost Song") {
    const fs::path left = dir_ / "cfg" / "Autosave" / "lost";
    fs::create_directories(left);
    std::ofstream(left / "lock") << "";
    std::ofstream(left / "session.kelx") << json{{"name", std::string(name)}}.dump();
  }
  // The window as a frame drawn after the last request shows it (a pointer
  // move is answered once a frame has taken it: two moves, two frames).
  json inspected() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"));
  }
  // Opens the command palette and types `text` into it once its field is
  // drawn and holds the keys: typed in the same frame as the palette opens,
  // the text goes to whatever had the keys before. Returns the rows drawn
  // for the text.
  json search_palette(const std::string& text) {
    result(call("window.search"));
    for (int frames = 0; frames < 200 && inspected()["palette"].empty(); ++frames) {
    }
    (void)inspected();  // the field takes the keys in the frame after it is first drawn
    result(ui("ui.text", {{"text", text}}));
    return inspected()["palette"];
  }
  // The texts of the frame drawn after the last request.
  std::string drawn() {
    const json texts = inspected()["drawn_texts"];
    return texts.is_string() ? texts.get<std::string>() : std::string();
  }
  void TearDown() override { stop(); }

  std::optional<Spawned> program_;
  std::optional<int> port_;
};

// A program on a virtual X screen of its own, 1600 x 1000, whose display the
// test reaches too: commands run there (xwininfo, xdotool) see the program's
// OS windows. Asked to quit when the test ends.
class ScreenProgram : public LiveProgram {
 protected:
  // `more` adds to the environment; `first` is started on the display just
  // before the program (a window manager, say).
  void start_on_screen(const std::map<std::string, std::string>& more = {}, bool audio = false,
                       const std::string& first = {}) {
    launch({.audio = audio, .env = more, .first = first});
  }
  // The program's reply to one request, whatever it says; null when none came.
  json reply(const json& request) {
    auto replies = converse(*port_, {request});
    return replies.size() == 1 ? replies[0] : json();
  }
  // The result of one request, which is expected to succeed.
  json result(const json& request) {
    const json answer = reply(request);
    EXPECT_EQ(answer.value("ok", false), true) << request.dump() << " -> " << answer.dump();
    return answer.value("result", json());
  }
  // A command line run on the program's display; its output, or none when it fails.
  std::optional<std::string> on_display(const std::string& command) {
    std::istringstream where(read_file(dir_ / "display.txt"));
    std::string display, authority;
    where >> display >> authority;
    if (display.empty()) return std::nullopt;
    const auto out = dir_ / "on_display.txt";
    const std::string line = "DISPLAY='" + display + "' XAUTHORITY='" + authority + "' /usr/bin/timeout 30 " +
                             command + " > '" + out.string() + "' 2>&1";
    if (std::system(line.c_str()) != 0) return std::nullopt;
    return read_file(out);
  }
  // The X server's tree of windows.
  std::string x_windows() { return on_display("/usr/bin/xwininfo -root -tree").value_or(""); }
  // The xdotool words that put the X pointer at (x, y) of the screen and
  // wait until the server has it there. xdotool's --sync waits for the
  // pointer to leave where it stands, which a move onto that same point over
  // a window never does: it gives up only after 15 s. A pointer standing
  // there already is moved without the wait.
  std::string pointer_move(long x, long y) {
    const std::string to = std::to_string(x) + " " + std::to_string(y);
    const auto at = on_display("/usr/bin/xdotool getmouselocation");
    const bool there = at && at->starts_with("x:" + std::to_string(x) + " y:" + std::to_string(y) + " ");
    return (there ? "mousemove " : "mousemove --sync ") + to;
  }
  // The console's own window once it has been drawn there; null when it never is.
  json console_window() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      // A screenshot waits for a drawn frame; the one taken while the new
      // window takes the focus is cancelled, which is all the same here.
      (void)reply(ui("ui.screenshot"));
      const json view = result(ui("ui.inspect"));
      if (view["console_window"].is_object() && view["console_window"]["own_window"] == true) {
        return view["console_window"];
      }
    }
    return json();
  }
  // The part of the X screen at (x, y) of that width and height, cut out of
  // a grab of the whole screen (`name`-screen.png) into `name`.png.
  fs::path screen_part(const std::string& name, long x, long y, long width, long height) {
    const fs::path whole = dir_ / (name + "-screen.png");
    const fs::path cut = dir_ / (name + ".png");
    EXPECT_TRUE(grab(whole));
    const std::string crop =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    EXPECT_EQ(
        std::system(("/usr/bin/convert '" + whole.string() + "' -crop " + crop + " +repage '" + cut.string() + "'").c_str()),
        0);
    return cut;
  }
  // How many pixels of two pictures differ (ImageMagick's count); -1 when it cannot tell.
  long differing(const fs::path& a, const fs::path& b) {
    const fs::path out = dir_ / "compare.txt";
    std::system(("/usr/bin/compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>'" + out.string() + "'").c_str());
    try {
      return std::stol(read_file(out));
    } catch (...) {
      return -1;
    }
  }
};

}  // namespace program_test
