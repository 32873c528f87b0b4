#pragma once
// A JACK server with the dummy driver, started and stopped by a test: real
// audio streams without hardware. Servers starting and stopping at the same
// moment contend for JACK's shared registry and clients then fail to connect
// now and then, so the tests take turns (a lock file held while a server runs).

#include <fcntl.h>
#include <sys/file.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "child_stop.h"

extern char** environ;

namespace playback_test {

class JackServer {
 public:
  struct Options {
    // 1024 frames: without real-time scheduling a loaded machine rarely misses
    // a cycle; at 256 the server drops periods now and then, as a studio's does.
    unsigned period = 1024;
    // The server's threads and its clients' process threads at real-time priority.
    bool realtime = false;
  };

  // Starts `jackd -d dummy` at 48 kHz with the options' period and waits
  // until clients can connect. ready() tells whether that worked.
  JackServer() : JackServer(Options{}) {}
  explicit JackServer(Options options) {
    lock_ = ::open("/tmp/davud-jack-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    // One server at a time (the lock above) under one name: a server killed by
    // a test leaves its shared-memory entries behind, and only a server of the
    // same name reclaims them; fresh names would fill JACK's server registry.
    name_ = "davud-test";
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    if (::access("/usr/bin/jackd", X_OK) != 0) {
      error_ = "/usr/bin/jackd is needed by this test (scripts/setup installs jackd2)";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string n = name_;
    const std::string period = std::to_string(options.period);
    const char* argv[] = {"jackd", "-n", n.c_str(), options.realtime ? "--realtime" : "--no-realtime",
                          "-d", "dummy", "-r", "48000", "-p", period.c_str(), nullptr};
    const int spawned = posix_spawn(&pid_, "/usr/bin/jackd", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      error_ = "cannot start jackd";
      pid_ = -1;
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      jack_status_t status{};
      if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(probe);
        return;
      }
      int wstatus = 0;
      if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "jackd exited at start";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "jackd did not become ready";
  }
  ~JackServer() {
    stop();
    if (lock_ >= 0) ::close(lock_);  // releases the turn
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool ready() const { return error_.empty(); }
  // Ends the server at once, as a crash or an unplugged device would.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  void stop() {
    davud_testing::stop_child(pid_, std::chrono::seconds(2));
    pid_ = -1;
  }

  std::string name_;
  std::string error_;
  pid_t pid_ = -1;
  int lock_ = -1;
};

// Connects two ports, retrying while the owner of one is not active yet.
inline bool connect_ports(jack_client_t* client, const std::string& from, const std::string& to) {
  for (int i = 0; i < 200; ++i) {
    if (jack_connect(client, from.c_str(), to.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace playback_test
