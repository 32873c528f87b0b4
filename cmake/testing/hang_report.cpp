// A test process that runs far longer than any test should prints the stacks
// of its threads and of its child processes' threads, kills those children
// and aborts, before ctest's timeout ends it without a word: a hang on a CI
// machine can then be read from the log, where ctest alone only names the test.
//
// Linked into every test binary as objects (as scratch.cpp is), so it starts
// without a call, when DAVUD_TEST_HANG_REPORT_AFTER gives the seconds: ctest
// sets it (cmake/davud.cmake), so that a test binary run by hand with all its
// tests at once is never cut short.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "proc_files.h"
#include "thread_stacks.h"

namespace davud_testing {
namespace hang_report_detail {

void say(const std::string& text) {
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, at, left);
    if (n <= 0) return;
    at += n;
    left -= static_cast<size_t>(n);
  }
}

// The process's children, their children and so on, from /proc.
std::set<pid_t> descendants(pid_t root) {
  std::set<pid_t> found{root};
  for (bool grew = true; grew;) {
    grew = false;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::atol(name.c_str()));
      const auto stat = proc_stat(pid);
      if (!stat || stat->state == 'Z') continue;
      if (found.contains(stat->parent) && found.insert(pid).second) grew = true;
    }
  }
  return found;
}

std::string command_line(pid_t pid) {
  std::string text = proc_text("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

void report(long seconds) {
  const pid_t self = ::getpid();
  std::set<pid_t> others;
  try {
    others = descendants(self);
    others.erase(self);
    say("\n*** this test process is still running after " + std::to_string(seconds) +
        " s; the stacks of its threads and of its child processes follow, then it aborts\n");
    // gdb is this process's child, not its parent: allowed to attach where
    // the kernel lets only ancestors trace.
    (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const auto tell = [](pid_t pid) {
      say("\n*** process " + std::to_string(pid) + ": " + command_line(pid) + "\n" + thread_stacks(pid));
    };
    tell(self);
    for (const pid_t pid : others) tell(pid);
    say("\n*** end of the stacks\n");
  } catch (...) {
    say("\n*** the report stopped short\n");
  }
  // The children end too: one that holds ctest's end of the output would
  // keep the test running after this process has gone.
  for (const pid_t pid : others) ::kill(pid, SIGKILL);
  std::abort();
}

bool start_hang_report() {
  const char* text = std::getenv("DAVUD_TEST_HANG_REPORT_AFTER");
  const long seconds = text != nullptr ? std::atol(text) : 0;
  if (seconds <= 0) return false;
  try {
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      report(seconds);
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread: the test runs without the report
  }
  return true;
}

const bool kHangReport = start_hang_report();

}  // namespace hang_report_detail
}  // namespace davud_testing
