// The program's file-creation mask and current directory, put back after a
// kept call that changed them (kept_state.h).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "davud/plugin_guard/heap_count.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "kept_files.h"

namespace davud_plugin_guard {

namespace {

// The program's own, once kept; the directory as a descriptor of it, so
// that it is found again however it was named.
std::mutex files_mutex;
std::atomic<bool> files_kept{false};
std::atomic<mode_t> program_mask{022};
int program_directory = -1;  // behind files_mutex
// A change that the thread that made it could not put back.
std::atomic<bool> change_waits{false};

// The C library's own umask and fchdir, past the program's entries that stand
// in front of them (and tell the guard of every change): looked up as the
// files are kept, at the start.
using SetMask = mode_t (*)(mode_t);
using SetDirectory = int (*)(int);
std::atomic<SetMask> library_umask{nullptr};
std::atomic<SetDirectory> library_fchdir{nullptr};
thread_local bool changed_in_call = false;
thread_local bool real_time = false;

// The mask as the kernel shows it (the "Umask:" line of the process's
// status), read without setting it: another thread making a file meanwhile
// would meet the one set. None where the kernel does not show it.
std::optional<mode_t> shown_mask() noexcept {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[2048];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  if (line == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(line + 7, &end, 8);
  if (end == line + 7 || mask > 0777) return std::nullopt;
  return static_cast<mode_t>(mask);
}

void put_back_locked() noexcept {
  if (const SetMask set = library_umask.load(std::memory_order_acquire)) set(program_mask.load(std::memory_order_relaxed));
  const SetDirectory enter = library_fchdir.load(std::memory_order_acquire);
  if (enter != nullptr && program_directory >= 0) (void)enter(program_directory);
}

}  // namespace

void keep_process_files() noexcept {
  const auto set = reinterpret_cast<SetMask>(::dlsym(RTLD_NEXT, "umask"));
  const auto enter = reinterpret_cast<SetDirectory>(::dlsym(RTLD_NEXT, "fchdir"));
  if (set == nullptr || enter == nullptr) return;
  library_umask.store(set, std::memory_order_release);
  library_fchdir.store(enter, std::memory_order_release);
  if (const auto shown = shown_mask()) {
    keep_program_mask(*shown);
  } else {
    // Read by setting, as the program starts.
    const mode_t mask = set(022);
    set(mask);
    keep_program_mask(mask);
  }
  keep_program_directory();
  files_kept.store(true, std::memory_order_release);
}

void keep_program_mask(mode_t mask) noexcept { program_mask.store(mask, std::memory_order_relaxed); }

void keep_program_directory() noexcept {
  const int directory = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  const std::lock_guard lock(files_mutex);
  if (program_directory >= 0) {
    forget_descriptor(program_directory);
    ::close(program_directory);
  }
  program_directory = directory;
  keep_descriptor(directory);
}

void mark_files_changed() noexcept {
  if (real_time || heap_count::own_thread) {
    change_waits.store(true, std::memory_order_release);
  } else {
    changed_in_call = true;
  }
}

void put_back_files() noexcept {
  if (!change_waits.exchange(false, std::memory_order_acq_rel) || !files_kept.load(std::memory_order_acquire)) return;
  const std::lock_guard lock(files_mutex);
  put_back_locked();
}

void set_real_time_thread(bool on) noexcept { real_time = on; }

namespace kept_files {

void after_outermost_call() noexcept {
  if (real_time) return;
  if (changed_in_call) {
    changed_in_call = false;
    change_waits.store(false, std::memory_order_relaxed);
    if (!files_kept.load(std::memory_order_acquire)) return;
    const std::lock_guard lock(files_mutex);
    put_back_locked();
    return;
  }
  if (change_waits.load(std::memory_order_relaxed)) put_back_files();
}

}  // namespace kept_files

}  // namespace davud_plugin_guard
