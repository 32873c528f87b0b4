#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "guardian_marks.h"
#include "library_trial.h"

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/held_section.h"

namespace davud_plugin_guard::library {

namespace {

using Clock = std::chrono::steady_clock;

// The time a call may take when no Guardian says.
constexpr double kDefaultSeconds = 3.0;

// A file as the system knows it: a library replaced at the same path is
// another library, tried again.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::string& path) {
  FileIdentity identity{path};
  struct stat facts{};
  if (::stat(path.c_str(), &facts) == 0) {
    identity.device = facts.st_dev;
    identity.inode = facts.st_ino;
    identity.size = facts.st_size;
    identity.changed_ns = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
  }
  return identity;
}

// The trial program and the libraries whose load came back in it.
struct Trials {
  std::mutex mutex;
  std::optional<std::filesystem::path> program;
  std::vector<FileIdentity> came_back;
};

Trials& trials() {
  static Trials* const made = new Trials();  // never destroyed: a load may come at any time
  return *made;
}

Clock::duration call_limit() {
  const Guardian* guardian = process_guardian();
  const double seconds = guardian != nullptr ? guardian->hang_seconds() : kDefaultSeconds;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whether the load of `file` may be made in this process: it came back in
// its trial (now or earlier in this process), or no trial can be made. The
// wait is where a take-back of the caller's watched call lands; the caller
// in a watched call is taken back first (which sets its plug-in aside and
// tells it), one outside a watched call waits the time a call may take.
bool came_back_elsewhere(const std::string& file) {
  Trials& known = trials();
  std::optional<std::filesystem::path> program;
  FileIdentity identity = identity_of(file);
  {
    std::lock_guard lock(known.mutex);
    if (!known.program || std::ranges::find(known.came_back, identity) != known.came_back.end()) return true;
    program = known.program;
  }
  const bool watched = guardian_marks_detail::in_watched_call();
  const Clock::duration limit = watched ? 2 * call_limit() + std::chrono::seconds(1) : call_limit();
  const Clock::time_point began = Clock::now();
  const auto trial = library_trial_detail::try_elsewhere(*program, file, [&] {
    // A short wait at a time, each where a take-back may land.
    return call_foreign([] { ::usleep(5000); }) && Clock::now() - began < limit;
  });
  if (trial == library_trial_detail::Trial::DidNotComeBack) return false;
  // A library that failed or crashed there fails or crashes here as it always did.
  if (trial == library_trial_detail::Trial::CameBack) {
    std::lock_guard lock(known.mutex);
    known.came_back.push_back(std::move(identity));
  }
  return true;
}

}  // namespace

std::expected<void*, Refused> open(const std::filesystem::path& file) {
  const std::string text = file.string();
  if (!came_back_elsewhere(text)) {
    return std::unexpected(Refused{Refused::Why::StoppedAnswering, "the library stopped answering as it was loaded"});
  }
  void* handle = nullptr;
  std::string said;
  {
    // Its constructors run here, never jumped out of.
    const held_section::Section held;
    ::dlerror();
    handle = ::dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      if (error != nullptr) said = error;
    }
  }
  if (handle == nullptr) return std::unexpected(Refused{Refused::Why::Loader, std::move(said)});
  // Its code is a plug-in's from now on, before any plug-in is made from it
  // (a thread its constructor started may end the process: plugins_threads.h).
  guardian_marks_detail::enter_opened_library(handle);
  return handle;
}

void close(void* library) noexcept {
  if (library == nullptr) return;
  const held_section::Section held;
  ::dlclose(library);
}

void set_trial_program(std::filesystem::path program) {
  Trials& known = trials();
  std::lock_guard lock(known.mutex);
  known.program = std::move(program);
}

}  // namespace davud_plugin_guard::library
