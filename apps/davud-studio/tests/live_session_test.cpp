// A musician's session through the real program: under a virtual X server,
// driven over the control port, playing and recording through a JACK server
// with the dummy driver, with JACK clients of the test listening to our
// output and feeding our input.

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "davud/engine/autosave/recovery.h"

#include "child_stop.h"
#include "program_fixture.h"
#include "wav_probe.h"

extern char** environ;

namespace program_test {
namespace live_session_test_detail {

constexpr const char* kServer = "davud-test";

// The JACK server of these tests: started, killed and started again under one
// name while the test holds the turn that the other JACK tests also take.
class LiveJack {
 public:
  LiveJack() {
    lock_ = ::open("/tmp/davud-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    ::setenv("JACK_DEFAULT_SERVER", kServer, 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
  }
  ~LiveJack() {
    stop();
    if (lock_ >= 0) ::close(lock_);
  }
  LiveJack(const LiveJack&) = delete;
  LiveJack& operator=(const LiveJack&) = delete;

  // Starts the server with periods of `period` frames and waits until clients can connect.
  bool start(int period = 1024) {
    const std::string frames = std::to_string(period);
    if (::access("/usr/bin/jackd", X_OK) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"jackd", "-n", kServer, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", frames.c_str(), nullptr};
    const int spawned = posix_spawn(&pid_, "/usr/bin/jackd", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 200; ++i) {
      jack_status_t status{};
      if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(probe);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Ends the server at once, as a crash would.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  void stop() {
    davud_testing::stop_child(pid_, std::chrono::seconds(2));
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int lock_ = -1;
};

// Connected, or already connected (a test that tries again keeps its patch).
bool connect_ports(jack_client_t* client, const std::string& from, const std::string& to) {
  for (int i = 0; i < 300; ++i) {
    if (const int made = jack_connect(client, from.c_str(), to.c_str()); made == 0 || made == EEXIST) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A JACK client that records what reaches its two inputs while switched on.
class Listener {
 public:
  explicit Listener(std::size_t capacity) : left_(capacity), right_(capacity) {
    jack_status_t status{};
    client_ = jack_client_open("listener", JackNoStartServer, &status);
    if (!client_) return;
    ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Listener::process, this);
    jack_set_xrun_callback(client_, &Listener::on_xrun, this);
    jack_activate(client_);
  }
  ~Listener() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool hears_our_output() {
    return client_ && connect_ports(client_, "davud-out:outport 0", "listener:in_1") &&
           connect_ports(client_, "davud-out:outport 1", "listener:in_2");
  }
  void set_on(bool on) { on_ = on; }
  // Whether our first input is still linked to `port`.
  bool hears_from(const std::string& port) const {
    return client_ && ports_[0] && jack_port_connected_to(ports_[0], port.c_str()) != 0;
  }
  std::size_t frames() const { return frames_.load(); }
  // Whether the server has a port of that name.
  bool sees_port(const std::string& name) const { return client_ && jack_port_by_name(client_, name.c_str()); }
  // Whether any two ports of the server, ours or not, are linked.
  bool sees_link(const std::string& from, const std::string& to) const {
    jack_port_t* port = client_ ? jack_port_by_name(client_, from.c_str()) : nullptr;
    if (!port) return false;
    const char** linked = jack_port_get_all_connections(client_, port);
    bool found = false;
    for (const char** at = linked; at && *at && !found; ++at) found = to == *at;
    if (linked) jack_free(linked);
    return found;
  }
  // Cycles the server reported late since this client started, and cycles
  // this client was not run in (the server's frame clock moved on by more
  // than a period between two of its calls, which it need not report): in
  // such a cycle a client's period may be lost or repeated, ours or the
  // listener's.
  std::uint64_t late_cycles() const { return late_.load() + skipped_.load(); }
  const std::vector<float>& left() const { return left_; }
  const std::vector<float>& right() const { return right_; }
  float peak() const {
    float p = 0.0F;
    for (std::size_t i = 0; i < frames(); ++i) p = std::max({p, std::abs(left_[i]), std::abs(right_[i])});
    return p;
  }

 private:
  static int on_xrun(void* arg) {
    static_cast<Listener*>(arg)->late_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Listener*>(arg);
    const jack_nframes_t cycle = jack_last_frame_time(self->client_);
    if (self->next_cycle_ && cycle != *self->next_cycle_) self->skipped_.fetch_add(1, std::memory_order_relaxed);
    self->next_cycle_ = cycle + frames;
    if (!self->on_.load()) return 0;
    const auto* l = static_cast<const float*>(jack_port_get_buffer(self->ports_[0], frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(self->ports_[1], frames));
    std::size_t at = self->frames_.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames && at < self->left_.size(); ++i, ++at) {
      self->left_[at] = l[i];
      self->right_[at] = r[i];
    }
    self->frames_.store(at, std::memory_order_relaxed);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::vector<float> left_, right_;
  std::atomic<std::size_t> frames_{0};
  std::atomic<bool> on_{false};
  std::atomic<std::uint64_t> late_{0};
  std::atomic<std::uint64_t> skipped_{0};
  std::optional<jack_nframes_t> next_cycle_;  // the process thread's own
};

float ramp_value(std::uint64_t k) { return static_cast<float>(k + 1) / 1048576.0F; }

// A JACK client that plays a ramp (and its negative) into our input once started.
class Feeder {
 public:
  explicit Feeder(std::uint64_t total) : total_(total) {
    jack_status_t status{};
    client_ = jack_client_open("feeder", JackNoStartServer, &status);
    if (!client_) return;
    ports_[0] = jack_port_register(client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &Feeder::process, this);
    jack_set_xrun_callback(client_, &Feeder::on_xrun, this);
    jack_activate(client_);
  }
  ~Feeder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool feeds_our_input() {
    return client_ && connect_ports(client_, "feeder:out_1", "davud-in:inport 0") &&
           connect_ports(client_, "feeder:out_2", "davud-in:inport 1");
  }
  void start() { playing_ = true; }
  // Stops, and makes the next start play the ramp from its first value, `total` frames long.
  void rewind(std::uint64_t total) {
    playing_ = false;
    // A cycle begun after the stop has seen it.
    const std::uint64_t seen = calls_.load();
    for (int i = 0; i < 2000 && calls_.load() <= seen + 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fed_ = 0;
    total_ = total;
  }
  // Plays the ramp again from its first value, `total` frames long.
  void play_again(std::uint64_t total) {
    rewind(total);
    playing_ = true;
  }
  // The cycle that plays the ramp's first value takes this long before it
  // plays, as a client too slow for its server's period: the server is late
  // in the take's first cycle.
  void stall_as_it_starts(std::chrono::milliseconds length) { stall_ms_ = static_cast<int>(length.count()); }
  std::uint64_t fed() const { return fed_.load(); }
  // Whether the server began a cycle after the one that played the ramp's
  // last frame: the clients after us in that cycle, our input among them,
  // have taken it (unless the cycle was late: late_cycles).
  bool played_through() const { return fed_.load() >= total_.load() && calls_.load() > done_in_.load(); }
  // Cycles the server reported late since this client started, and cycles
  // it was not run in (the server's frame clock moved on by more than a
  // period between two calls, which it need not report): in such a cycle a
  // period of the ramp may never reach our input.
  std::uint64_t late_cycles() const { return late_.load() + skipped_.load(); }
  // Whether our output `out` (0 or 1) still reaches `port`.
  bool reaches(std::size_t out, const std::string& port) const {
    return client_ && ports_[out] && jack_port_connected_to(ports_[out], port.c_str()) != 0;
  }
  // Takes the feeder's ports away, as a player that quits does.
  void leave() {
    if (!client_) return;
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
  }

 private:
  static int on_xrun(void* arg) {
    static_cast<Feeder*>(arg)->late_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Feeder*>(arg);
    const std::uint64_t call = self->calls_.fetch_add(1, std::memory_order_relaxed) + 1;
    const jack_nframes_t cycle = jack_last_frame_time(self->client_);
    if (self->next_cycle_ && cycle != *self->next_cycle_) self->skipped_.fetch_add(1, std::memory_order_relaxed);
    self->next_cycle_ = cycle + frames;
    const std::uint64_t from = self->fed_.load(std::memory_order_relaxed);
    const std::uint64_t total = self->total_.load(std::memory_order_relaxed);
    const bool playing = self->playing_.load(std::memory_order_relaxed);
    if (playing && from == 0 && total > 0) {
      if (const int stall = self->stall_ms_.exchange(0); stall > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
      }
    }
    auto* left = static_cast<float*>(jack_port_get_buffer(self->ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self->ports_[1], frames));
    std::uint64_t fed = from;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const bool on = playing && fed < total;
      left[i] = on ? ramp_value(fed) : 0.0F;
      right[i] = -left[i];
      if (on) ++fed;
    }
    // Stored only when it moved: a rewind's own store is never overwritten.
    if (fed != from) {
      if (fed >= total) self->done_in_.store(call, std::memory_order_relaxed);
      self->fed_.store(fed, std::memory_order_release);
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> playing_{false};
  std::atomic<std::uint64_t> fed_{0};
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::uint64_t> done_in_{0};  // the call that played the last frame
  std::atomic<int> stall_ms_{0};
  std::atomic<std::uint64_t> late_{0};
  std::atomic<std::uint64_t> skipped_{0};
  std::optional<jack_nframes_t> next_cycle_;  // the process thread's own
};

// The normalised correlation of `take` against `reference` (both interleaved
// stereo) when `take` is read from frame `lag` on.
double correlation(const std::vector<float>& reference, const std::vector<float>& take, std::ptrdiff_t lag) {
  double both = 0.0, ref = 0.0, got = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + 2 * lag;
    const double b = (j >= 0 && static_cast<std::size_t>(j) < take.size()) ? take[static_cast<std::size_t>(j)] : 0.0;
    both += reference[i] * b;
    ref += double(reference[i]) * reference[i];
    got += b * b;
  }
  return (ref > 0.0 && got > 0.0) ? both / std::sqrt(ref * got) : 0.0;
}

std::optional<std::size_t> first_sound(const std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 1e-3F) return i / 2;
  }
  return std::nullopt;
}

// What is wrong with a take (interleaved stereo) of the feeder's ramp of
// `frames` frames, or nothing: the ramp begins at the take's first sound and
// goes on sample for sample, its negative on the right.
std::optional<std::string> recorded_ramp_fault(const std::vector<float>& samples, std::uint64_t frames) {
  const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
  if (first == samples.end()) return "the take is silent";
  const auto start = static_cast<std::size_t>(first - samples.begin());
  if (start % 2 != 0) return fmt::format("the take's first sound is on the right, in frame {}", start / 2);
  const std::uint64_t held = std::min<std::uint64_t>(frames, (samples.size() - start) / 2);
  for (std::uint64_t k = 0; k < held; ++k) {
    const float left = samples[start + 2 * k];
    const float right = samples[start + 2 * k + 1];
    if (left != ramp_value(k) || right != -ramp_value(k)) {
      return fmt::format("frame {} of the ramp holds {} and {} (its frame {})", k, left, right,
                         std::lround(static_cast<double>(left) * 1048576.0) - 1);
    }
  }
  if (held < frames) return fmt::format("the take ends {} frames into the ramp", held);
  return std::nullopt;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The program under a virtual X server in a process group of its own, so
// that a program that stops answering fails the test instead of holding it.
class Program {
 public:
  Program(const fs::path& dir, const std::map<std::string, std::string>& env) : out_(dir / "out.txt") {
    std::vector<std::string> argv = {DAVUD_XVFB_RUN, "-a", "-s", "-screen 0 1920x1200x24", DAVUD_STUDIO_EXE,
                                     "--control", "0"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env_texts;
    for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~Program() { end(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Connects to the control port the program announces, waiting up to 20 s.
  bool connect() {
    std::optional<int> port;
    for (int i = 0; i < 400 && pid_ > 0 && !port; ++i) {
      const std::string out = read_file(out_);
      if (auto at = out.find("DAVUD_CONTROL_PORT="); at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port = std::stoi(out.substr(at + 19));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!port) return false;
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{30, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(*port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  // One request and its reply; none when the program does not answer within 30 s.
  std::optional<json> ask(const json& request) {
    if (!send(request)) return std::nullopt;
    return ask_reply();
  }
  // The next reply; none when the program does not answer within 30 s.
  std::optional<json> ask_reply() {
    while (pending_.find('\n') == std::string::npos) {
      char buffer[4096];
      const ssize_t got = ::read(socket_, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(socket_);  // a program that stopped answering is not asked again
        socket_ = -1;
        return std::nullopt;
      }
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
    const auto end = pending_.find('\n');
    auto reply = json::parse(pending_.substr(0, end), nullptr, false);
    pending_.erase(0, end + 1);
    return reply;
  }

  // The program's own process (not its X server's wrapper), while it runs.
  std::optional<pid_t> program_pid() const { return pid_ > 0 ? program_in_group(pid_) : std::nullopt; }

  // Ends the program itself at once, as a crash would, and lets the wrapper
  // take its X server away; false when no such process was found.
  bool kill_program() {
    if (pid_ <= 0) return false;
    const std::optional<pid_t> program = program_in_group(pid_);
    if (!program) return false;
    ::kill(*program, SIGKILL);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    pending_.clear();
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return true;
  }

  // Writes a request without waiting for its reply (read it with ask_reply).
  bool send(const json& request) {
    const std::string line = request.dump() + "\n";
    return socket_ >= 0 && ::write(socket_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // Asks the program to quit; the seconds until its own process is gone, or
  // none when it is still there after `limit` seconds (it is then ended by force).
  std::optional<double> quit_within(double limit) {
    if (pid_ <= 0) return std::nullopt;
    const std::optional<pid_t> program = program_in_group(pid_);
    const auto asked = std::chrono::steady_clock::now();
    const std::string line = json{{"id", "quit"}, {"method", "app.quit"}}.dump() + "\n";
    if (socket_ >= 0) (void)!::write(socket_, line.data(), line.size());
    std::optional<double> took;
    while (program) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
      if (::kill(*program, 0) != 0) {
        took = seconds;
        break;
      }
      if (seconds > limit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!took) {
      ADD_FAILURE() << "the program did not quit within " << limit << " s; its threads:\n"
                    << (program ? davud_testing::thread_stacks(*program) : "(gone)");
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (took) {
      int status = 0;
      for (int i = 0; i < 500 && pid_ > 0; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program ended with status " << status;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    }
    end();
    return took;
  }

  // Every thread's stack of the program as it is now, to show why it does not answer.
  std::string threads() const {
    const std::optional<pid_t> program = program_in_group(pid_);
    return program ? davud_testing::thread_stacks(*program) : "(gone)";
  }

  // Asks the program to quit and waits up to 45 s (a busy machine runs many
  // such programs at once); then ends it by force.
  void end() {
    if (pid_ <= 0) return;
    (void)ask({{"id", "quit"}, {"method", "app.quit"}});
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    for (int i = 0; i < 900; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::optional<pid_t> program = program_in_group(pid_);
    ADD_FAILURE() << "the program did not quit; its threads:\n"
                  << (program ? davud_testing::thread_stacks(*program) : "(gone)");
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
  int socket_ = -1;
  std::string pending_;
};

class LiveSession : public ProgramTest {
 protected:
  // The program quits while its server still runs, as a user's would: a
  // server ended under the program is what the tests that kill it look at.
  void TearDown() override {
    program_.reset();
    jack_.reset();
  }

  enum class KillState { Stopped, Playing, Recording, Listing };
  void kill_server_while(KillState state, const char* name);

  // The test's JACK server, stopped after the program has quit.
  LiveJack& jack() {
    if (!jack_) jack_ = std::make_unique<LiveJack>();
    return *jack_;
  }

  void start_program(const std::map<std::string, std::string>& extra = {}) {
    auto env = base_env();
    for (const auto& [name, value] : extra) env[name] = value;
    env["JACK_DEFAULT_SERVER"] = kServer;
    env["JACK_NO_START_SERVER"] = "1";
    program_ = std::make_unique<Program>(dir_, env);
    ASSERT_TRUE(program_->connect()) << read_file(dir_ / "err.txt");
  }

  // Runs one request; a failed one fails the test.
  json call(const std::string& method, const json& params = json::object()) {
    auto reply = program_->ask({{"id", 1}, {"method", method}, {"params", params}});
    if (!reply && !silence_shown_) {
      silence_shown_ = true;  // the first request left unanswered shows why; the later ones fail at once
      ADD_FAILURE() << method << ": no answer; the program's threads:\n" << program_->threads();
    }
    EXPECT_TRUE(reply) << method << ": no answer";
    if (!reply) return json();
    EXPECT_EQ(reply->value("ok", false), true) << method << " " << params.dump() << ": " << reply->dump();
    return reply->value("result", json());
  }
  json run(const std::string& command, const json& params = json::object()) {
    return call("engine.execute", {{"command", command}, {"params", params}});
  }
  json status() { return run("transport.status"); }
  // A new stereo audio track "Ramp" of the session, fed from the first
  // input pair and armed; its id.
  json armed_ramp() {
    const auto track = run("track.new", {{"kind", "audio"}, {"name", "Ramp"}, {"format", "stereo"}})["tracks"][0];
    run("track.input", {{"tracks", {track}}, {"input", "In 1-2"}});
    run("mix.record_arm", {{"tracks", {track}}, {"value", true}});
    return track;
  }
  // JACK running and the program started on it with a new project `name`
  // holding an armed "Ramp" track (its id in `track`), its takes read back
  // with ffmpeg.
  void start_armed_session(const std::string& name, json& track) {
    playback_test::require_tool("/usr/bin/ffmpeg");
    ASSERT_TRUE(jack().start()) << "jackd (scripts/setup installs jackd2) did not start";
    start_program();
    run("session.new", {{"name", name}});
    track = armed_ramp();
  }
  // Once the feeder played its `frames` (polled `tries` times, 10 ms apart),
  // stops the take; the project's one source holds the ramp sample for
  // sample from where its first value appears (`missing` says it never does).
  void stop_take_holding_ramp(Feeder& feeder, std::uint64_t frames, int tries, const char* missing) {
    for (int i = 0; i < tries && feeder.fed() < frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(feeder.fed(), frames);
    stop_once_played_through(feeder);
    const json session = call("session.inspect");
    ASSERT_EQ(session["sources"].size(), 1U) << session.dump();
    const auto samples = playback_test::ffmpeg_samples(session["sources"][0]["path"].get<std::string>());
    const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v == ramp_value(0); });
    ASSERT_NE(first, samples.end()) << missing;
    const auto begin = static_cast<std::size_t>(first - samples.begin());
    ASSERT_LE(begin + frames * 2, samples.size());
    for (std::uint64_t k = 0; k < frames; ++k) ASSERT_EQ(samples[begin + 2 * k], ramp_value(k)) << "frame " << k;
  }
  // Stops the take once the feeder has played all it was given and the
  // server has begun the cycle after its last: our input has taken that
  // period by then.
  void stop_once_played_through(const Feeder& feeder) {
    for (int i = 0; i < 1000 && !feeder.played_through(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(feeder.played_through()) << "the server began no cycle after the feeder's last";
    run("transport.stop");
    EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);
  }
  // Starts recording and, once the take runs, plays the feeder's `frames`
  // into the input; whether all of them went within six seconds.
  bool record_fed(Feeder& feeder, std::uint64_t frames) {
    run("transport.record");
    EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
    feeder.start();
    for (int i = 0; i < 600 && feeder.fed() < frames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return feeder.fed() == frames;
  }
  // The status line once `done` holds for it, or as it is after `seconds`.
  std::string wait_status_line(const std::function<bool(const std::string&)>& done, double seconds) {
    std::string last;
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
      last = call("ui.inspect")["status"].get<std::string>();
      if (done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  // Waits up to `seconds` for the transport status to satisfy `done`.
  // The session once `done` holds for it, or as it is after `seconds`.
  json wait_session(const std::function<bool(const json&)>& done, double seconds) {
    json last;
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
      last = call("session.inspect");
      if (done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  // The MIDI inputs the program offers, asked until `port` is among them
  // (for up to 10 s), as the last answer gave them.
  std::vector<std::string> midi_inputs_once_listed(const std::string& port) {
    std::vector<std::string> inputs;
    for (int tries = 0; tries < 100; ++tries) {
      inputs.clear();
      const json devices = run("setup.midi_input_devices", {{"value", false}})["devices"];
      for (const auto& device : devices) inputs.push_back(device["port"].get<std::string>());
      if (std::find(inputs.begin(), inputs.end(), port) != inputs.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return inputs;
  }
  json wait_status(const std::function<bool(const json&)>& done, double seconds) {
    json last;
    for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
      last = status();
      if (done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  // The lists of the device watch the program has taken so far.
  std::uint64_t device_lists_taken() {
    const json taken = run("ui.audio_device")["device_lists_taken"];
    return taken.is_number_unsigned() ? taken.get<std::uint64_t>() : 0;
  }
  // Waits until the program has taken `count` lists of the device watch (it
  // lists every three seconds; up to fifteen); whether it has.
  bool device_lists_reach(std::uint64_t count) {
    for (int i = 0; i < 300; ++i) {
      if (device_lists_taken() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string log_text() const {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "home")) {
      if (entry.path().extension() == ".log") all += read_file(entry.path());
    }
    return all;
  }

  std::unique_ptr<Program> program_;
  std::unique_ptr<LiveJack> jack_;
  bool silence_shown_ = false;
};

// (a) A session made through the commands plays through JACK what the offline
// render of the same session holds, and the transport status follows the player.
TEST_F(LiveSession, PlaybackThroughJackIsTheOfflineMix) {
  playback_test::require_tool("/usr/bin/sox");
  playback_test::require_tool("/usr/bin/ffprobe");
  playback_test::require_tool("/usr/bin/ffmpeg");
  playback_test::require_tool("/usr/bin/python3");
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";

  const fs::path wav = dir_ / "home" / "tone.wav";
  const fs::path smf = dir_ / "home" / "notes.mid";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + wav.string() + "' synth 2 sine 440 gain -6").c_str()),
            0);
  const std::string make_smf =
      "/usr/bin/python3 -c \"import mido\nm = mido.MidiFile(ticks_per_beat=480)\nt = mido.MidiTrack()\n"
      "m.tracks.append(t)\nt.append(mido.MetaMessage('set_tempo', tempo=500000))\nfor n in (60, 64, 67):\n"
      "    t.append(mido.Message('note_on', note=n, velocity=100, time=0))\n"
      "    t.append(mido.Message('note_off', note=n, velocity=0, time=480))\nm.save('" + smf.string() + "')\"";
  ASSERT_EQ(std::system(make_smf.c_str()), 0) << "python3-mido is needed by this test";

  start_program();
  // Settings that never named a device open the default one without a word.
  EXPECT_EQ(log_text().find("audio settings ignored"), std::string::npos) << log_text();
  run("session.new", {{"name", "Live"}});
  const auto tone = run("track.new", {{"kind", "audio"}, {"name", "Tone"}, {"format", "stereo"}})["tracks"][0];
  const auto keys =
      run("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})["tracks"][0];
  const auto imported = run("file.import_audio", {{"path", wav.string()}, {"track", tone}, {"new_tracks", false}, {"at", 0}});
  const auto clip = imported["imported"][0]["clip"];
  run("file.import_midi", {{"path", smf.string()}, {"track", keys}, {"at", 0}});
  run("edit.move_clips", {{"clips", {clip}}, {"to", 24000}});
  run("edit.separate", {{"tracks", {tone}}, {"at", 72000}});
  run("mix.volume", {{"tracks", {tone}}, {"db", -3.5}});
  run("mix.pan", {{"tracks", {tone}}, {"pan", -0.4}});
  run("mix.volume", {{"tracks", {keys}}, {"db", -6.0}});
  run("mix.insert", {{"track", tone}, {"slot", 0}, {"plugin", "eq_7band"}, {"params", {{"mid_gain", 6.0}}}});
  const json session = call("session.inspect");
  ASSERT_EQ(session["tracks"][0]["clips"].size(), 2U) << session.dump();
  const std::int64_t end = session["length_samples"].get<std::int64_t>();
  ASSERT_GT(end, 96000);

  // Located while stopped, the status says where the next play starts.
  run("transport.locate", {{"at", 12345}});
  EXPECT_EQ(status(), json({{"playing", false}, {"position", 12345}, {"recording", false}}));

  const fs::path mix = dir_ / "home" / "mix.wav";
  run("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32f"}});
  const auto probe = playback_test::ffprobe(mix);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->channels, 2U);
  EXPECT_EQ(probe->rate, 48000U);
  const auto rendered = playback_test::ffmpeg_samples(mix);
  ASSERT_EQ(rendered.size(), probe->frames * 2);
  const auto render_start = first_sound(rendered);
  ASSERT_TRUE(render_start);

  // A server that ran a cycle late (the machine too busy for it) loses or
  // repeats a period of what a client plays or hears, and says so: such a
  // pass cannot be judged sample by sample and is played again. A pass
  // without a late cycle must be the offline mix.
  std::string passes;
  bool matched = false;
  bool judged = false;
  for (int pass = 0; pass < 6 && !matched; ++pass) {
    Listener listener(48000 * 12);
    ASSERT_TRUE(listener.hears_our_output());
    const std::uint64_t late_before = listener.late_cycles();
    listener.set_on(true);
    run("transport.play", {{"from", 0}});
    std::int64_t last = -1;
    const json played = wait_status(
        [&](const json& s) {
          const auto at = s["position"].get<std::int64_t>();
          EXPECT_GE(at, last);  // the position only moves on while playing
          last = at;
          return at > end + 9600;
        },
        10.0);
    EXPECT_EQ(played["playing"], true);
    run("transport.stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listener.set_on(false);
    const std::uint64_t late = listener.late_cycles() - late_before;
    EXPECT_EQ(status()["playing"], false);

    std::vector<float> heard(listener.frames() * 2);
    for (std::size_t i = 0; i < listener.frames(); ++i) {
      heard[2 * i] = listener.left()[i];
      heard[2 * i + 1] = listener.right()[i];
    }
    const auto heard_start = first_sound(heard);
    ASSERT_TRUE(heard_start) << "peak heard " << listener.peak();
    const auto coarse = static_cast<std::ptrdiff_t>(*heard_start) - static_cast<std::ptrdiff_t>(*render_start);
    double best = -1.0;
    std::ptrdiff_t best_lag = coarse;
    for (std::ptrdiff_t lag = coarse - 16; lag <= coarse + 16; ++lag) {
      const double r = correlation(rendered, heard, lag);
      if (r > best) {
        best = r;
        best_lag = lag;
      }
    }
    passes += fmt::format(" pass {}: {:.7f} at lag {}, {} late cycles;", pass + 1, best, best_lag, late);
    matched = best >= 1.0 - 1e-4;
    if (!matched) {
      std::ofstream(dir_ / fmt::format("heard{}.f32", pass + 1), std::ios::binary)
          .write(reinterpret_cast<const char*>(heard.data()), static_cast<std::streamsize>(heard.size() * 4));
    }
    if (late == 0) {
      judged = true;
      break;
    }
  }
  if (!matched && !judged) {
    GTEST_SKIP() << "the server ran late in every pass, so no pass could be judged:" << passes;
  }
  EXPECT_TRUE(matched) << "correlation with the offline mix:" << passes << " what was heard is in " << dir_;

  // Located while playing, the player jumps there and the status follows it.
  // The player moves on while the answers travel: a loaded machine may take
  // longer than the half second allowed for the status to come back.
  run("transport.play", {{"from", 0}});
  const auto asked = std::chrono::steady_clock::now();
  run("transport.locate", {{"at", 96000}});
  const json jumped = status();
  const double travelled = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_EQ(jumped["playing"], true);
  EXPECT_GE(jumped["position"].get<std::int64_t>(), 96000);
  EXPECT_LT(jumped["position"].get<std::int64_t>(), 96000 + 24000 + static_cast<std::int64_t>(travelled * 48000.0))
      << "the locate and the status took " << travelled << " s";
  const std::int64_t from = jumped["position"].get<std::int64_t>();
  const json later = wait_status([&](const json& s) { return s["position"].get<std::int64_t>() > from; }, 5.0);
  EXPECT_GT(later["position"].get<std::int64_t>(), from);
  run("transport.stop");
  // Quit while the server still runs: the server stops when `jack` goes out of scope.
  program_->end();
}

// (b) A ramp fed into our input while recording becomes a clip holding
// exactly that ramp; undo takes the clip away.
// The pages of a file that the page cache holds, and all its pages.
std::pair<std::size_t, std::size_t> cached_pages(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {0, 0};
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size + page - 1) / page;
  std::size_t held = 0;
  void* map = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (map != MAP_FAILED) {
    std::vector<unsigned char> in(pages);
    if (::mincore(map, size, in.data()) == 0) held = static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char b) { return b & 1; }));
    ::munmap(map, size);
  }
  ::close(fd);
  return {held, pages};
}

// Writes the file's pages out and asks the kernel to drop them from the page
// cache (which needs no privilege while no process has them mapped).
void drop_from_page_cache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The memory a process has locked in its mappings of the files in `folder`,
// and whether it may lock at least `bytes` (RLIMIT_MEMLOCK, or the privilege
// to pass it), as /proc tells.
std::uint64_t locked_in(pid_t pid, const fs::path& folder) {
  std::ifstream smaps(fmt::format("/proc/{}/smaps", pid));
  const std::string prefix = folder.string() + "/";
  std::uint64_t locked = 0;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      const auto path = line.find('/');
      inside = path != std::string::npos && line.compare(path, prefix.size(), prefix) == 0;
    } else if (inside && line.starts_with("Locked:")) {
      locked += std::stoull(line.substr(7)) * 1024;
    }
  }
  return locked;
}
bool may_lock(pid_t pid, std::uint64_t bytes) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("CapEff:") && ((std::stoull(line.substr(7), nullptr, 16) >> 14) & 1U) != 0) return true;
  }
  std::ifstream limits(fmt::format("/proc/{}/limits", pid));
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max locked memory")) continue;
    std::istringstream fields(line.substr(17));
    std::string soft;
    fields >> soft;
    return soft == "unlimited" || std::stoull(soft) >= 2 * bytes;
  }
  return false;
}

// The machine's processor time so far, from /proc/stat: all of it and the idle part.
struct MachineTimes {
  std::uint64_t all = 0;
  std::uint64_t idle = 0;
};
// Of the processors this test may use: a test kept to two processors of a
// larger machine sees them busy while the machine as a whole stays idle.
MachineTimes machine_times() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  const bool kept = sched_getaffinity(0, sizeof mine, &mine) == 0;
  std::ifstream stat("/proc/stat");
  MachineTimes out;
  for (std::string line; std::getline(stat, line);) {
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int cpu = -1;
    fields >> cpu;
    if (kept && (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mine))) continue;
    std::uint64_t field = 0;
    for (int i = 0; i < 8 && fields >> field; ++i) {
      out.all += field;
      if (i == 3 || i == 4) out.idle += field;  // idle and waiting for the disk
    }
  }
  return out;
}
// The share of the machine's processor time that was busy between two readings.
double busy_share(const MachineTimes& from, const MachineTimes& to) {
  const std::uint64_t all = to.all - from.all;
  return all == 0 ? 0.0 : 1.0 - static_cast<double>(to.idle - from.idle) / static_cast<double>(all);
}
// How loaded the machine was, when since `since` it had more work than the
// processors this test may use; nothing when it had not. The load average
// lags by a minute, so a run of tests that has just started is judged too
// by how busy the processors were meanwhile.
std::optional<std::string> machine_loaded_since(const MachineTimes& since) {
  double load = 0.0;
  std::ifstream("/proc/loadavg") >> load;
  cpu_set_t mine;
  CPU_ZERO(&mine);
  const int processors = sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : 1;
  const double busy = busy_share(since, machine_times());
  if (load <= static_cast<double>(processors) && busy <= 0.5) return std::nullopt;
  return fmt::format("a machine loaded at {}, its processors {} % busy", load, static_cast<int>(busy * 100));
}

// A project reopened in a fresh program after its decoded caches left the
// page cache plays through JACK at 256 frames with every block's audio in
// memory before the audio thread reads it (its pages ahead of the playhead
// locked where the machine allows): no late read, and (in a pass the
// machine did not hold up) no missed cycle.
TEST_F(LiveSession, PlaybackFromCachesOutOfThePageCacheReadsNothingLate) {
  playback_test::require_tool("/usr/bin/sox");
  ASSERT_TRUE(jack().start(256)) << "jackd (scripts/setup installs jackd2) did not start";
  const std::map<std::string, std::string> env{{"XDG_CACHE_HOME", (dir_ / "cache").string()}};
  const fs::path caches = dir_ / "cache" / "DAVUD FREE" / "Decoded Audio";
  const fs::path project = dir_ / "home" / "Cold.kelx";
  constexpr int kTracks = 4;
  constexpr int kSeconds = 40;

  start_program(env);
  run("session.new", {{"name", "Cold"}});
  for (int t = 0; t < kTracks; ++t) {
    const fs::path wav = dir_ / "home" / fmt::format("tone{}.wav", t);
    ASSERT_EQ(std::system(fmt::format("/usr/bin/sox -n -r 48000 -c 2 -b 24 '{}' synth {} sine {} gain -18",
                                      wav.string(), kSeconds, 220 + 110 * t)
                              .c_str()),
              0);
    const auto track = run("track.new", {{"kind", "audio"}, {"name", fmt::format("T{}", t)}, {"format", "stereo"}});
    run("file.import_audio",
        {{"path", wav.string()}, {"track", track["tracks"][0]}, {"new_tracks", false}, {"at", 0}});
  }
  run("session.save_as", {{"path", project.string()}});
  program_.reset();

  // The saved project's float copies are what its audio is read from in
  // place, with their indexes in the cache folder.
  const fs::path audio_files = project.parent_path() / "Audio Files";
  std::vector<fs::path> files;
  for (const fs::path& folder : {caches, audio_files}) {
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), static_cast<std::size_t>(kTracks));
  for (const auto& file : files) {
    drop_from_page_cache(file);
    EXPECT_EQ(cached_pages(file).first, 0U) << file << " stayed in the page cache";
  }

  start_program(env);
  run("session.open", {{"path", project.string()}});
  const json device = run("ui.audio_device")["device"];
  ASSERT_EQ(device["silent"], false) << device.dump();
  // Open and the read-ahead at the playhead bring in little: most of what plays is still on disk.
  std::size_t held = 0;
  std::size_t pages = 0;
  for (const auto& file : files) {
    const auto [in, all] = cached_pages(file);
    held += in;
    pages += all;
  }
  EXPECT_LT(held, pages / 2) << "the open read the caches whole";

  // A pass the machine held up (a late server cycle) cannot show a missed
  // block of ours and is played again, further on, over audio still on disk
  // past the window its start made resident.
  std::string passes;
  bool clean = false;
  const MachineTimes before_passes = machine_times();
  for (int pass = 0; pass < 6 && !clean; ++pass) {
    Listener listener(48000 * 12);
    ASSERT_TRUE(listener.hears_our_output());
    const std::uint64_t late_before = listener.late_cycles();
    listener.set_on(true);
    const std::int64_t from = std::int64_t{48000} * 6 * pass;
    run("transport.play", {{"from", from}});
    const json played =
        wait_status([&](const json& s) { return s["position"].get<std::int64_t>() > from + 48000 * 9 / 2; }, 15.0);
    EXPECT_EQ(played["playing"], true);
    // Three of the four seconds ahead of every playing clip at least are locked.
    const std::uint64_t window = std::uint64_t{kTracks} * 2 * 3 * 48000 * sizeof(float);
    const std::optional<pid_t> pid = program_->program_pid();
    ASSERT_TRUE(pid.has_value());
    if (may_lock(*pid, window)) {
      EXPECT_GE(locked_in(*pid, caches) + locked_in(*pid, audio_files), window) << "pass " << pass;
    }
    run("transport.stop");
    listener.set_on(false);
    const std::uint64_t late_cycles = listener.late_cycles() - late_before;
    EXPECT_EQ(run("ui.audio_device")["device"]["late_reads"], 0) << "pass " << pass;
    EXPECT_GT(listener.peak(), 0.01F) << "pass " << pass;
    passes += fmt::format(" pass {}: {} late cycles;", pass, late_cycles);
    clean = late_cycles == 0;
  }
  // On a machine with more work than the processors this test may use,
  // every pass may be held up by others: then no pass can show a missed
  // block of ours either way, and only the late reads above are judged.
  if (!clean) {
    if (const auto loaded = machine_loaded_since(before_passes)) {
      GTEST_SKIP() << "every pass had a late server cycle on " << *loaded << " in the passes:" << passes;
    }
  }
  EXPECT_TRUE(clean) << "every pass had a late server cycle:" << passes;
}

// What is played into the input once the program says it records is in the
// take from its first frame, placed where recording began; undo removes its
// clip. Input the audio system itself lost is told, and the take taken again.
TEST_F(LiveSession, ARecordedRampBecomesAClipThatUndoRemoves) {
  playback_test::require_tool("/usr/bin/ffprobe");
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Takes", track));

  // The player holds up the server's first cycle of this take, as a client
  // too slow for the period on a loaded machine does: the period it played
  // then may never reach our input, and the program says the audio system
  // fell behind, while recording and once the take is placed.
  constexpr std::uint64_t kHeldUp = 4096;
  Feeder feeder(kHeldUp);
  ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
  run("transport.locate", {{"at", 48000}});
  feeder.stall_as_it_starts(std::chrono::milliseconds(150));
  ASSERT_TRUE(record_fed(feeder, kHeldUp)) << "fed " << feeder.fed() << " of " << kHeldUp;
  const auto fell_behind = [](const std::string& text) {
    return text.find("audio system fell behind") != std::string::npos;
  };
  EXPECT_PRED1(fell_behind, wait_status_line(fell_behind, 3.0));
  stop_once_played_through(feeder);
  EXPECT_PRED1(fell_behind, call("ui.inspect")["status"].get<std::string>());
  ASSERT_EQ(call("session.inspect")["undo"], "Record");
  run("edit.undo");
  EXPECT_TRUE(call("session.inspect")["tracks"][0]["clips"].empty());

  // Taken again: a take begins as the program says it records, so what is
  // played from then on is in it from the first frame, sample for sample,
  // unless the server was late in one of its cycles too (the machine's
  // other work holds up a client): such a take is undone and taken again.
  constexpr std::uint64_t kFed = 48000;
  json session;
  fs::path take;
  std::string late_takes;
  bool clean = false;
  const MachineTimes before_takes = machine_times();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) run("edit.undo");
    run("transport.locate", {{"at", 48000}});
    feeder.rewind(kFed);
    const std::uint64_t late_before = feeder.late_cycles();
    ASSERT_TRUE(record_fed(feeder, kFed)) << "fed " << feeder.fed() << " of " << kFed;
    stop_once_played_through(feeder);
    session = call("session.inspect");
    const json& clips = session["tracks"][0]["clips"];
    ASSERT_EQ(clips.size(), 1U) << session.dump();
    const auto source = std::find_if(session["sources"].begin(), session["sources"].end(),
                                     [&](const json& s) { return s["id"] == clips[0]["source"]; });
    ASSERT_NE(source, session["sources"].end());
    take = (*source)["path"].get<std::string>();
    const auto fault = recorded_ramp_fault(playback_test::ffmpeg_samples(take), kFed);
    if (!fault) {
      clean = true;
      break;
    }
    const std::uint64_t late = feeder.late_cycles() - late_before;
    ASSERT_GT(late, 0U) << *fault << ", in a take no late cycle of the server touched";
    late_takes += fmt::format(" take {}: {} ({} late cycles);", attempt, *fault, late);
  }
  if (!clean) {
    if (const auto loaded = machine_loaded_since(before_takes)) {
      GTEST_SKIP() << "every take had a late server cycle on " << *loaded << ":" << late_takes;
    }
  }
  ASSERT_TRUE(clean) << "every take had a late server cycle:" << late_takes;

  const json& clips = session["tracks"][0]["clips"];
  EXPECT_EQ(clips[0]["start"], 48000);
  EXPECT_EQ(session["undo"], "Record");
  // The project was never saved: its takes went below the autosave folder.
  EXPECT_EQ(take.parent_path().filename(), "Audio Files") << take;
  EXPECT_EQ(take.parent_path().parent_path().filename(), "Takes") << take;
  EXPECT_EQ(take.parent_path().parent_path().parent_path().filename(), "Autosave") << take;
  const auto probe = playback_test::ffprobe(take);
  ASSERT_TRUE(probe) << take;
  EXPECT_EQ(probe->channels, 2U);
  EXPECT_EQ(probe->rate, 48000U);
  EXPECT_EQ(clips[0]["length"].get<std::uint64_t>(), probe->frames);

  run("edit.undo");
  EXPECT_TRUE(call("session.inspect")["tracks"][0]["clips"].empty());
  // Quit while the server still runs: the server stops when `jack` goes out of scope.
  program_->end();
}

// A patch the user makes into our input (as a patchbay makes it, with
// jack_connect from a client of its own) stands while the program follows
// the devices: the feeder's appearing as a device of its own reopens
// nothing, monitoring keeps sounding, a take started ten seconds later holds
// the whole performance, and when the feeder goes the program says so.
TEST_F(LiveSession, TheUsersOwnPatchIntoTheInputStandsWhileTheDevicesAreFollowed) {
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Patch", track));
  run("mix.input_monitor", {{"tracks", {track}}, {"value", true}});

  Feeder feeder(48000 * 20);
  ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
  Listener listener(48000 * 30);
  ASSERT_TRUE(listener.hears_our_output());
  listener.set_on(true);
  feeder.start();
  // Three rounds and more of the device watch, each seeing the feeder listed.
  std::vector<float> loudest_each_second;
  for (int second = 0; second < 10; ++second) {
    const std::size_t from = listener.frames();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::size_t to = listener.frames();
    float loudest = 0.0F;
    for (std::size_t i = from; i < to; ++i) loudest = std::max(loudest, std::abs(listener.left()[i]));
    loudest_each_second.push_back(loudest);
  }
  listener.set_on(false);
  EXPECT_TRUE(feeder.reaches(0, "davud-in:inport 0")) << log_text();
  EXPECT_TRUE(feeder.reaches(1, "davud-in:inport 1"));
  for (std::size_t s = 0; s < loudest_each_second.size(); ++s)
    EXPECT_GT(loudest_each_second[s], 0.0F) << "second " << s << " of monitoring was silent";
  EXPECT_EQ(count_of(log_text(), "audio input: "), 1U) << log_text();

  constexpr std::uint64_t kFed = 48000 * 3;
  run("transport.record");
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
  feeder.play_again(kFed);
  ASSERT_NO_FATAL_FAILURE(stop_take_holding_ramp(feeder, kFed, 600, "the take holds nothing of the performance"));

  // A device setting the user changes opens both streams again: the links
  // the user made to them are made again with them.
  run("ui.audio_device", {{"buffer_size", 1024}});
  for (int i = 0; i < 100 && count_of(log_text(), "audio input: ") < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(count_of(log_text(), "audio input: "), 2U) << log_text();
  EXPECT_TRUE(feeder.reaches(0, "davud-in:inport 0"));
  EXPECT_TRUE(feeder.reaches(1, "davud-in:inport 1"));
  EXPECT_TRUE(listener.hears_from("davud-out:outport 0"));

  // The player goes: the program tells what of the user's patch is gone.
  feeder.leave();
  const json told = [&] {
    json ui;
    for (int i = 0; i < 100; ++i) {
      ui = call("ui.inspect");
      if (ui["status"].get<std::string>().find("feeder") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ui;
  }();
  EXPECT_EQ(told["status"], "\u201cfeeder\u201d is gone: its connection into the input ended with it.");
  program_->end();
}

// A player of the user's own, started from a terminal as ecasound is, that
// connects itself into our input; ended when the test is done with it.
class SelfConnectingPlayer {
 public:
  SelfConnectingPlayer(const fs::path& file, const fs::path& log) {
    std::vector<std::string> argv = {"/usr/bin/ecasound", "-D", "-G:jack,eca,notransport", "-i:" + file.string(),
                                     "-o:jack,davud-in"};
    std::vector<std::string> env_texts = {"TERM=dumb"};
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with("TERM=")) env_texts.emplace_back(*e);
    }
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SelfConnectingPlayer() {
    if (pid_ > 0) davud_testing::stop_child(pid_, std::chrono::seconds(2));
  }
  SelfConnectingPlayer(const SelfConnectingPlayer&) = delete;
  SelfConnectingPlayer& operator=(const SelfConnectingPlayer&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The sounding stretch of interleaved stereo `samples`: its first and last
// frame louder than the silence around it.
std::optional<std::pair<std::size_t, std::size_t>> sounding(const std::vector<float>& samples) {
  const auto first = first_sound(samples);
  if (!first) return std::nullopt;
  std::size_t last = *first;
  for (std::size_t i = samples.size(); i-- > 2 * *first;) {
    if (std::abs(samples[i]) > 1e-3F) {
      last = i / 2;
      break;
    }
  }
  return std::pair{*first, last};
}

// A player that connects itself into our input while a track is armed
// through the control server (as ecasound -o:jack,davud-in does): the link
// stands for twenty seconds while the program follows the devices and no
// input is opened again meanwhile, and a take started ten seconds after the
// link was made holds the whole performance that follows, sample for
// sample, while input monitoring sounds it from its first moment to its last.
TEST_F(LiveSession, APlayerThatConnectsItselfIsRecordedWholeTenSecondsLater) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  playback_test::require_tool("/usr/bin/sox");
  playback_test::require_tool("/usr/bin/ecasound");
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  // 13 s of silence, a 4.5 s performance (a rising tone on each channel), 4 s of silence.
  const fs::path file = dir_ / "home" / "performance.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -e floating-point -b 32 '" + file.string() +
                         "' synth 4.5 sine 220-1760 sine 330-2640 gain -6 pad 13 4")
                            .c_str()),
            0);
  const std::vector<float> source = playback_test::ffmpeg_samples(file);
  const auto performance = sounding(source);
  ASSERT_TRUE(performance.has_value());

  start_program();
  run("session.new", {{"name", "Patch"}});
  const auto track = armed_ramp();
  run("mix.input_monitor", {{"tracks", {track}}, {"value", true}});
  Listener listener(48000 * 30);
  ASSERT_TRUE(listener.hears_our_output());

  // The armed track opens the input: the player finds our ports when it starts.
  for (int i = 0; i < 200 && !listener.sees_port("davud-in:inport 1"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(listener.sees_port("davud-in:inport 1")) << "the armed track did not open the input";
  SelfConnectingPlayer player(file, dir_ / "ecasound.txt");
  ASSERT_TRUE(player.started());
  const auto linked = [&] {
    return listener.sees_link("eca:out_1", "davud-in:inport 0") && listener.sees_link("eca:out_2", "davud-in:inport 1");
  };
  for (int i = 0; i < 200 && !linked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(linked()) << "ecasound did not connect itself: " << read_file(dir_ / "ecasound.txt");
  const auto patched = std::chrono::steady_clock::now();
  // Watches the link until `seconds` after it was made; the first moment it was gone.
  const auto link_stands_until = [&](int seconds) -> std::optional<double> {
    while (std::chrono::steady_clock::now() < patched + std::chrono::seconds(seconds)) {
      if (!linked()) return std::chrono::duration<double>(std::chrono::steady_clock::now() - patched).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
  };
  const auto gone_before_take = link_stands_until(10);
  EXPECT_FALSE(gone_before_take) << "the link was gone " << *gone_before_take << " s after it was made\n" << log_text();

  run("transport.record");
  listener.set_on(true);
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
  const auto gone_while_recording = link_stands_until(20);
  EXPECT_FALSE(gone_while_recording) << "the link was gone " << *gone_while_recording << " s after it was made\n"
                                     << log_text();
  run("transport.stop");
  listener.set_on(false);
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);
  EXPECT_EQ(count_of(log_text(), "audio input: "), 1U) << "the input was opened again:\n" << log_text();

  // The take: the whole performance, where it sounded, sample for sample.
  const json session = call("session.inspect");
  ASSERT_EQ(session["sources"].size(), 1U) << session.dump();
  const auto take = playback_test::ffmpeg_samples(session["sources"][0]["path"].get<std::string>());
  const auto recorded = sounding(take);
  ASSERT_TRUE(recorded.has_value()) << "the take holds nothing of the performance";
  const std::size_t length = performance->second - performance->first + 1;
  EXPECT_EQ(recorded->second - recorded->first + 1, length) << "the take sounds for a length other than the performance";
  ASSERT_LE(2 * (recorded->first + length), take.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < 2 * length; ++i) {
    if (take[2 * recorded->first + i] != source[2 * performance->first + i]) ++differing;
  }
  EXPECT_EQ(differing, 0U) << "of " << 2 * length << " samples of the performance";

  // Monitoring sounded it all: every tenth of a second of it reached our output.
  std::vector<float> heard;
  heard.reserve(2 * listener.frames());
  for (std::size_t i = 0; i < listener.frames(); ++i) {
    heard.push_back(listener.left()[i]);
    heard.push_back(listener.right()[i]);
  }
  const auto monitored = sounding(heard);
  ASSERT_TRUE(monitored.has_value()) << "monitoring sounded nothing of the performance";
  EXPECT_GE(monitored->second - monitored->first + 1, length - 1024);
  std::vector<std::size_t> quiet;
  for (std::size_t at = monitored->first; at + 4800 <= monitored->first + length && at + 4800 <= listener.frames();
       at += 4800) {
    double sum = 0.0;
    for (std::size_t i = at; i < at + 4800; ++i) sum += double(listener.left()[i]) * listener.left()[i];
    if (std::sqrt(sum / 4800.0) < 0.05) quiet.push_back((at - monitored->first) / 4800);
  }
  EXPECT_TRUE(quiet.empty()) << "tenths of a second of the performance that monitoring left quiet: "
                             << fmt::format("{}", quiet);
  program_->end();
}

// A player started and patched into our input while a take already runs
// (the user connects it mid-take): the take holds what it played from the
// patch on, sample for sample, and once the take ends the program, which
// held back the device news meanwhile, opens nothing again and the patch
// stands.
TEST_F(LiveSession, APatchMadeWhileRecordingIsRecordedAndStandsAfterTheTake) {
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Rolling", track));
  run("transport.record");
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  constexpr std::uint64_t kFed = 48000 * 4;
  Feeder feeder(kFed);
  ASSERT_TRUE(feeder.feeds_our_input()) << "no input to patch into while recording";
  feeder.start();
  ASSERT_NO_FATAL_FAILURE(
      stop_take_holding_ramp(feeder, kFed, 800, "the take holds nothing of what was played after the patch"));

  // Two rounds of the device watch after the take, with the news held during it.
  ASSERT_TRUE(device_lists_reach(device_lists_taken() + 2)) << "the device watch listed nothing after the take";
  EXPECT_TRUE(feeder.reaches(0, "davud-in:inport 0")) << log_text();
  EXPECT_TRUE(feeder.reaches(1, "davud-in:inport 1"));
  EXPECT_EQ(count_of(log_text(), "audio input: "), 1U) << log_text();
  program_->end();
}

// Loop recording: the input is written whole into one take file, and each
// pass over the loop becomes a clip of that file on a version of its own,
// so that a performance longer than the loop is kept across the passes.
TEST_F(LiveSession, ALoopRecordingKeepsTheWholePerformanceInItsPasses) {
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Loop", track));
  constexpr std::int64_t kLoopStart = 48000, kPass = 96000;
  run("edit.select", {{"start", kLoopStart}, {"end", kLoopStart + kPass}});
  run("options.loop_record", {{"value", true}});

  // Three seconds played over a two-second loop, stopped near the end of the second pass.
  constexpr std::uint64_t kFed = 144000;
  Feeder feeder(kFed);
  ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
  ASSERT_TRUE(record_fed(feeder, kFed)) << "fed " << feeder.fed() << " of " << kFed;
  wait_status([](const json& s) { return s["position"].get<std::int64_t>() >= kLoopStart + kPass - 4800; }, 3.0);
  run("transport.stop");
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);
  EXPECT_EQ(call("ui.inspect")["status"], "Loop-recorded 2 take(s)");

  // Each version holds one pass: the loop's place, the next stretch of the file.
  const json session = call("session.inspect");
  ASSERT_EQ(session["tracks"][0]["clipsets"], 2) << session["tracks"][0].dump();
  std::int64_t covered = 0;
  for (std::size_t v = 0; v < 2; ++v) {
    run("track.clipset_select", {{"tracks", {track}}, {"index", v}});
    const json clips = call("session.inspect")["tracks"][0]["clips"];
    ASSERT_EQ(clips.size(), 1U) << "version " << v << ": " << clips.dump();
    EXPECT_EQ(clips[0]["start"], kLoopStart) << "version " << v;
    EXPECT_EQ(clips[0]["offset"], covered) << "version " << v;
    // The first pass is whole; the second ends where recording stopped.
    if (v == 0) {
      EXPECT_EQ(clips[0]["length"], kPass);
    }
    EXPECT_LE(clips[0]["length"].get<std::int64_t>(), kPass) << "version " << v;
    covered += clips[0]["length"].get<std::int64_t>();
  }
  // The file holds the performance unbroken, and the passes cover all of it.
  ASSERT_EQ(session["sources"].size(), 1U) << session["sources"].dump();
  const auto samples = playback_test::ffmpeg_samples(session["sources"][0]["path"].get<std::string>());
  const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
  ASSERT_NE(first, samples.end());
  const auto begin = static_cast<std::size_t>(first - samples.begin());
  ASSERT_EQ(begin % 2, 0U);
  ASSERT_LE(begin / 2 + kFed, static_cast<std::uint64_t>(covered));
  ASSERT_LE(begin + kFed * 2, samples.size());
  for (std::uint64_t k = 0; k < kFed; ++k) ASSERT_EQ(samples[begin + 2 * k], ramp_value(k)) << "frame " << k;
  program_->end();
}

// Recording while loop playback runs: every sample played lands in the take
// once and in order. Pressed while the loop already plays, the take's passes
// go round the loop as when recording starts at its start: the first from
// where Record was pressed to the loop's end, each later one on a version of
// its own from the loop's start, together the whole performance. Started
// from the stopped transport (loop recording off), the take runs straight on.
TEST_F(LiveSession, ARecordingDuringLoopPlaybackKeepsTheWholePerformance) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  start_program();
  constexpr std::int64_t kLoopStart = 48000, kPass = 24000, kLoopEnd = kLoopStart + kPass;
  // Three quarters of a second played over a half-second loop.
  constexpr std::uint64_t kFed = 36000;
  struct Case {
    const char* name;
    bool punch_in;     // recording starts while the loop already plays
    bool loop_record;  // the loop ring on the Record key too
  };
  for (const Case& c : {Case{"punched in while looping", true, false}, Case{"started from stopped", false, false},
                        Case{"punched in while looping, loop recording on", true, true}}) {
    // A take the audio system fell behind in (the program says so) may miss
    // input through no fault of its own: a machine that busy gets the case again.
    for (int attempt = 1;; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
      run("session.new", {{"name", "Ring"}});
      const auto track = armed_ramp();
      run("edit.select", {{"start", kLoopStart}, {"end", kLoopEnd}});
      run("options.loop_playback", {{"value", true}});
      run("options.loop_record", {{"value", c.loop_record}});
      Feeder feeder(kFed);
      ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
      if (c.punch_in) {
        run("transport.play");
        wait_status([](const json& s) { return s["position"].get<std::int64_t>() >= kLoopStart + kPass / 2; }, 3.0);
      }
      ASSERT_TRUE(record_fed(feeder, kFed)) << "fed " << feeder.fed() << " of " << kFed;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      run("transport.stop");
      EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);

      const std::string told = call("ui.inspect")["status"].get<std::string>();
      if (attempt < 3 && told.find("the audio system fell behind") != std::string::npos) {
        std::cout << c.name << ": " << told << "; once more\n";
        continue;
      }
      const json session = call("session.inspect");
      ASSERT_EQ(session["sources"].size(), 1U) << session["sources"].dump();
      const auto samples = playback_test::ffmpeg_samples(session["sources"][0]["path"].get<std::string>());
      const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
      ASSERT_NE(first, samples.end());
      const auto begin = static_cast<std::size_t>(first - samples.begin());
      ASSERT_EQ(begin % 2, 0U);
      ASSERT_LE(begin + kFed * 2, samples.size());
      for (std::uint64_t k = 0; k < kFed; ++k) ASSERT_EQ(samples[begin + 2 * k], ramp_value(k)) << "frame " << k;

      if (!c.punch_in) {
        EXPECT_EQ(told, "Recorded 1 clip(s)") << log_text();
        const json& clips = session["tracks"][0]["clips"];
        ASSERT_EQ(clips.size(), 1U) << session.dump();
        // At the loop start, showing the whole performance from the file's start.
        EXPECT_EQ(clips[0]["start"], kLoopStart);
        EXPECT_EQ(clips[0]["offset"], 0);
        EXPECT_EQ(clips[0]["length"].get<std::uint64_t>(), samples.size() / 2) << clips[0].dump();
        break;
      }
      EXPECT_TRUE(told.starts_with("Loop-recorded ")) << told << "\n" << log_text();
      const auto versions = session["tracks"][0]["clipsets"].get<std::size_t>();
      ASSERT_GE(versions, 2U) << session["tracks"][0].dump();
      std::int64_t covered = 0;
      for (std::size_t v = 0; v < versions; ++v) {
        run("track.clipset_select", {{"tracks", {track}}, {"index", v}});
        const json clips = call("session.inspect")["tracks"][0]["clips"];
        ASSERT_EQ(clips.size(), 1U) << "version " << v << ": " << clips.dump();
        const auto start = clips[0]["start"].get<std::int64_t>();
        const auto length = clips[0]["length"].get<std::int64_t>();
        EXPECT_EQ(clips[0]["offset"], covered) << "version " << v;
        if (v == 0) {
          // From where Record was pressed, within the loop, to the loop's end.
          EXPECT_GE(start, kLoopStart);
          EXPECT_EQ(start + length, kLoopEnd) << clips[0].dump();
        } else {
          EXPECT_EQ(start, kLoopStart) << "version " << v;
          if (v + 1 < versions) {
            EXPECT_EQ(length, kPass) << "version " << v;
          }
          EXPECT_LE(length, kPass) << "version " << v;
        }
        covered += length;
      }
      // The passes hold the whole performance.
      EXPECT_GE(static_cast<std::uint64_t>(covered), begin / 2 + kFed);
      break;
    }
  }

  // Pressed once the loop has gone round (its length no whole number of the
  // audio side's blocks), each pass still lies where it was heard: our own
  // output, a ramp whose every value names the frame it plays at, recorded
  // back through our input, holds at each frame of every version the value
  // played there.
  for (int attempt = 1;; ++attempt) {
    SCOPED_TRACE("punched in after the loop went round, attempt " + std::to_string(attempt));
    run("session.new", {{"name", "Heard"}});
    const fs::path raw = dir_ / "home" / "ramp.f32", heard = dir_ / "home" / "Heard.wav";
    {
      std::vector<float> frames;
      for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(2 * kLoopEnd); ++k)
        frames.insert(frames.end(), 2, ramp_value(k));
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(frames.data()),
                 static_cast<std::streamsize>(frames.size() * sizeof(float)));
    }
    playback_test::require_tool("/usr/bin/sox");
    ASSERT_EQ(std::system(fmt::format("/usr/bin/sox -t f32 -r 48000 -c 2 '{}' -e floating-point -b 32 '{}'",
                                      raw.string(), heard.string())
                              .c_str()),
              0);
    run("file.import_audio", {{"path", heard.string()}, {"new_tracks", true}});
    const auto track = armed_ramp();
    // Muted, the recording track sends nothing of its input back round.
    run("mix.mute", {{"tracks", {track}}, {"value", true}});
    run("edit.select", {{"start", kLoopStart}, {"end", kLoopEnd}});
    run("options.loop_playback", {{"value", true}});
    run("options.loop_record", {{"value", false}});
    jack_status_t opened{};
    jack_client_t* patch = jack_client_open("patch", JackNoStartServer, &opened);
    ASSERT_NE(patch, nullptr);
    const bool patched = connect_ports(patch, "davud-out:outport 0", "davud-in:inport 0") &&
                         connect_ports(patch, "davud-out:outport 1", "davud-in:inport 1");
    jack_client_close(patch);
    ASSERT_TRUE(patched) << "our output does not reach our input";
    // Each time the position goes back, the loop went round.
    std::int64_t last = 0;
    const auto went_round = [&](const json& s) {
      const auto now = s["position"].get<std::int64_t>();
      return std::exchange(last, now) > now;
    };
    run("transport.play");
    wait_status(went_round, 3.0);
    wait_status([](const json& s) { return s["position"].get<std::int64_t>() >= kLoopStart + kPass / 2; }, 3.0);
    run("transport.record");
    EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
    wait_status(went_round, 3.0);
    wait_status(went_round, 3.0);
    wait_status([](const json& s) { return s["position"].get<std::int64_t>() >= kLoopStart + kPass / 2; }, 3.0);
    run("transport.stop");
    EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);
    const std::string told = call("ui.inspect")["status"].get<std::string>();
    if (attempt < 3 && told.find("the audio system fell behind") != std::string::npos) {
      std::cout << "punched in after the loop went round: " << told << "; once more\n";
      continue;
    }
    const json session = call("session.inspect");
    ASSERT_EQ(session["sources"].size(), 2U) << session["sources"].dump();
    const auto& take = session["sources"][1];
    const auto samples = playback_test::ffmpeg_samples(take["path"].get<std::string>());
    const auto versions = session["tracks"][1]["clipsets"].get<std::size_t>();
    ASSERT_GE(versions, 3U) << session["tracks"][1].dump();
    for (std::size_t v = 0; v < versions; ++v) {
      run("track.clipset_select", {{"tracks", {track}}, {"index", v}});
      const json clips = call("session.inspect")["tracks"][1]["clips"];
      ASSERT_EQ(clips.size(), 1U) << "version " << v << ": " << clips.dump();
      const auto start = clips[0]["start"].get<std::int64_t>();
      const auto offset = clips[0]["offset"].get<std::size_t>();
      const auto length = clips[0]["length"].get<std::size_t>();
      ASSERT_LE((offset + length) * 2, samples.size()) << "version " << v;
      std::size_t elsewhere = 0;
      for (std::size_t j = 0; j < length; ++j) {
        elsewhere += samples[(offset + j) * 2] != ramp_value(static_cast<std::uint64_t>(start) + j) ? 1 : 0;
      }
      EXPECT_EQ(elsewhere, 0U) << "version " << v << " " << clips[0].dump() << ": its first frame was heard at "
                               << std::lround(samples[offset * 2] * 1048576.0F) - 1;
    }
    break;
  }
  program_->end();
}

// The project's folder swapped for a link to a folder outside every root as
// recording stops: the take is read back through the file it was written
// as, so it still becomes a clip, its audio kept with the project (to be
// written into it by the next save) rather than lost, and nothing is written
// where the link leads.
TEST_F(LiveSession, ATakeWhoseFolderIsSwappedAsRecordingStopsIsKept) {
  playback_test::require_tool("/usr/bin/ffprobe");
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  start_program();
  const fs::path project = dir_ / "home" / "Swapped";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(project);
  fs::create_directories(outside / "Audio Files");
  run("session.new", {{"name", "Swapped"}});
  const auto track = armed_ramp();
  run("session.save_as", {{"path", (project / "Swapped.kelx").string()}});

  constexpr std::uint64_t kFed = 24000;
  Feeder feeder(kFed);
  ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
  ASSERT_TRUE(record_fed(feeder, kFed)) << "fed " << feeder.fed() << " of " << kFed;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const std::vector<std::string> taken = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(project / "Audio Files")) names.push_back(entry.path().filename());
    return names;
  }();
  ASSERT_EQ(taken.size(), 1U) << "no take file was being written";
  // Written under a hidden name until it is complete: ".<its name>.recording".
  ASSERT_TRUE(taken[0].starts_with(".") && taken[0].ends_with(".recording")) << taken[0];
  const std::string take_name = taken[0].substr(1, taken[0].size() - 1 - std::string(".recording").size());
  fs::rename(project, dir_ / "home" / "Swapped moved");
  fs::create_directory_symlink(outside, project);
  run("transport.stop");
  EXPECT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["playing"], false);

  EXPECT_EQ(call("ui.inspect")["status"].get<std::string>(), "Recorded 1 clip(s)") << log_text();
  const json session = call("session.inspect");
  const json& clips = session["tracks"][0]["clips"];
  ASSERT_EQ(clips.size(), 1U) << session.dump();
  EXPECT_GE(clips[0]["length"].get<std::uint64_t>(), kFed);
  const auto source = std::find_if(session["sources"].begin(), session["sources"].end(),
                                   [&](const json& s) { return s["id"] == clips[0]["source"]; });
  ASSERT_NE(source, session["sources"].end());
  // The take file stays where it was written, and nothing went where the link leads.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "home" / "Swapped moved" / "Audio Files" / take_name));
  EXPECT_FALSE(fs::exists(dir_ / "home" / "Swapped moved" / "Audio Files" / taken[0]));
  EXPECT_TRUE(fs::is_empty(outside / "Audio Files"));
  // The project saved elsewhere gets the take's audio with it.
  const fs::path second = dir_ / "home" / "Second";
  fs::create_directories(second);
  run("session.save_as", {{"path", (second / "Second.kelx").string()}});
  std::vector<fs::path> written;
  if (fs::is_directory(second / "Audio Files")) {
    for (const auto& entry : fs::directory_iterator(second / "Audio Files")) written.push_back(entry.path());
  }
  ASSERT_EQ(written.size(), 1U) << "the take's audio was not saved with the project";
  const auto probe = playback_test::ffprobe(written[0]);
  ASSERT_TRUE(probe) << written[0];
  EXPECT_GE(probe->frames, kFed);
  EXPECT_TRUE(fs::is_empty(outside / "Audio Files"));
  program_->end();
}

// A server killed while recording: what was recorded up to there is a clip.
TEST_F(LiveSession, AServerKilledWhileRecordingKeepsTheTakeSoFar) {
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Cut", track));

  constexpr std::uint64_t kFed = 24000;
  Feeder feeder(kFed);
  ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
  ASSERT_TRUE(record_fed(feeder, kFed)) << "fed " << feeder.fed() << " of " << kFed;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  jack().kill_now();
  const json stopped = wait_status([](const json& s) { return s["recording"] == false; }, 8.0);
  EXPECT_EQ(stopped["recording"], false);
  EXPECT_EQ(stopped["playing"], false);

  const std::string log = log_text();
  EXPECT_EQ(count_of(log, "Recording stopped: "), 1U) << log;
  EXPECT_EQ(count_of(log, ". The take is kept up to there. "), 1U) << log;

  const json session = call("session.inspect");
  const json& clips = session["tracks"][0]["clips"];
  ASSERT_EQ(clips.size(), 1U) << session.dump();
  const auto source = std::find_if(session["sources"].begin(), session["sources"].end(),
                                   [&](const json& s) { return s["id"] == clips[0]["source"]; });
  ASSERT_NE(source, session["sources"].end());
  const auto samples = playback_test::ffmpeg_samples((*source)["path"].get<std::string>());
  auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
  ASSERT_NE(first, samples.end());
  const auto start = static_cast<std::size_t>(first - samples.begin());
  ASSERT_LE(start + kFed * 2, samples.size());
  for (std::uint64_t k = 0; k < kFed; ++k) ASSERT_EQ(samples[start + 2 * k], ramp_value(k)) << "frame " << k;
}

// A program killed while recording offers its autosave at the next start;
// recovering it brings back the track with the take written up to the kill,
// placed as a step that undo takes back.
TEST_F(LiveSession, AProgramKilledWhileRecordingIsRecoveredWithItsTake) {
  playback_test::require_tool("/usr/bin/ffprobe");
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Crash", track));

  constexpr std::uint64_t kFed = 48000 * 4;  // more than is fed before the kill
  {
    Feeder feeder(kFed);
    ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
    run("transport.locate", {{"at", 48000}});
    run("transport.record");
    ASSERT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
    feeder.start();
    // Long enough for the autosave writer (at most once a second) to have
    // written the state with the recording in it.
    for (int i = 0; i < 400 && feeder.fed() < 48000 * 3 / 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(feeder.fed(), 48000U);
    EXPECT_EQ(status()["recording"], true);
    ASSERT_TRUE(program_->kill_program());
  }
  const fs::path autosave_root = dir_ / "home" / ".config" / "DAVUD FREE" / "Autosave";
  ASSERT_TRUE(fs::exists(autosave_root));

  start_program();
  const json offered = run("app.leftovers");
  ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
  EXPECT_EQ(offered["leftovers"][0]["name"], "Crash");
  const json recovered = run("app.recover", {{"index", 0}});
  EXPECT_EQ(recovered["status"], "Recovered \u201CCrash\u201D. Save it to keep the changes.") << recovered.dump();

  const json session = call("session.inspect");
  ASSERT_EQ(session["tracks"].size(), 2U) << "the recorded track and the master bus: " << session.dump();
  EXPECT_EQ(session["tracks"][0]["name"], "Ramp");
  const json& clips = session["tracks"][0]["clips"];
  ASSERT_EQ(clips.size(), 1U) << session.dump();
  EXPECT_EQ(clips[0]["start"], 48000);
  const auto source = std::find_if(session["sources"].begin(), session["sources"].end(),
                                   [&](const json& s) { return s["id"] == clips[0]["source"]; });
  ASSERT_NE(source, session["sources"].end());
  const fs::path take = (*source)["path"].get<std::string>();
  const auto probe = playback_test::ffprobe(take);
  ASSERT_TRUE(probe) << take;
  EXPECT_EQ(probe->channels, 2U);
  EXPECT_EQ(probe->rate, 48000U);
  EXPECT_EQ(clips[0]["length"].get<std::uint64_t>(), probe->frames);
  // Whatever reached the file before the kill is the start of the ramp.
  const auto samples = playback_test::ffmpeg_samples(take);
  ASSERT_EQ(samples.size(), probe->frames * 2);
  auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
  ASSERT_NE(first, samples.end());
  const auto start = static_cast<std::size_t>(first - samples.begin());
  ASSERT_EQ(start % 2, 0U);
  const std::size_t written = (samples.size() - start) / 2;
  EXPECT_GE(written, 24000U) << "the take holds little of what was fed before the kill";
  for (std::uint64_t k = 0; k < written; ++k) {
    ASSERT_EQ(samples[start + 2 * k], ramp_value(k)) << "frame " << k << " of " << written;
    ASSERT_EQ(samples[start + 2 * k + 1], -ramp_value(k)) << "frame " << k << " of " << written;
  }

  EXPECT_EQ(session["undo"], "Record");
  run("edit.undo");
  const json undone = call("session.inspect");
  ASSERT_EQ(undone["tracks"].size(), 2U) << undone.dump();
  EXPECT_TRUE(undone["tracks"][0]["clips"].empty()) << undone.dump();

  // Quit on purpose, the unsaved work leaves no autosave behind: no folder
  // with a session or a lock, nothing offered at the next start.
  program_->end();
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(autosave_root)) {
    const std::string name = entry.path().filename().string();
    if (name == "lock" || name.starts_with("session.") || name == "recording.json") left.push_back(entry.path().string());
  }
  EXPECT_TRUE(left.empty()) << "left after a clean quit: " << fmt::format("{}", fmt::join(left, ", "));
  EXPECT_TRUE(davud_engine::autosave::leftovers(autosave_root).empty());
}

// A program killed at one moment after another of a recording: while a
// take is recorded nothing stands under its name, and after each kill every
// file under a take's name is whole. The next start offers the recording;
// accepting it brings the take back with every frame that reached the disk
// (the start of what was played, sample for sample) under its name, and
// declining it removes what the killed recording left. A take no offer names
// (the recording killed before the autosave held it) is finished under its
// name when its project is next opened. Nothing of a recording is left
// unnamed, and the files beside the takes that are not the program's stay as
// they were.
TEST_F(LiveSession, ARecordingKilledAtAnyMomentComesBackWholeOrGoesWhole) {
  playback_test::require_tool("/usr/bin/ffprobe");
  playback_test::require_tool("/usr/bin/ffmpeg");
  json track;
  ASSERT_NO_FATAL_FAILURE(start_armed_session("Kills", track));
  const fs::path project = dir_ / "home" / "Kills";
  const fs::path takes = project / "Audio Files";
  const fs::path autosaves = dir_ / "home" / ".config" / "DAVUD FREE" / "Autosave";
  fs::create_directories(project);
  run("session.save_as", {{"path", (project / "Kills.kelx").string()}});
  fs::create_directories(takes);
  // A user's files beside the takes, one of them of the form a take has while it is recorded.
  std::ofstream(takes / ".Ramp_09.wav.recording") << "the user's own";
  std::ofstream(takes / "notes.txt") << "the user's notes";

  constexpr std::int64_t kLoopStart = 48000, kPass = 48000;
  enum class Answer { Accept, Decline, NoOffer };
  struct Round {
    std::string moment;
    bool loop = false;
    std::uint64_t fed_before_kill = 0;  // frames the feeder played before the kill, at least
    Answer answer = Answer::Accept;
  };
  const std::vector<Round> rounds = {
      {"as soon as the recording's plan is on disk", false, 0, Answer::Accept},
      {"half a second into the performance", false, 24000, Answer::Accept},
      {"a second and a half into the performance", false, 72000, Answer::Decline},
      {"half a second into the loop's second pass", true, kPass + 24000, Answer::Accept},
      {"a second in, the plan then taken from the autosave", false, 48000, Answer::NoOffer},
  };
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(takes)) names.insert(entry.path().filename().string());
    return names;
  };
  const auto being_recorded = [&] {
    std::set<std::string> names;
    for (const auto& name : entries()) {
      if (name.starts_with(".Ramp_") && name.ends_with(".wav.recording") && name != ".Ramp_09.wav.recording") names.insert(name);
    }
    return names;
  };
  const auto plans_on_disk = [&] {
    std::vector<fs::path> plans;
    std::error_code error;
    for (fs::directory_iterator it(autosaves, error), end; !error && it != end; it.increment(error)) {
      if (fs::is_regular_file(it->path() / "recording.json")) plans.push_back(it->path() / "recording.json");
    }
    return plans;
  };
  // Every file under a take's name holds as many frames as its header says.
  const auto none_torn = [&] {
    for (const auto& name : entries()) {
      if (name.starts_with(".") || !name.ends_with(".wav")) continue;
      const auto probe = playback_test::ffprobe(takes / name);
      EXPECT_TRUE(probe) << name;
      if (probe) {
        EXPECT_EQ(fs::file_size(takes / name), 116 + probe->frames * 8) << name << " is torn";
      }
    }
  };

  std::string table = "\nkill point | came back | left on disk\n";
  Feeder feeder(0);
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    const Round& round = rounds[r];
    SCOPED_TRACE(round.moment);
    // Armed again after a start: arming is not part of what a file keeps.
    if (r > 0) run("mix.record_arm", {{"tracks", {track}}, {"value", true}});
    ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
    const std::set<std::string> before = entries();
    if (round.loop) {
      run("edit.select", {{"start", kLoopStart}, {"end", kLoopStart + kPass}});
      run("options.loop_record", {{"value", true}});
    } else {
      run("transport.locate", {{"at", 0}});
    }
    run("transport.record");
    ASSERT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
    if (round.fed_before_kill > 0) feeder.play_again(48000 * 10);
    for (int i = 0; i < 1000 && feeder.fed() < round.fed_before_kill; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 400 && plans_on_disk().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(plans_on_disk().empty()) << "the recording's plan never reached the autosave";
    const std::uint64_t fed = feeder.fed();
    const std::set<std::string> recording = being_recorded();
    ASSERT_EQ(recording.size(), 1U) << "one take being recorded";
    const std::string name = recording.begin()->substr(1, recording.begin()->size() - 1 - std::string(".recording").size());
    EXPECT_FALSE(fs::exists(takes / name)) << "nothing stands under the take's name while it is recorded";
    ASSERT_TRUE(program_->kill_program());
    const std::uint64_t fed_at_kill = feeder.fed();
    // The ramp stops with the program: what the next round's take begins with is that round's own playing.
    feeder.rewind(0);
    none_torn();
    EXPECT_FALSE(fs::exists(takes / name)) << "the killed take is under its name";
    if (round.answer == Answer::NoOffer) {
      for (const auto& plan : plans_on_disk()) fs::remove(plan);
    }

    start_program();
    const json offered = run("app.leftovers");
    ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
    EXPECT_EQ(offered["leftovers"][0]["recording"], round.answer != Answer::NoOffer) << offered.dump();
    std::string came_back;
    std::optional<json> source;  // the take's source in the session
    if (round.answer == Answer::Accept) {
      run("app.recover", {{"index", 0}});
      const json recovered = call("session.inspect");
      for (const auto& s : recovered["sources"]) {
        if (fs::path(s["path"].get<std::string>()).filename() == name) source = s;
      }
    } else {
      run("app.discard_leftover", {{"index", 0}});
      if (round.answer == Answer::Decline) {
        EXPECT_TRUE(being_recorded().empty()) << "declining removes the take";
      }
      if (round.answer == Answer::NoOffer) {
        EXPECT_EQ(being_recorded().size(), 1U) << "no offer names the take";
      }
      run("session.open", {{"path", (project / "Kills.kelx").string()}});
    }
    const bool named = fs::exists(takes / name);
    if (round.answer == Answer::Accept) {
      EXPECT_EQ(source.has_value(), named);
    }
    if (round.answer == Answer::Decline) {
      came_back = "nothing (declined)";
    } else if (!named) {
      // Killed before the take writer wrote its first frame: there is nothing to bring back.
      EXPECT_EQ(round.fed_before_kill, 0U) << "the take is not back: " << call("session.inspect").dump();
      came_back = "nothing (no whole frame had reached the disk)";
    } else {
      if (source) {
        EXPECT_EQ(fs::path((*source)["path"].get<std::string>()), takes / name);
      }
      const auto probe = playback_test::ffprobe(takes / name);
      ASSERT_TRUE(probe);
      const auto samples = playback_test::ffmpeg_samples(takes / name);
      ASSERT_EQ(samples.size(), probe->frames * 2);
      const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
      const std::size_t start = static_cast<std::size_t>(first - samples.begin());
      const std::size_t ramp = (samples.size() - start) / 2;
      if (round.fed_before_kill == 0) {
        EXPECT_EQ(first, samples.end()) << "nothing was played into this take";
      } else {
        ASSERT_EQ(start % 2, 0U);
        // Whatever reached the file is the start of what was played, sample for sample.
        for (std::uint64_t k = 0; k < ramp; ++k) {
          ASSERT_EQ(samples[start + 2 * k], ramp_value(k)) << "frame " << k << " of " << ramp;
          ASSERT_EQ(samples[start + 2 * k + 1], -ramp_value(k)) << "frame " << k << " of " << ramp;
        }
        EXPECT_LE(ramp, fed_at_kill);
        EXPECT_GE(ramp + 24000, fed) << "more than half a second of what was played before the kill is missing";
      }
      std::string placed_as = "the file alone, at the next open";
      if (source) {
        const json session = call("session.inspect");
        std::size_t clips = 0;
        std::int64_t placed = 0;
        for (const auto& clip : session["tracks"][0]["clips"]) {
          if (clip["source"] != (*source)["id"]) continue;
          ++clips;
          placed += clip["length"].get<std::int64_t>();
        }
        if (round.loop) {
          // The second pass is on a version of its own, from the loop's start.
          EXPECT_GE(probe->frames, static_cast<std::uint64_t>(kPass));
          EXPECT_GE(session["tracks"][0]["clipsets"].get<int>(), 2) << session["tracks"][0].dump();
          placed_as = "a clip per pass, the later on versions";
        } else {
          EXPECT_EQ(clips, 1U) << session["tracks"][0].dump();
          EXPECT_EQ(placed, static_cast<std::int64_t>(probe->frames));
          placed_as = "a clip";
        }
      }
      came_back = fmt::format("{}: {} frames, {} of the ramp's {} played", placed_as, probe->frames, ramp, fed_at_kill);
    }
    // Nothing of the recording is left unnamed, nothing of the user's is touched.
    EXPECT_TRUE(being_recorded().empty());
    EXPECT_EQ(read_file(takes / ".Ramp_09.wav.recording"), "the user's own");
    EXPECT_EQ(read_file(takes / "notes.txt"), "the user's notes");
    none_torn();
    std::set<std::string> added;
    for (const auto& entry : entries()) {
      if (!before.contains(entry)) added.insert(entry);
    }
    EXPECT_EQ(added, named ? std::set<std::string>{name} : std::set<std::string>{});
    table += fmt::format("{} | {} | {}\n", round.moment, came_back,
                         added.empty() ? "nothing new" : fmt::format("{}", fmt::join(added, ", ")));
    if (round.loop) run("options.loop_record", {{"value", false}});
  }
  std::printf("%s", table.c_str());
  program_->end();
}

// A never-saved session records below the settings folder, which nothing but
// the next start looks at. A take there that no recording plan names (the
// plan gone, or the whole autosave with it) is offered all the same:
// accepting it brings the take back on a track of its own from the start,
// declining it leaves nothing of it. Declining a recording whose stop was
// done before the kill, its plan still on disk, leaves no finished take in
// the folder that nothing names.
TEST_F(LiveSession, ANeverSavedSessionsTakesAreOfferedOrGoneNeverLeftBehind) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  ASSERT_TRUE(jack().start()) << "jackd (scripts/setup installs jackd2) did not start";
  const fs::path autosaves = dir_ / "home" / ".config" / "DAVUD FREE" / "Autosave";
  const fs::path takes = autosaves / "Loose" / "Audio Files";
  enum class Gone { Plan, WholeAutosave, Nothing };
  enum class Answer { Accept, Decline };
  struct Round {
    std::string moment;
    bool stopped = false;  // the stop was done before the kill
    Gone gone = Gone::Nothing;
    Answer answer = Answer::Accept;
  };
  const std::vector<Round> rounds = {
      {"killed while recording, the plan then gone, accepted", false, Gone::Plan, Answer::Accept},
      {"killed while recording, the plan then gone, declined", false, Gone::Plan, Answer::Decline},
      {"killed while recording, its whole autosave then gone, accepted", false, Gone::WholeAutosave, Answer::Accept},
      {"killed while recording, its whole autosave then gone, declined", false, Gone::WholeAutosave, Answer::Decline},
      {"killed once the stop was done, the plan still on disk, declined", true, Gone::Nothing, Answer::Decline},
      {"killed once the stop was done and autosaved, declined", true, Gone::Plan, Answer::Decline},
  };
  const auto runs = [&] {
    std::vector<fs::path> out;
    std::error_code error;
    for (fs::directory_iterator it(autosaves, error), end; !error && it != end; it.increment(error)) {
      if (fs::exists(it->path() / "lock")) out.push_back(it->path());
    }
    return out;
  };
  const auto plan_text = [&] {
    for (const fs::path& run : runs()) {
      if (fs::is_regular_file(run / "recording.json")) return read_file(run / "recording.json");
    }
    return std::string();
  };
  const auto entries = [&] {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(takes, error), end; !error && it != end; it.increment(error)) {
      names.insert(it->path().filename().string());
    }
    return names;
  };

  std::string table = "\nround | offered | left in the folder\n";
  Feeder feeder(0);
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.moment);
    // Each round from a start with nothing to offer.
    for (const fs::path& run : runs()) fs::remove_all(run);
    start_program();
    run("session.new", {{"name", "Loose"}});
    armed_ramp();
    ASSERT_TRUE(feeder.feeds_our_input()) << "the armed track did not open the input";
    const std::set<std::string> before = entries();
    run("transport.locate", {{"at", 0}});
    run("transport.record");
    ASSERT_EQ(wait_status([](const json& s) { return s["recording"] == true; }, 2.0)["recording"], true);
    feeder.play_again(48000 * 10);
    for (int i = 0; i < 1000 && feeder.fed() < 48000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string plan;
    for (int i = 0; i < 400 && plan.empty(); ++i) {
      plan = plan_text();
      if (plan.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(plan.empty()) << "the recording's plan never reached the autosave";
    if (round.stopped) {
      run("transport.stop");
      ASSERT_EQ(wait_status([](const json& s) { return s["recording"] == false; }, 2.0)["recording"], false);
      // The autosave after the stop drops the plan.
      for (int i = 0; i < 600 && round.gone == Gone::Plan && !plan_text().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    ASSERT_TRUE(program_->kill_program());
    std::set<std::string> recorded;
    for (const std::string& name : entries()) {
      if (!before.contains(name)) recorded.insert(name);
    }
    ASSERT_EQ(recorded.size(), 1U) << "one take: " << ::testing::PrintToString(recorded);
    const std::string left = *recorded.begin();
    const bool hidden = left.starts_with(".") && left.ends_with(".recording");
    EXPECT_EQ(hidden, !round.stopped) << left;
    const std::string name = hidden ? left.substr(1, left.size() - 1 - std::string(".recording").size()) : left;
    if (round.gone == Gone::Plan) {
      for (const fs::path& run : runs()) fs::remove(run / "recording.json");
    }
    if (round.gone == Gone::WholeAutosave) {
      for (const fs::path& run : runs()) fs::remove_all(run);
    }
    const bool plan_put_back = round.gone == Gone::Nothing && plan_text().empty();
    if (plan_put_back) {
      // The autosave after the stop came before the kill: the plan is put
      // back as a kill just before that write leaves it.
      const auto kept = runs();
      ASSERT_EQ(kept.size(), 1U);
      std::ofstream(kept[0] / "recording.json") << plan;
    }

    start_program();
    const json offered = run("app.leftovers");
    ASSERT_EQ(offered["leftovers"].size(), 1U) << offered.dump();
    EXPECT_EQ(offered["leftovers"][0]["name"], "Loose") << offered.dump();
    // Unfinished while a take is left under its kept name or a plan names it.
    EXPECT_EQ(offered["leftovers"][0]["recording"], !round.stopped || round.gone == Gone::Nothing) << offered.dump();
    if (round.answer == Answer::Accept) {
      run("app.recover", {{"index", 0}});
      const json session = call("session.inspect");
      const auto source = std::find_if(session["sources"].begin(), session["sources"].end(), [&](const json& s) {
        return fs::path(s["path"].get<std::string>()).filename() == name;
      });
      ASSERT_NE(source, session["sources"].end()) << session.dump();
      EXPECT_EQ(fs::path((*source)["path"].get<std::string>()), takes / name);
      std::size_t clips = 0;
      for (const auto& track : session["tracks"]) {
        for (const auto& clip : track["clips"]) {
          if (clip["source"] != (*source)["id"]) continue;
          ++clips;
          EXPECT_EQ(clip["start"], 0) << "placed from the start, where nothing says else";
        }
      }
      EXPECT_EQ(clips, 1U) << session.dump();
      // The take holds the start of what was played, sample for sample.
      const auto samples = playback_test::ffmpeg_samples(takes / name);
      const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0F; });
      ASSERT_NE(first, samples.end());
      const auto start = static_cast<std::size_t>(first - samples.begin());
      ASSERT_EQ(start % 2, 0U);
      ASSERT_GE((samples.size() - start) / 2, 24000U);
      for (std::uint64_t k = 0; k < 24000; ++k) {
        ASSERT_EQ(samples[start + 2 * k], ramp_value(k)) << "frame " << k;
        ASSERT_EQ(samples[start + 2 * k + 1], -ramp_value(k)) << "frame " << k;
      }
    } else {
      run("app.discard_leftover", {{"index", 0}});
    }
    EXPECT_TRUE(run("app.leftovers")["leftovers"].empty());
    std::set<std::string> added;
    for (const std::string& entry : entries()) {
      if (!before.contains(entry)) added.insert(entry);
    }
    EXPECT_EQ(added, round.answer == Answer::Accept ? std::set<std::string>{name} : std::set<std::string>{})
        << "left in the folder the session recorded into";
    table += fmt::format("{} | {} | {}{}\n", round.moment, offered["leftovers"][0].value("dir", std::string()) ==
                                                                (autosaves / "Loose").string()
                                                            ? "on its own"
                                                            : "with its session's work",
                         added.empty() ? "nothing" : fmt::format("{}", fmt::join(added, ", ")),
                         plan_put_back ? " (the plan put back after the autosave that followed the stop)" : "");
    program_->end();
  }
  std::printf("%s", table.c_str());
}

// (c) A server killed while playing is reported once; the program plays on
// its silent clock, and on a new server as soon as the user reconnects.
TEST_F(LiveSession, AKilledServerIsReportedOnceAndANewOneTakesOverWhenAsked) {
  playback_test::require_tool("/usr/bin/sox");
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  const fs::path wav = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + wav.string() + "' synth 10 sine 440 gain -6").c_str()),
            0);
  start_program();
  run("session.new", {{"name", "Lost"}});
  run("file.import_audio", {{"path", wav.string()}, {"at", 0}});

  run("transport.play", {{"from", 0}});
  wait_status([](const json& s) { return s["position"].get<std::int64_t>() > 24000; }, 5.0);
  jack.kill_now();
  const json stopped = wait_status([](const json& s) { return s["playing"] == false; }, 8.0);
  EXPECT_EQ(stopped["playing"], false);

  // The player hears of it first: the device layer watches the server under
  // its JACK streams and tells the stream at once. The stall rule (two
  // seconds without progress) and the device watch's next listing then have
  // nothing left to say.
  const std::string unavailable =
      "Playback stopped: \u201csystem\u201d is unavailable. Check the audio device, then use Reconnect in Studio "
      "\u203a Settings \u203a Audio. Now using \u201cNo audio device (silent)\u201d.";
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // later frames and listings say nothing more
  const std::string log = log_text();
  EXPECT_EQ(count_of(log, unavailable), 1U) << log;
  for (const char* other : {"stopped asking for audio", "was disconnected", "Audio: now using"}) {
    EXPECT_EQ(count_of(log, other), 0U) << other << " in:\n" << log;
  }
  EXPECT_EQ(count_of(read_file(dir_ / "err.txt"), unavailable), 1U);

  // The silent clock plays on.
  const json silent = run("ui.audio_device");
  EXPECT_EQ(silent["device"]["silent"], true) << silent.dump();
  run("transport.play", {{"from", 0}});
  const json ticking = wait_status([](const json& s) { return s["position"].get<std::int64_t>() > 4800; }, 3.0);
  EXPECT_EQ(ticking["playing"], true);
  run("transport.stop");

  // A new server: the user reconnects and play goes out through it.
  ASSERT_TRUE(jack.start());
  const json reopened = run("ui.audio_device", {{"output", nullptr}});
  EXPECT_EQ(reopened["device"]["silent"], false) << reopened.dump();
  EXPECT_EQ(reopened["device"]["name"], "system");
  Listener listener(48000 * 4);
  ASSERT_TRUE(listener.hears_our_output());
  listener.set_on(true);
  run("transport.play", {{"from", 0}});
  const json again = wait_status([](const json& s) { return s["position"].get<std::int64_t>() > 48000; }, 5.0);
  EXPECT_EQ(again["playing"], true);
  run("transport.stop");
  listener.set_on(false);
  EXPECT_GT(listener.frames(), 24000U);
  EXPECT_GT(listener.peak(), 0.25F);
}

// A server killed in one state the program can be in: the window draws and
// answers on, the user is told at once that the silent clock took over, a
// take recorded so far is kept, and quitting afterwards is prompt.
void LiveSession::kill_server_while(KillState state, const char* name) {
  using State = KillState;
  LiveJack& jack = this->jack();
  SCOPED_TRACE(name);
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  start_program();
  run("session.new", {{"name", "Kill"}});
  std::optional<Feeder> feeder;
  if (state == State::Recording) {
    const auto track = armed_ramp();
    feeder.emplace(48000 * 60);
    ASSERT_TRUE(feeder->feeds_our_input()) << "the armed track did not open the input";
    run("transport.record");
    feeder->start();
    for (int i = 0; i < 400 && feeder->fed() < 24000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (state == State::Playing) run("transport.play", {{"from", 0}});
  if (state != State::Stopped && state != State::Listing) {
    EXPECT_GT(wait_status([](const json& s) { return s["position"].get<std::int64_t>() > 24000; }, 5.0)["position"],
              24000);
  }
  const json before = call("ui.inspect");

  if (state == State::Listing) {
    ASSERT_TRUE(program_->send({{"id", 1}, {"method", "engine.execute"},
                                {"params", {{"command", "ui.audio_device"}, {"params", {{"list", true}}}}}}));
    jack.kill_now();
    const auto listed = program_->ask_reply();
    ASSERT_TRUE(listed) << "the listing made while the server went never answered: " << read_file(dir_ / "err.txt");
  } else {
    jack.kill_now();
  }
  // The user sees at once what happened and what plays now.
  const auto silent = [&] {
    for (int i = 0; i < 200; ++i) {
      if (run("ui.audio_device")["device"]["silent"] == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(silent()) << "the silent clock did not take over within 10 s: " << read_file(dir_ / "err.txt");
  const json after = call("ui.inspect");
  EXPECT_NE(after["status"].get<std::string>().find("\u201csystem\u201d"), std::string::npos) << after["status"];
  EXPECT_NE(after["status"].get<std::string>().find("\u201cNo audio device (silent)\u201d"), std::string::npos)
      << after["status"];
  EXPECT_GT(after["frame_count"].get<std::int64_t>(), before["frame_count"].get<std::int64_t>());
  if (state == State::Recording) {
    const json session = call("session.inspect");
    EXPECT_EQ(session["tracks"][0]["clips"].size(), 1U) << "the take so far is kept";
  }
  const std::optional<double> quit = program_->quit_within(10.0);
  ASSERT_TRUE(quit);
  RecordProperty(std::string("quit_seconds_") + (state == State::Listing ? "listing" : name), std::to_string(*quit));
  // How long the quit took is printed and recorded for the bench table; the
  // test itself only holds that it ends, since a loaded machine sets the pace.
  std::printf("quit after a server kill while %s: %.3f s\n", name, *quit);
  feeder.reset();
  program_.reset();
}

TEST_F(LiveSession, AServerKilledInAnyStateLeavesAProgramThatAnswersAndQuits) {
  for (const auto& [state, name] : {std::pair{KillState::Stopped, "stopped"}, std::pair{KillState::Playing, "playing"},
                                    std::pair{KillState::Recording, "recording"}}) {
    kill_server_while(state, name);
    if (HasFatalFailure()) return;
  }
}

// The listing is made by a client kept for as long as its server runs: the
// server goes in the middle of it, and nothing is closed into the dead server.
TEST_F(LiveSession, AServerKilledDuringADeviceListingLeavesAProgramThatAnswersAndQuits) {
  kill_server_while(KillState::Listing, "listing devices");
}

}  // namespace live_session_test_detail
using namespace live_session_test_detail;
}  // namespace program_test

// ---- Control surfaces through JACK ----
namespace program_test {
namespace live_session_test_detail {

// The MIDI peer of these tests: a python3-mido client on python-rtmidi's
// JACK ports, spoken to one line at a time.
class MidiPeer {
 public:
  explicit MidiPeer(const std::vector<std::string>& names) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv = {"/usr/bin/python3", DAVUD_STUDIO_TESTS_DIR "/surface_client.py"};
    argv.insert(argv.end(), names.begin(), names.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = out[0];
    ready_ = line().find("ready") != std::string::npos;
  }
  ~MidiPeer() {
    if (to_) {
      std::fputs("quit\n", to_);
      std::fclose(to_);
    }
    if (from_ >= 0) ::close(from_);
    // A peer stuck in its MIDI library is ended rather than waited for.
    if (pid_ > 0 && !davud_testing::wait_child(pid_, std::chrono::seconds(5))) davud_testing::stop_child(pid_);
  }
  MidiPeer(const MidiPeer&) = delete;
  MidiPeer& operator=(const MidiPeer&) = delete;

  bool ready() const { return ready_; }
  void send(const std::string& name, const std::vector<int>& bytes) {
    std::string text = "send " + name;
    for (int b : bytes) text += fmt::format(" {:02X}", b);
    std::fputs((text + "\n").c_str(), to_);
    std::fflush(to_);
    EXPECT_EQ(line(), "ok");
  }
  // Everything received on the peer's feedback port since the last call.
  std::vector<std::string> drain(const std::string& name) {
    std::fputs(("drain " + name + "\n").c_str(), to_);
    std::fflush(to_);
    const auto got = json::parse(line(), nullptr, false);
    return got.is_array() ? got.get<std::vector<std::string>>() : std::vector<std::string>{};
  }

 private:
  // The peer's next line, or nothing when it has not answered within 30 s:
  // a peer that stops answering fails the test instead of hanging it.
  std::string line() {
    auto end = pending_.find('\n');
    while (from_ >= 0 && end == std::string::npos) {
      pollfd readable{from_, POLLIN, 0};
      const int ready = ::poll(&readable, 1, 30'000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[4096];
      const ssize_t got = ::read(from_, buffer, sizeof buffer);
      if (got <= 0) break;
      pending_.append(buffer, static_cast<size_t>(got));
      end = pending_.find('\n');
    }
    if (end == std::string::npos) return {};
    std::string text = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
  }
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  int from_ = -1;
  std::string pending_;
  bool ready_ = false;
};

std::string hex(const std::vector<int>& bytes) {
  std::string out;
  for (int b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

bool holds(const std::vector<std::string>& got, const std::string& message) {
  return std::find(got.begin(), got.end(), message) != got.end();
}

// What a peer port receives until every wanted message came, or the time ran out.
std::vector<std::string> collect(MidiPeer& peer, const std::string& name, const std::vector<std::string>& wanted,
                                 double seconds) {
  std::vector<std::string> got;
  for (int i = 0; i < static_cast<int>(seconds * 20); ++i) {
    for (auto& message : peer.drain(name)) got.push_back(std::move(message));
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& m) { return holds(got, m); })) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return got;
}

// A Mackie Control and a HUI added by "setup.controllers" drive the session;
// what comes back is what the surfaces show, and an unchanged frame sends
// nothing; a learned controller picks the volume up before it moves it.
TEST_F(LiveSession, SurfacesAddedByTheSetupCommandDriveTheSession) {
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  MidiPeer peer({"mcu", "hui", "knobs"});
  ASSERT_TRUE(peer.ready());
  start_program();
  run("session.new", {{"name", "Surfaces"}});
  const auto kick = run("track.new", {{"kind", "audio"}, {"name", "Kick Drum"}})["tracks"][0];
  run("track.new", {{"kind", "audio"}, {"name", "Bass"}});
  run("edit.select", {{"tracks", {kick}}});

  // The inputs the program sees, named as the platform names them; on a
  // loaded machine the peer's ports may reach the program's list a moment later.
  json devices;
  std::vector<std::string> inputs;
  for (int tries = 0; tries < 50; ++tries) {
    devices = run("setup.midi_input_devices", {{"value", false}})["devices"];
    inputs.clear();
    for (const auto& device : devices) inputs.push_back(device["port"].get<std::string>());
    if (std::find(inputs.begin(), inputs.end(), "mcu_src:out") != inputs.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(std::find(inputs.begin(), inputs.end(), "mcu_src:out"), inputs.end()) << devices.dump();

  // A banked Mackie Control, and a HUI whose one strip follows the selected track.
  const json prefs = run("setup.controllers", {{"add", {{"kind", "mackie"}, {"input", "mcu_src:out"}, {"output", "mcu_fb:in"}}}});
  EXPECT_EQ(prefs["devices"].size(), 1U);
  run("setup.controllers",
      {{"add", {{"kind", "hui"}, {"input", "hui_src:out"}, {"output", "hui_fb:in"}, {"focus", true}}}});
  // What went out while the output ports were still being connected may be
  // lost; a changed device gets its whole state again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  peer.drain("mcu");
  peer.drain("hui");
  const int zero_db = static_cast<int>(std::lround(0.75 * 16383));  // 0 dB is three quarters of the travel
  const std::string hui_counter =
      hex({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11, 0x00, 0x00, 0x01, 0x10, 0x01, 0x10, 0x01, 0x10, 0xF7});
  // A changed device is sent its whole state. On a loaded machine a JACK
  // cycle can come so late that part of that burst is lost on the way to the
  // test's ports, so the refresh is asked for again until one arrives whole.
  const std::vector<std::string> mcu_whole = {
      hex({0xE0, zero_db & 0x7F, zero_db >> 7}), hex({0xB0, 0x30, 0x46}),
      hex({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'K', 'i', 'c', 'k', ' ', 'D', ' ', 0xF7}),
      hex({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 56, '<', 'C', '>', ' ', ' ', ' ', ' ', 0xF7}), hex({0xB0, 0x4B, 0x10}),
      hex({0xB0, 0x4A, 0x0E}), hex({0x90, 0x5D, 0x7F}), hex({0x90, 0x18, 0x7F}), hex({0xB0, 0x42, '1'})};
  const std::vector<std::string> hui_whole = {
      hui_counter, hex({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 'K', 'i', 'c', 'k', 0xF7}),
      hex({0xB0, 0x00, zero_db >> 7}), hex({0xB0, 0x20, zero_db & 0x7F})};
  const auto whole = [](const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& m) { return holds(got, m); });
  };
  std::vector<std::string> mcu_first;
  std::vector<std::string> hui_first;
  for (const char* f8 : {"save", "undo", "save"}) {
    run("setup.controllers", {{"set", {{"index", 0}, {"keys", {{"f8", f8}}}}}});
    run("setup.controllers", {{"set", {{"index", 1}, {"keys", {{"f8", f8}}}}}});
    // A whole refresh goes out over a few frames; the counter and the
    // assignment display come last.
    mcu_first = collect(peer, "mcu", {hex({0xB0, 0x42, '1'}), hex({0xB0, 0x4A, 0x0E})}, 5.0);
    hui_first = collect(peer, "hui", {hui_counter}, 5.0);
    if (whole(mcu_first, mcu_whole) && whole(hui_first, hui_whole)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.drain("mcu");
    peer.drain("hui");
  }
  EXPECT_TRUE(holds(mcu_first, hex({0xE0, zero_db & 0x7F, zero_db >> 7}))) << fmt::format("{}", mcu_first);
  EXPECT_TRUE(holds(mcu_first, hex({0xB0, 0x30, 0x46}))) << "the pan ring at the centre";
  EXPECT_TRUE(holds(mcu_first, hex({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'K', 'i', 'c', 'k', ' ', 'D', ' ', 0xF7})));
  EXPECT_TRUE(holds(mcu_first, hex({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 56, '<', 'C', '>', ' ', ' ', ' ', ' ', 0xF7})));
  EXPECT_TRUE(holds(mcu_first, hex({0xB0, 0x4B, 0x10})) && holds(mcu_first, hex({0xB0, 0x4A, 0x0E}))) << "P N";
  EXPECT_TRUE(holds(mcu_first, hex({0x90, 0x5D, 0x7F}))) << "stop lit";
  EXPECT_TRUE(holds(mcu_first, hex({0x90, 0x18, 0x7F}))) << "strip 0 selected";
  EXPECT_TRUE(holds(mcu_first, hex({0xB0, 0x42, '1'}))) << "the bar's 1 on the third digit from the left";
  EXPECT_TRUE(holds(hui_first, hui_counter)) << "bar 1 beat 1 on the HUI counter";
  EXPECT_TRUE(holds(hui_first, hex({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 'K', 'i', 'c', 'k', 0xF7})))
      << fmt::format("{}", hui_first);
  EXPECT_TRUE(holds(hui_first, hex({0xB0, 0x00, zero_db >> 7})) && holds(hui_first, hex({0xB0, 0x20, zero_db & 0x7F})));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(peer.drain("mcu").empty()) << "an unchanged frame sends nothing";

  // One fader movement is one undo step.
  for (int v : {0x10, 0x20, 0x30, 0x40}) peer.send("mcu", {0xE0, 0x00, v});
  const double fader_db = (0x40 * 128 / 16383.0 - 0.25) / 0.75 * 36 - 24;
  json session = wait_session(
      [&](const json& s) { return std::abs(s["tracks"][0]["volume_db"].get<double>() - fader_db) < 0.05; }, 5.0);
  const double moved_db = session["tracks"][0]["volume_db"].get<double>();
  EXPECT_NEAR(moved_db, fader_db, 0.05) << session["tracks"][0].dump();
  run("edit.undo");
  EXPECT_NEAR(call("session.inspect")["tracks"][0]["volume_db"].get<double>(), 0.0, 1e-6) << "the whole movement undone";

  // Keys: mute from the Mackie, solo from the HUI, play and stop by MMC.
  peer.send("mcu", {0x90, 0x10, 0x7F});
  peer.send("mcu", {0x90, 0x10, 0x00});
  peer.send("hui", {0xB0, 0x0F, 0x00});
  peer.send("hui", {0xB0, 0x2F, 0x43});
  peer.send("hui", {0xB0, 0x2F, 0x03});
  session = wait_session(
      [](const json& s) { return s["tracks"][0]["mute"] == true && s["tracks"][0]["solo"] == true; }, 5.0);
  EXPECT_TRUE(session["tracks"][0]["mute"].get<bool>()) << session["tracks"][0].dump();
  EXPECT_TRUE(session["tracks"][0]["solo"].get<bool>()) << session["tracks"][0].dump();
  EXPECT_TRUE(holds(collect(peer, "mcu", {hex({0x90, 0x10, 0x7F})}, 5.0), hex({0x90, 0x10, 0x7F}))) << "the mute light";

  // A V-pot turns the pan; the jog wheel moves the playhead by a beat.
  peer.send("mcu", {0xB0, 0x10, 0x05});
  peer.send("mcu", {0xB0, 0x3C, 0x01});
  session = wait_session([](const json& s) { return std::abs(s["tracks"][0]["pan"][0].get<double>() - 0.1) < 1e-4; },
                         5.0);
  EXPECT_NEAR(session["tracks"][0]["pan"][0].get<double>(), 0.1, 1e-4) << "five steps of 0.02 to the right";
  EXPECT_EQ(wait_status([](const json& s) { return s["position"] == 24000; }, 5.0)["position"], 24000)
      << "one beat at 120 BPM";

  // MIDI Machine Control from any port runs the transport.
  peer.send("knobs", {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
  EXPECT_TRUE(wait_status([](const json& s) { return s["playing"] == true; }, 3.0)["playing"].get<bool>());
  peer.send("knobs", {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_FALSE(wait_status([](const json& s) { return s["playing"] == false; }, 3.0)["playing"].get<bool>());
  run("transport.locate", {{"at", 24000}});

  // A learned controller picks up: the knob at the top does nothing to a
  // volume at 0 dB (0.75 of the travel) until it comes near it.
  json learned = run("setup.controllers", {{"learn", {{"port", "knobs_src:out"},
                                                    {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 7}}},
                                                    {"target", {{"on", "place"}, {"n", 1}}}}}});
  // The peer's ports do not pair by name: its answers go where the settings say.
  learned["answer_on"] = {{"knobs_src:out", "knobs_fb:in"}};
  call("ui.set", {{"controllers", learned}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer.send("knobs", {0xB0, 7, 127});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NEAR(call("session.inspect")["tracks"][1]["volume_db"].get<double>(), 0.0, 1e-6);
  peer.send("knobs", {0xB0, 7, 95});
  peer.send("knobs", {0xB0, 7, 64});
  const double knob_db = (64 / 127.0 - 0.25) / 0.75 * 36 - 24;
  EXPECT_NEAR(wait_session([&](const json& s) { return std::abs(s["tracks"][1]["volume_db"].get<double>() - knob_db) < 0.05; },
                           5.0)["tracks"][1]["volume_db"].get<double>(),
              knob_db, 0.05);
  EXPECT_TRUE(holds(collect(peer, "knobs", {hex({0xB0, 7, 64})}, 5.0), hex({0xB0, 7, 64})))
      << "the learned control's answer";

  // The V-pots go to send A: both surfaces say so.
  peer.drain("mcu");
  peer.drain("hui");
  peer.send("mcu", {0x90, 0x29, 0x7F});
  peer.send("mcu", {0x90, 0x29, 0x00});
  // The UI takes surface input at its next frame, which an idle window may
  // only start a quarter second later; a loaded machine takes longer still.
  const std::vector<std::string> mcu_wanted = {hex({0xB0, 0x4B, 'S' - 0x40}), hex({0xB0, 0x4A, 'A' - 0x40})};
  const auto mcu_send = collect(peer, "mcu", mcu_wanted, 5.0);
  EXPECT_TRUE(holds(mcu_send, mcu_wanted[0]) && holds(mcu_send, mcu_wanted[1])) << fmt::format("{}", mcu_send);
  const std::string hui_wanted =
      hex({0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x12, 0x03, ' ', ' ', ' ', ' ', 'S', 'e', 'n', 'd', ' ', 'A', 0xF7});
  const auto hui_send = collect(peer, "hui", {hui_wanted}, 5.0);
  EXPECT_TRUE(holds(hui_send, hui_wanted)) << fmt::format("{}", hui_send);
}


// A Mackie Control on the real program's audio side: a tone playing lights
// its strip's meter, which falls to silence when the transport stops; during
// automation playback its motor fader follows the volume lane, except while
// the fader is touched.
TEST_F(LiveSession, SurfaceMetersAndFadersFollowWhatPlays) {
  playback_test::require_tool("/usr/bin/sox");
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  const fs::path wav = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 24 '" + wav.string() + "' synth 8 sine 440 gain -7").c_str()),
            0);
  MidiPeer peer({"mcu"});
  ASSERT_TRUE(peer.ready());
  start_program();
  run("session.new", {{"name", "Meters"}});
  const auto tone = run("track.new", {{"kind", "audio"}, {"name", "Tone"}, {"format", "stereo"}})["tracks"][0];
  run("file.import_audio", {{"path", wav.string()}, {"track", tone}, {"new_tracks", false}, {"at", 0}});
  {
    const std::vector<std::string> inputs = midi_inputs_once_listed("mcu_src:out");
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), "mcu_src:out"), inputs.end()) << fmt::format("{}", inputs);
  }
  run("setup.controllers", {{"add", {{"kind", "mackie"}, {"input", "mcu_src:out"}, {"output", "mcu_fb:in"}}}});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  peer.drain("mcu");

  // Strip 0's meter is "D0 0s": s is the step, 0 silence and 12 full scale.
  const auto strip_meters = [](const std::vector<std::string>& got) {
    std::vector<int> steps;
    for (const auto& m : got) {
      if (m.size() == 5 && m.starts_with("D0 0")) steps.push_back(std::stoi(m.substr(4), nullptr, 16));
    }
    return steps;
  };
  run("transport.play", {{"from", 0}});
  std::vector<std::string> heard;
  for (int i = 0; i < 200; ++i) {
    for (auto& m : peer.drain("mcu")) heard.push_back(std::move(m));
    const auto steps = strip_meters(heard);
    if (std::count_if(steps.begin(), steps.end(), [](int s) { return s > 0; }) >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto steps = strip_meters(heard);
  ASSERT_GE(std::count_if(steps.begin(), steps.end(), [](int s) { return s > 0; }), 3)
      << "a sounding meter is sent again and again: " << fmt::format("{}", heard);
  // A -7 dBFS sine through a centred stereo track at 0 dB peaks at -7 dB:
  // step 8 covers -8 up to -6 dB.
  EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), 8) << fmt::format("{}", steps);
  run("transport.stop");
  const auto after = collect(peer, "mcu", {"D0 00"}, 5.0);
  EXPECT_TRUE(holds(after, "D0 00")) << "stopped, the meter falls to silence: " << fmt::format("{}", after);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(strip_meters(peer.drain("mcu")).empty()) << "a silent meter is not sent again";

  // A volume lane from -30 dB up to 0 dB over eight seconds, read while
  // playing: long enough that a loaded machine still meets it rising after
  // the touch below.
  run("automation.set_point", {{"track", tone}, {"param", "volume"}, {"at", 0}, {"value", -30.0}});
  run("automation.set_point", {{"track", tone}, {"param", "volume"}, {"at", 384000}, {"value", 0.0}});
  run("mix.automation_mode", {{"tracks", {tone}}, {"mode", "read"}});
  run("transport.locate", {{"at", 0}});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer.drain("mcu");
  const auto fader_positions = [](const std::vector<std::string>& got) {
    std::vector<int> positions;
    for (const auto& m : got) {
      if (m.size() == 8 && m.starts_with("E0 ")) {
        positions.push_back(std::stoi(m.substr(3, 2), nullptr, 16) | (std::stoi(m.substr(6, 2), nullptr, 16) << 7));
      }
    }
    return positions;
  };
  run("transport.play", {{"from", 0}});
  std::vector<int> rising;
  for (int i = 0; i < 60 && rising.size() < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const int position : fader_positions(peer.drain("mcu"))) rising.push_back(position);
  }
  ASSERT_GE(rising.size(), 5U) << "the fader moves with the lane";
  EXPECT_TRUE(std::is_sorted(rising.begin(), rising.end())) << fmt::format("{}", rising);
  EXPECT_LT(rising.front(), static_cast<int>(0.5 * 16383)) << "from low on the lane";

  // A touched fader is the hand's: no motor moves while it is held.
  const int held = static_cast<int>(std::lround((0.25 + 0.75 * 18.0 / 36.0) * 16383));  // -6 dB
  peer.send("mcu", {0x90, 0x68, 0x7F});
  peer.send("mcu", {0xE0, held & 0x7F, held >> 7});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  peer.drain("mcu");  // what was on its way before the touch arrived
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const auto while_held = peer.drain("mcu");
  EXPECT_TRUE(fader_positions(while_held).empty()) << "motor moves against the hand: " << fmt::format("{}", while_held);
  EXPECT_NEAR(call("session.inspect")["tracks"][0]["volume_db"].get<double>(), -6.0, 0.05);

  // Let go, the fader follows the lane again, up to its end at 0 dB.
  peer.send("mcu", {0x90, 0x68, 0x00});
  const int top = static_cast<int>(std::lround(0.75 * 16383));  // 0 dB is three quarters of the travel
  const auto moved = fader_positions(collect(peer, "mcu", {hex({0xE0, top & 0x7F, top >> 7})}, 12.0));
  run("transport.stop");
  ASSERT_GE(moved.size(), 5U) << "the fader follows the lane again";
  EXPECT_TRUE(std::is_sorted(moved.begin(), moved.end())) << fmt::format("{}", moved);
  EXPECT_EQ(moved.back(), top) << "up to the lane's end";
}

// The Settings window's MIDI page against a python3-mido peer on JACK: the
// card shows what the peer plays, and a click on a port's switch stops its
// notes reaching the program while another port's still arrive.
TEST_F(LiveSession, MidiCardsShowWhatIsPlayedAndTheirSwitchesStopAPort) {
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  MidiPeer peer({"keys", "pads"});
  ASSERT_TRUE(peer.ready());
  start_program();
  EXPECT_EQ(run("window.settings", {{"tab", "midi"}}), (json{{"tab", "midi"}, {"value", true}}));

  // What the cards showed in the last frame, once `done` holds for it.
  const auto cards = [&](const std::function<bool(const json&)>& done) {
    json last;
    for (int i = 0; i < 200; ++i) {
      last = call("ui.inspect")["midi_cards"];
      if (last.is_object() && done(last)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  };
  const auto row_of = [](const json& shown, const std::string& port) {
    for (const auto& row : shown.value("midi_devices", json::array())) {
      if (row["port"] == port) return row;
    }
    return json();
  };
  const auto monitor_holds = [](const json& shown, const std::string& port, const std::string& text) {
    for (const auto& row : shown.value("monitor", json::array())) {
      if (row["label"] == port && row["text"] == text) return true;
    }
    return false;
  };
  json shown = cards([&](const json& c) { return row_of(c, "keys_src:out").is_object() && row_of(c, "pads_src:out").is_object(); });
  ASSERT_TRUE(row_of(shown, "keys_src:out").is_object()) << shown.dump();
  EXPECT_EQ(row_of(shown, "keys_src:out")["explanation"], "On: play a key to see it here");

  // A note from the peer: the row says it and the monitor lists it.
  const std::string c3 = "C3  \u00b7  100";
  peer.send("keys", {0x90, 60, 100});
  shown = cards([&](const json& c) { return monitor_holds(c, "keys_src:out", c3); });
  EXPECT_TRUE(monitor_holds(shown, "keys_src:out", c3)) << shown.dump();
  EXPECT_EQ(row_of(shown, "keys_src:out")["explanation"], c3);
  EXPECT_EQ(shown["monitor"][0]["text"], c3) << "newest first";

  // A click on the switch of "keys" turns it off.
  const json knob = row_of(shown, "keys_src:out")["switch"];
  ASSERT_EQ(knob.size(), 4U) << shown.dump();
  call("ui.click", {{"x", (knob[0].get<double>() + knob[2].get<double>()) / 2},
                    {"y", (knob[1].get<double>() + knob[3].get<double>()) / 2}});
  shown = cards([&](const json& c) { return row_of(c, "keys_src:out").value("on", true) == false; });
  EXPECT_EQ(row_of(shown, "keys_src:out")["explanation"], "Off: not used for playing or recording") << shown.dump();
  EXPECT_EQ(call("ui.inspect")["ui"]["midi_in"]["off"], json::array({"keys_src:out"}));

  // The switched-off port's note goes nowhere; the other port's, sent after it, arrives.
  const std::string d3 = "D3  \u00b7  90";
  const std::string c1 = "C1  \u00b7  80";
  // The frame that first drew the switch off had already read the ports
  // again and stopped listening to "keys".
  peer.send("keys", {0x90, 62, 90});
  peer.send("pads", {0x99, 36, 80});
  shown = cards([&](const json& c) { return monitor_holds(c, "pads_src:out", c1); });
  EXPECT_TRUE(monitor_holds(shown, "pads_src:out", c1)) << shown.dump();
  EXPECT_FALSE(monitor_holds(shown, "keys_src:out", d3)) << "a port that is off is not listened to: " << shown.dump();
  EXPECT_EQ(row_of(shown, "pads_src:out")["explanation"], c1);
}


// The Controllers page against a python3-mido peer on JACK: a click on
// "Learn", a control change from the peer and a click on "Add" learn a
// binding, which the settings file holds once the program has ended.
TEST_F(LiveSession, ControllersPageLearnsABindingByClicks) {
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  MidiPeer peer({"knobs"});
  ASSERT_TRUE(peer.ready());
  auto env = base_env();
  env["JACK_DEFAULT_SERVER"] = kServer;
  env["JACK_NO_START_SERVER"] = "1";
  env["DAVUD_CONFIG_DIR"] = (dir_ / "cfg").string();
  fs::create_directories(dir_ / "cfg");
  program_ = std::make_unique<Program>(dir_, env);
  ASSERT_TRUE(program_->connect()) << read_file(dir_ / "err.txt");
  EXPECT_EQ(run("window.settings", {{"tab", "controllers"}}), (json{{"tab", "controllers"}, {"value", true}}));

  // The page's rows in the last frame, once `done` holds for them.
  const auto page = [&](const std::function<bool(const json&)>& done) {
    json last;
    for (int i = 0; i < 200; ++i) {
      last = call("ui.inspect")["controllers_page"];
      if (last.is_object() && done(last["rows"])) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last.is_object() ? last["rows"] : json::array();
  };
  const auto row_of = [](const json& rows, const std::string& card, const std::string& name) {
    for (const auto& row : rows) {
      if (row["card"] == card && row["name"] == name) return row;
    }
    return json();
  };
  const auto click = [&](const json& row, const std::string& text) {
    for (const auto& control : row.value("controls", json::array())) {
      if (control["text"] != text) continue;
      const auto& r = control["rect"];
      call("ui.click", {{"x", (r[0].get<double>() + r[2].get<double>()) / 2},
                        {"y", (r[1].get<double>() + r[3].get<double>()) / 2}});
      return true;
    }
    ADD_FAILURE() << "no control " << text << " in " << row.dump();
    return false;
  };
  const std::string listening = "Move a knob or a fader, or press a key, on the controller";
  const std::string caught = "CC 21  \u00b7  Ch 1  \u00b7  knobs_src:out";
  json rows = page([&](const json& r) { return row_of(r, "MIDI LEARN", "Learn").is_object(); });
  ASSERT_TRUE(click(row_of(rows, "MIDI LEARN", "Learn"), "Learn")) << rows.dump();
  rows = page([&](const json& r) { return row_of(r, "MIDI LEARN", "Learn").value("explanation", "") == listening; });
  ASSERT_EQ(row_of(rows, "MIDI LEARN", "Learn")["explanation"], listening) << rows.dump();

  // The program listens to the peer's port once a scan has listed it: the
  // knob is turned until the page shows the message caught.
  for (int i = 0; i < 40; ++i) {
    peer.send("knobs", {0xB0, 21, 127});
    rows = page([&](const json& r) { return row_of(r, "MIDI LEARN", "Learn").value("explanation", "") == caught; });
    if (row_of(rows, "MIDI LEARN", "Learn").value("explanation", "") == caught) break;
  }
  ASSERT_EQ(row_of(rows, "MIDI LEARN", "Learn")["explanation"], caught) << rows.dump();
  // The last value 127 reads as an endless knob.
  ASSERT_TRUE(click(row_of(rows, "MIDI LEARN", ""), "Add"));
  rows = page([&](const json& r) { return !row_of(r, "LEARNED", "CC 21  \u00b7  Ch 1  \u00b7  knobs_src:out").is_null(); });
  const json learned = row_of(rows, "LEARNED", "CC 21  \u00b7  Ch 1  \u00b7  knobs_src:out");
  ASSERT_TRUE(learned.is_object()) << rows.dump();
  EXPECT_EQ(learned["explanation"], "Volume  \u00b7  Selected track");

  program_->end();
  std::ifstream in(dir_ / "cfg" / "ui.json");
  const json saved = json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object()) << read_file(dir_ / "cfg" / "ui.json");
  const json bindings = saved["controllers"]["bindings"];
  ASSERT_EQ(bindings.size(), 1U) << saved["controllers"].dump();
  EXPECT_EQ(bindings[0], (json{{"port", "knobs_src:out"},
                               {"msg", {{"type", "cc"}, {"channel", 0}, {"number", 21}}},
                               {"reads", "relative_twos"},
                               {"action", "volume"},
                               {"target", {{"on", "selected"}}},
                               {"slot", 0}}));
}

// The program opens the peer's port some frames after listing it: a key is
// pressed again until the listener hears it.
void press_until_heard(MidiPeer& peer, Listener& listener) {
  for (int press = 0; press < 40 && listener.peak() <= 0.01F; ++press) {
    peer.send("keys", {0x90, 57, 110});
    for (int i = 0; i < 12 && listener.peak() <= 0.01F; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.send("keys", {0x80, 57, 0});
  }
}

// A keyboard on JACK plays the armed instrument: its notes sound at our
// output at once, and those played while recording become the take, which
// the exported MIDI file holds as mido reads it.
TEST_F(LiveSession, KeysPlayTheArmedInstrumentAndBecomeTheRecordedTake) {
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  MidiPeer peer({"keys"});
  ASSERT_TRUE(peer.ready());
  start_program();
  run("session.new", {{"name", "Take"}});
  {
    const std::vector<std::string> inputs = midi_inputs_once_listed("keys_src:out");
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), "keys_src:out"), inputs.end()) << fmt::format("{}", inputs);
  }
  const auto keys =
      run("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})["tracks"][0];
  run("mix.record_arm", {{"tracks", {keys}}, {"value", true}});

  // Stopped, a key sounds through the armed instrument; before it, silence.
  Listener listener(48000 * 4);
  ASSERT_TRUE(listener.hears_our_output());
  listener.set_on(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t quiet_frames = listener.frames();
  const float quiet_peak = listener.peak();
  press_until_heard(peer, listener);
  listener.set_on(false);
  EXPECT_GT(quiet_frames, 0U);
  EXPECT_LT(quiet_peak, 1e-4F) << "nothing sounds before the key";
  EXPECT_GT(listener.peak(), 0.01F) << "the key is heard at the output";

  // Recording: the keys are played once the take has run for half a second.
  run("transport.record");
  const json going = wait_status([](const json& s) { return s["recording"] == true && s["position"] > 24000; }, 10.0);
  ASSERT_EQ(going["recording"], true) << going.dump();
  const std::vector<std::pair<int, int>> played{{60, 100}, {64, 90}, {67, 80}};
  for (const auto& [note, velocity] : played) {
    peer.send("keys", {0x90, note, velocity});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    peer.send("keys", {0x80, note, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run("transport.stop");
  const json session = wait_session([](const json& s) { return !s["tracks"][0]["clips"].empty(); }, 5.0);
  ASSERT_EQ(session["tracks"][0]["clips"].size(), 1U) << session.dump();

  const fs::path smf = dir_ / "home" / "take.mid";
  run("file.export_midi", {{"path", smf.string()}});
  const fs::path listed = dir_ / "take.txt";
  const std::string read_back =
      "/usr/bin/python3 -c \"import mido\nm = mido.MidiFile('" + smf.string() +
      "')\nfor t in m.tracks:\n    for e in t:\n        if e.type == 'note_on' and e.velocity > 0:\n"
      "            print(e.note, e.velocity)\n\" > '" + listed.string() + "'";
  ASSERT_EQ(std::system(read_back.c_str()), 0);
  EXPECT_EQ(read_file(listed), "60 100\n64 90\n67 80\n") << "the take holds the keys played while recording";
}

// A note of an exported take, in seconds from the file's start.
struct HeardNote {
  int note;
  double start;
  double end;
};

// The notes of a MIDI file as mido reads them, by start.
std::vector<HeardNote> notes_in(const fs::path& smf, const fs::path& listed) {
  const std::string read_back =
      "/usr/bin/python3 -c \"import mido\nt = 0.0\nstarts = {}\nfor e in mido.MidiFile('" + smf.string() +
      "'):\n    t += e.time\n    if e.type == 'note_on' and e.velocity > 0:\n        starts[e.note] = t\n"
      "    elif e.type in ('note_on', 'note_off') and e.note in starts:\n"
      "        print(e.note, starts.pop(e.note), t)\n\" > '" + listed.string() + "'";
  std::vector<HeardNote> heard;
  if (std::system(read_back.c_str()) != 0) return heard;
  std::istringstream lines(read_file(listed));
  for (HeardNote h{}; lines >> h.note >> h.start >> h.end;) heard.push_back(h);
  std::sort(heard.begin(), heard.end(), [](const HeardNote& a, const HeardNote& b) { return a.start < b.start; });
  return heard;
}

// Key presses travel through a pipe, python and a 1024-frame JACK period.
constexpr double kKeySlack = 0.12;

// The program with an armed instrument track that the peer's keys reach.
class LoopKeys : public LiveSession {
 protected:
  // The keyboard leaves before the server does.
  void TearDown() override {
    peer_.reset();
    LiveSession::TearDown();
  }
  void start_keys() {
    playback_test::require_tool("/usr/bin/python3");
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
        << "python3-mido and python3-rtmidi (scripts/setup) are needed";
    ASSERT_TRUE(jack().start()) << "jackd (scripts/setup installs jackd2) did not start";
    peer_ = std::make_unique<MidiPeer>(std::vector<std::string>{"keys"});
    ASSERT_TRUE(peer_->ready());
    start_program();
    run("session.new", {{"name", "Wraps"}});
    const std::vector<std::string> inputs = midi_inputs_once_listed("keys_src:out");
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), "keys_src:out"), inputs.end()) << fmt::format("{}", inputs);
    const auto keys =
        run("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})["tracks"][0];
    run("mix.record_arm", {{"tracks", {keys}}, {"value", true}});
    Listener listener(48000 * 4);
    ASSERT_TRUE(listener.hears_our_output());
    listener.set_on(true);
    press_until_heard(*peer_, listener);
    listener.set_on(false);
    ASSERT_GT(listener.peak(), 0.01F) << "the keys never reached the program";
  }
  void hold(int note, int held_ms) {
    peer_->send("keys", {0x90, note, 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
    peer_->send("keys", {0x80, note, 0});
  }
  // Stops, and gives the one clip the take made and its notes.
  std::pair<json, std::vector<HeardNote>> stopped_take() {
    run("transport.stop");
    const json session = wait_session([](const json& s) { return !s["tracks"][0]["clips"].empty(); }, 5.0);
    EXPECT_EQ(session["tracks"][0]["clips"].size(), 1U) << session.dump();
    const fs::path smf = dir_ / "home" / "take.mid";
    run("file.export_midi", {{"path", smf.string()}});
    return {session["tracks"][0]["clips"].empty() ? json() : session["tracks"][0]["clips"][0], notes_in(smf, dir_ / "take.txt")};
  }
  std::unique_ptr<MidiPeer> peer_;
};

// Record pressed while the loop plays: the MIDI take goes round the loop as
// a loop recording's does, from where it was pressed: a note played in a
// later pass lands at its place in the loop, and a note held past the wrap
// sounds to the loop's end, as mido reads the exported file.
TEST_F(LoopKeys, AMidiTakePressedWhileTheLoopPlaysFoldsItsPassesOntoTheLoop) {
  start_keys();
  if (HasFatalFailure()) return;
  run("edit.select", {{"start", 0}, {"end", 48000}});
  run("options.loop_playback", {{"value", true}});
  run("transport.play");
  ASSERT_EQ(wait_status([](const json& s) { return s["playing"] == true && s["position"] > 4800; }, 5.0)["playing"], true);
  run("transport.record");
  const json going = wait_status([](const json& s) { return s["recording"] == true; }, 2.0);
  ASSERT_EQ(going["recording"], true) << going.dump();
  const double pressed = going["position"].get<double>() / 48000.0;
  ASSERT_LT(pressed, 0.6) << "recording began too late in the pass for the notes below to fit";
  hold(60, 1000);  // from the first pass into the second
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  hold(64, 200);
  const auto [clip, heard] = stopped_take();
  ASSERT_EQ(heard.size(), 2U) << clip.dump();
  EXPECT_EQ(clip["start"], 0) << clip.dump();
  EXPECT_EQ(clip["length"], 48000) << clip.dump();
  EXPECT_EQ(heard[0].note, 60);
  EXPECT_NEAR(heard[0].start, pressed, kKeySlack);
  EXPECT_NEAR(heard[0].end, 1.0, 0.01) << "held past the wrap, it sounds to the loop's end";
  EXPECT_EQ(heard[1].note, 64);
  EXPECT_NEAR(heard[1].start, heard[0].start + 1.1 - 1.0, kKeySlack) << "played in the second pass";
  EXPECT_NEAR(heard[1].end - heard[1].start, 0.2, kKeySlack);
}

// Loop recording keeps the loop's one pass: a note played in a later pass
// lands at its place in the loop, and a note held past the wrap sounds to the
// loop's end, however far into the next pass its key was let go.
TEST_F(LoopKeys, ALoopRecordedMidiTakeFoldsItsPassesOntoTheLoop) {
  start_keys();
  if (HasFatalFailure()) return;
  run("edit.select", {{"start", 0}, {"end", 48000}});
  run("options.loop_record", {{"value", true}});
  run("transport.record");
  const json going =
      wait_status([](const json& s) { return s["recording"] == true && s["position"].get<std::int64_t>() >= 14400; }, 5.0);
  ASSERT_EQ(going["recording"], true) << going.dump();
  const double pressed = going["position"].get<double>() / 48000.0;
  hold(60, 1200);  // from about 0.3 s of the first pass to 0.5 s of the second
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  hold(64, 200);
  const auto [clip, heard] = stopped_take();
  ASSERT_EQ(heard.size(), 2U) << clip.dump();
  EXPECT_EQ(clip["start"], 0) << clip.dump();
  EXPECT_EQ(clip["length"], 48000) << clip.dump();
  EXPECT_EQ(heard[0].note, 60);
  EXPECT_NEAR(heard[0].start, pressed, kKeySlack);
  EXPECT_NEAR(heard[0].end, 1.0, 0.01) << "held past the wrap, it sounds to the loop's end";
  EXPECT_EQ(heard[1].note, 64);
  EXPECT_NEAR(heard[1].start, pressed + 1.3 - 1.0, kKeySlack) << "played in the second pass";
  EXPECT_NEAR(heard[1].end - heard[1].start, 0.2, kKeySlack);
}

// A Mackie surface lit by the program while an instrument track records and
// nobody plays: the surface's feedback never comes back as played notes, and
// no port of the program is connected to another of its ports.
TEST_F(LiveSession, ARecordingWithASurfaceAndNobodyPlayingHoldsNoNotes) {
  playback_test::require_tool("/usr/bin/python3");
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null"), 0)
      << "python3-mido and python3-rtmidi (scripts/setup) are needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  MidiPeer peer({"mcu"});
  ASSERT_TRUE(peer.ready());
  start_program();
  run("session.new", {{"name", "Quiet"}});
  {
    const std::vector<std::string> inputs = midi_inputs_once_listed("mcu_src:out");
    ASSERT_NE(std::find(inputs.begin(), inputs.end(), "mcu_src:out"), inputs.end()) << fmt::format("{}", inputs);
  }
  const auto keys =
      run("track.new", {{"kind", "instrument"}, {"name", "Keys"}, {"instrument", "subtractive_synth"}})["tracks"][0];
  run("mix.record_arm", {{"tracks", {keys}}, {"value", true}});
  run("setup.controllers", {{"add", {{"kind", "mackie"}, {"input", "mcu_src:out"}, {"output", "mcu_fb:in"}}}});
  // The surface is lit before the take begins, and again as the transport starts.
  EXPECT_FALSE(collect(peer, "mcu", {hex({0x90, 0x5D, 0x7F})}, 10.0).empty()) << "the surface gets its lights";
  // What the program offers as MIDI inputs (and so listens to) never holds its own ports.
  const json offered = run("setup.midi_input_devices", {{"value", false}})["devices"];
  for (const auto& device : offered) {
    EXPECT_FALSE(device["port"].get<std::string>().starts_with("davud")) << device.dump();
  }

  run("transport.record");
  const json going = wait_status([](const json& s) { return s["recording"] == true && s["position"] > 96000; }, 15.0);
  ASSERT_EQ(going["recording"], true) << going.dump();
  EXPECT_FALSE(peer.drain("mcu").empty()) << "the surface was fed while recording";

  // jack_lsp -c: a port of the program is never connected to another of its ports.
  std::string connections;
  if (FILE* pipe = ::popen("/usr/bin/jack_lsp -c 2>/dev/null", "r")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) connections += buffer;
    ::pclose(pipe);
  }
  std::string port;
  std::istringstream lines(connections);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      port = line;
      continue;
    }
    const std::string other = line.substr(line.find_first_not_of(" \t"));
    EXPECT_FALSE(port.starts_with("davud") && other.starts_with("davud")) << port << " -> " << other;
  }

  run("transport.stop");
  const json stopped = wait_status([](const json& s) { return s["recording"] == false; }, 5.0);
  EXPECT_EQ(stopped["recording"], false) << stopped.dump();
  // A MIDI take becomes its clip when the transport stops; give it a few frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const json tracks = call("session.inspect")["tracks"];
  for (const auto& track : tracks) {
    EXPECT_TRUE(track["clips"].empty()) << "nobody played, yet: " << track["clips"].dump();
  }
}

// The drivers' own messages go to the program's log, not to the standard
// error stream: neither ALSA's complaints about a machine without sound
// cards (every device listing probes it) nor JACK's or RtMidi's texts.
void expect_no_driver_text(const std::string& err) {
  for (const char* text : {"ALSA lib", "snd_", "Cannot connect", "jack server", "JACK server", "Jack:", "RtApi",
                           "MidiInJack", "MidiOutJack", "MidiInAlsa", "MidiOutAlsa"}) {
    EXPECT_EQ(err.find(text), std::string::npos) << text << " in:\n" << err;
  }
}

TEST_F(LiveSession, NoDriverTextReachesTheStandardErrorStream) {
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  start_program();
  run("session.new", {{"name", "Quiet"}});
  run("transport.play", {{"from", 0}});
  wait_status([](const json& s) { return s["position"].get<std::int64_t>() > 48000; }, 10.0);
  run("transport.stop");
  for (int i = 0; i < 3; ++i) run("ui.audio_device", {{"list", true}});
  // The device watch lists at least once more.
  ASSERT_TRUE(device_lists_reach(device_lists_taken() + 1)) << "the device watch listed nothing";
  program_.reset();
  expect_no_driver_text(read_file(dir_ / "err.txt"));
}

// Without a JACK server the MIDI and audio layers find none, and say nothing
// on the standard error stream (RtMidi's JACK side once asked "JACK server
// not running?" there before any handler of ours was set).
TEST_F(LiveSession, WithoutAServerNoDriverTextReachesTheStandardErrorStream) {
  (void)this->jack();  // holds the JACK tests' turn, so that no server of theirs runs under our name
  start_program();
  run("session.new", {{"name", "Quiet"}});
  for (int i = 0; i < 2; ++i) run("ui.audio_device", {{"list", true}});
  EXPECT_EQ(run("ui.audio_device")["device"]["silent"], true);
  program_.reset();
  expect_no_driver_text(read_file(dir_ / "err.txt"));
}

// The JACK clients with audio ports as jack_lsp tells them: those that take
// audio in (where output goes) and those that give it out.
struct JackClients {
  std::set<std::string> taking;
  std::set<std::string> giving;
};

JackClients jack_lsp_clients() {
  JackClients out;
  FILE* pipe = ::popen("/usr/bin/jack_lsp -p -t 2>/dev/null", "r");
  if (pipe == nullptr) return out;
  std::string port;
  bool input = false;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (line[0] != '\t' && line[0] != ' ') {
      port = line;
      input = false;
    } else if (line.find("properties:") != std::string::npos) {
      input = line.find("input") != std::string::npos;
    } else if (line.find("audio") != std::string::npos) {
      const std::string client = port.substr(0, port.find(':'));
      (input ? out.taking : out.giving).insert(client);
    }
  }
  ::pclose(pipe);
  return out;
}

// The audio devices the program lists (the list the Settings window's audio
// page shows) are the JACK clients jack_lsp sees, sorted by direction.
TEST_F(LiveSession, AudioDeviceListIsWhatJackHolds) {
  ASSERT_EQ(::access("/usr/bin/jack_lsp", X_OK), 0) << "jack_lsp (jackd2) is needed";
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  Listener listener(48000);
  start_program();
  // The program's JACK system as the audio settings list it, once `done` holds for its names.
  json reply;
  const auto listed = [&](const std::function<bool(const std::set<std::string>&, const std::set<std::string>&)>& done) {
    std::pair<std::set<std::string>, std::set<std::string>> names;
    for (int i = 0; i < 200; ++i) {
      names = {};
      reply = run("ui.audio_device", {{"list", true}});
      for (const auto& system : reply["systems"]) {
        if (system["name"] != "Jack") continue;
        for (const auto& device : system["outputs"]) names.first.insert(device["name"].get<std::string>());
        for (const auto& device : system["inputs"]) names.second.insert(device["name"].get<std::string>());
      }
      if (done(names.first, names.second)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return names;
  };
  const auto [outputs, inputs] =
      listed([](const auto& outs, const auto&) { return outs.count("listener") != 0; });
  JackClients clients = jack_lsp_clients();
  ASSERT_TRUE(clients.taking.count("system") != 0) << "jack_lsp sees no server";
  // The program's own JACK clients are not devices of its list.
  ASSERT_TRUE(clients.giving.count("davud-out") != 0 || clients.giving.count("davud-out-01") != 0)
      << "the program plays through JACK";
  for (auto* set : {&clients.taking, &clients.giving}) std::erase_if(*set, [](const std::string& c) { return c.starts_with("davud-"); });
  EXPECT_EQ(outputs, clients.taking) << "outputs: the clients that take audio in; " << reply.dump();
  EXPECT_EQ(inputs, clients.giving) << "inputs: the clients that give audio out";
  EXPECT_EQ(run("ui.audio_device")["device"]["name"], "system");
}

// A JACK client whose ports appear and go is followed as any device is: the
// user hears that it connected and can be picked; picked, it plays; when it
// goes, the program moves back to the system's output and says so.
TEST_F(LiveSession, AJackClientThatAppearsAndGoesIsFollowed) {
  LiveJack& jack = this->jack();
  ASSERT_TRUE(jack.start()) << "jackd (scripts/setup installs jackd2) did not start";
  start_program();
  run("session.new", {{"name", "Follow"}});
  ASSERT_EQ(run("ui.audio_device")["device"]["name"], "system");
  // The device watch's first list is what later lists are compared with.
  ASSERT_TRUE(device_lists_reach(1)) << "the device watch listed nothing";
  const auto status_once = [&](const std::string& text) {
    std::string status;
    for (int i = 0; i < 200; ++i) {
      status = call("ui.inspect")["status"].get<std::string>();
      if (status == text) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  };

  auto listener = std::make_unique<Listener>(48000);
  EXPECT_EQ(status_once("\u201clistener\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it."),
            "\u201clistener\u201d connected. Pick it in Studio \u203a Settings \u203a Audio to use it.");
  EXPECT_EQ(run("ui.audio_device")["device"]["name"], "system") << "a device nobody picked is not taken";

  const json picked = run("ui.audio_device", {{"output", "listener"}});
  EXPECT_EQ(picked["device"]["name"], "listener") << picked.dump();
  listener->set_on(true);
  run("transport.play", {{"from", 0}});
  for (int i = 0; i < 100 && listener->frames() < 4800; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run("transport.stop");
  EXPECT_GE(listener->frames(), 4800U) << "the picked client hears the program";

  listener.reset();
  EXPECT_EQ(status_once("\u201clistener\u201d was disconnected. Now using \u201csystem\u201d."),
            "\u201clistener\u201d was disconnected. Now using \u201csystem\u201d.");
  const json after = run("ui.audio_device");
  EXPECT_EQ(after["device"]["name"], "system") << after.dump();
  EXPECT_EQ(after["device"]["silent"], false);
}

}  // namespace live_session_test_detail
}  // namespace program_test
