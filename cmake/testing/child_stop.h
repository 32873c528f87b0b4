#pragma once
// Ends a helper process a test started (an X server, a JACK or HTTPS server):
// asks it to end, and kills it when it has not ended within `grace`, so that
// a server stuck in a blocking call cannot hold the test process at its exit
// until ctest's timeout.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace davud_testing {

// Waits up to `limit` for the child to end by itself and reaps it: its wait
// status, or nullopt while it still runs (then it is left as it is).
inline std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return status;
    if (reaped < 0 && errno != EINTR) return -1;  // no such child: nothing to wait for
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Sends SIGTERM, waits up to `grace` for the child to end, then sends SIGKILL
// and reaps it. Returns whether it ended of its own accord within `grace`.
inline bool stop_child(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5)) {
  if (pid <= 0) return true;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
    // Reaped now, or no child of ours to wait for.
    if (reaped == pid || (reaped < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace davud_testing
