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

#include "davud/plugin_guard/library_loader.h"

extern char** environ;

namespace davud_plugin_guard::library {

namespace library_trial_detail {

Trial try_elsewhere(const std::filesystem::path& program, const std::string& file, const std::function<bool()>& wait_on) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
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
  char* argv[] = {program_text.data(), switch_text.data(), file_text.data(), nullptr};
  pid_t child = -1;
  const int started = ::posix_spawn(&child, program_text.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return Trial::NotTried;
  // A library that crashes there leaves no core file.
  const rlimit no_core{0, 0};
  ::prlimit(child, RLIMIT_CORE, &no_core, nullptr);
  for (;;) {
    int status = 0;
    const pid_t waited = ::waitpid(child, &status, WNOHANG);
    if (waited == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Trial::Loaded : Trial::CameBack;
    if (waited < 0 && errno != EINTR) return Trial::CameBack;
    if (!wait_on()) break;
  }
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return Trial::DidNotComeBack;
}

}  // namespace library_trial_detail

TrialEntry trial_entry(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front() != kTrialSwitch) return {.handled = false, .status = 2};
  if (arguments.size() != 2) return {.handled = true, .status = 2};
  // Ended with the program: a trial still under way when the program ends
  // (killed, or quit while a plug-in's call waited for it) never outlives it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return {.handled = true, .status = 2};
  return {.handled = true, .status = ::dlopen(arguments[1].c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr ? 0 : 1};
}

}  // namespace davud_plugin_guard::library
