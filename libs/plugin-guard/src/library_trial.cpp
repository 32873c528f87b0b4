#include "library_trial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "davud/plugin_guard/library_loader.h"

extern char** environ;

namespace davud_plugin_guard::library {

namespace {

// Where the trial child writes the loader's words when it refuses the
// library: a descriptor of its own, so that what the library's constructors
// print never fills it.
constexpr int kTrialReportFd = 3;
constexpr std::size_t kTrialReportBytes = 1024;

// The loader's words the child wrote, as far as they came.
std::string read_trial_report(int fd) {
  std::string said;
  char piece[256];
  while (said.size() < kTrialReportBytes) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(piece, static_cast<std::size_t>(n));
  }
  if (said.size() > kTrialReportBytes) said.resize(kTrialReportBytes);
  return said;
}

// How a child that did not end as a trial ends ended.
std::string trial_end_text(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigdescr_np(WTERMSIG(status));
    return std::string("it crashed as it was loaded where it was tried (") +
           (name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status))) + ")";
  }
  return "it ended the process as it was loaded where it was tried (status " + std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

namespace library_trial_detail {

TrialResult try_elsewhere(const std::filesystem::path& program, const std::string& file, bool apart,
                          const std::function<bool()>& wait_on) {
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Under the same number the descriptor is handed on as well.
  posix_spawn_file_actions_adddup2(&actions, report[1], kTrialReportFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // A group of its own: whatever the library's constructors start ends with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string program_text = program.string();
  std::string switch_text(kTrialSwitch);
  std::string file_text = file;
  std::string report_text = std::to_string(kTrialReportFd);
  std::string apart_text(kTrialApart);
  char* argv[] = {program_text.data(), switch_text.data(), file_text.data(), report_text.data(),
                  apart ? apart_text.data() : nullptr, nullptr};
  pid_t child = -1;
  const int started = ::posix_spawn(&child, program_text.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(report[1]);
  if (started != 0) {
    ::close(report[0]);
    return {};
  }
  // A library that crashes there leaves no core file.
  const rlimit no_core{0, 0};
  ::prlimit(child, RLIMIT_CORE, &no_core, nullptr);
  for (;;) {
    int status = 0;
    const pid_t waited = ::waitpid(child, &status, WNOHANG);
    if (waited == child) {
      TrialResult result;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.trial = Trial::Loaded;
      } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        result = {Trial::Failed, read_trial_report(report[0])};
      } else {
        result = {Trial::Crashed, trial_end_text(status)};
      }
      ::close(report[0]);
      return result;
    }
    if (waited < 0 && errno != EINTR) {
      ::close(report[0]);
      return {};
    }
    if (!wait_on()) break;
  }
  ::close(report[0]);
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {Trial::DidNotComeBack, {}};
}

}  // namespace library_trial_detail

TrialEntry trial_entry(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front() != kTrialSwitch) return {.handled = false, .status = 2};
  if (arguments.size() < 2 || arguments.size() > 4) return {.handled = true, .status = 2};
  if (arguments.size() == 4 && arguments[3] != kTrialApart) return {.handled = true, .status = 2};
  const bool apart = arguments.size() == 4;
  // Ended with the program: a trial still under way when the program ends
  // (killed, or quit while a plug-in's call waited for it) never outlives it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return {.handled = true, .status = 2};
  int report = -1;
  if (arguments.size() == 3) {
    const std::string& number = arguments[2];
    if (std::from_chars(number.data(), number.data() + number.size(), report).ec != std::errc()) report = -1;
  }
  // As it will be loaded: a namespace apart runs the constructors of the
  // library and of every one it needs anew.
  void* const loaded = apart ? ::dlmopen(LM_ID_NEWLM, arguments[1].c_str(), RTLD_NOW | RTLD_LOCAL)
                             : ::dlopen(arguments[1].c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded != nullptr) return {.handled = true, .status = 0};
  if (const char* said = ::dlerror(); said != nullptr && report >= 0) {
    for (std::size_t at = 0, left = std::strlen(said); left > 0;) {
      const ssize_t n = ::write(report, said + at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
      left -= static_cast<std::size_t>(n);
    }
  }
  return {.handled = true, .status = 1};
}

}  // namespace davud_plugin_guard::library
