#include "davud/plugin_guard/own_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "guardian_marks.h"
#include "own_steps.h"

namespace davud_plugin_guard {

namespace {

constexpr int kFirst = 3;  // the standard three are not kept

// Per descriptor number: whether it is kept, and the file it was then.
struct Kept {
  std::atomic<bool> kept{false};
  std::atomic<std::uint64_t> device{0};
  std::atomic<std::uint64_t> inode{0};
};
Kept kept[kKeptDescriptors];

bool in_range(int fd) noexcept { return fd >= kFirst && fd < kKeptDescriptors; }

// Per descriptor number: the plug-in that last took it though it was not
// kept, and the count of takings when it did.
struct Taken {
  std::atomic<std::uint32_t> name{0};
  std::atomic<std::uint64_t> count{0};
  // The file it was, as fstat told it before it was taken.
  std::atomic<std::uint64_t> device{0};
  std::atomic<std::uint64_t> inode{0};
};
Taken taken[kKeptDescriptors];
std::atomic<std::uint64_t> takings{0};

// The files taken lately, whatever number each had: the number of a file
// taken may be the program's again, and taken again, before the program
// asks about the file (an import's, read through descriptors it does not
// see). A taking is noted only where the number held a file, so that a
// plug-in that keeps taking every number notes each file once.
struct TakenFile {
  std::atomic<std::uint64_t> count{0};
  std::atomic<std::uint32_t> name{0};
  std::atomic<std::uint64_t> device{0};
  std::atomic<std::uint64_t> inode{0};
};
constexpr std::size_t kTakenFiles = 1024;
TakenFile taken_files[kTakenFiles];

// The listeners whose connections are kept: each one's own address, set
// once and never changed (a slot is taken before it is told as there).
struct KeptListener {
  sockaddr_storage address{};
  socklen_t length = 0;
};
KeptListener kept_listeners[kKeptListeners];
std::atomic<int> listeners_taken{0};  // slots handed out
std::atomic<int> listeners_ready{0};  // slots whose address is in place

// Whether two addresses are the same address of the same family, port included.
bool same_listener_address(const sockaddr_storage& one, socklen_t one_length, const sockaddr_storage& other,
                           socklen_t other_length) noexcept {
  if (one.ss_family != other.ss_family) return false;
  if (one.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(one);
    const auto& b = reinterpret_cast<const sockaddr_in&>(other);
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
  }
  if (one.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(one);
    const auto& b = reinterpret_cast<const sockaddr_in6&>(other);
    return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
  }
  return one_length == other_length && std::memcmp(&one, &other, one_length) == 0;
}

// Whether `fd` is a connection a kept listener accepted: a socket whose own
// address is that listener's (a plug-in's own connection to it has one of
// its own). Keeps it when it is.
bool accepted_by_kept_listener(int fd) noexcept {
  const int ready = listeners_ready.load(std::memory_order_acquire);
  if (ready == 0) return false;
  struct stat file{};
  if (::fstat(fd, &file) != 0 || !S_ISSOCK(file.st_mode)) return false;
  sockaddr_storage own{};
  socklen_t length = sizeof own;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) return false;
  for (int i = 0; i < ready && i < kKeptListeners; ++i) {
    if (!same_listener_address(own, length, kept_listeners[i].address, kept_listeners[i].length)) continue;
    Kept& entry = kept[fd];
    entry.device.store(file.st_dev, std::memory_order_relaxed);
    entry.inode.store(file.st_ino, std::memory_order_relaxed);
    entry.kept.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

// The plug-in whose code runs on the calling thread, as may_take_descriptor names it.
std::uint32_t taking_plugin(const ProcessMarksFile& marks) noexcept {
  std::uint32_t name = guardian_marks_detail::name_in_call(marks, guardian_marks_detail::own_slot);
  // A thread of the plug-in's own runs no marked call: it is the plug-in whose memory it counts for.
  if (const std::size_t count = heap_count::index_of(heap_count::in_call); name == 0 && count != heap_count::kCounts) {
    name = static_cast<std::uint32_t>(count + 1);
  }
  return name;
}

}  // namespace

constinit thread_local int own_steps_detail::programs_own_steps __attribute__((tls_model("initial-exec"))) = 0;

ProgramsOwnStep::ProgramsOwnStep() noexcept { ++own_steps_detail::programs_own_steps; }

ProgramsOwnStep::~ProgramsOwnStep() { --own_steps_detail::programs_own_steps; }

bool in_programs_own_step() noexcept { return own_steps_detail::programs_own_steps > 0; }

void keep_descriptor(int fd) noexcept {
  struct stat file{};
  if (!in_range(fd) || ::fstat(fd, &file) != 0) return;
  Kept& entry = kept[fd];
  entry.device.store(file.st_dev, std::memory_order_relaxed);
  entry.inode.store(file.st_ino, std::memory_order_relaxed);
  entry.kept.store(true, std::memory_order_release);
}

void forget_descriptor(int fd) noexcept {
  if (in_range(fd)) kept[fd].kept.store(false, std::memory_order_release);
}

bool keep_connections_of(int listener) noexcept {
  const int saved = errno;
  sockaddr_storage own{};
  socklen_t length = sizeof own;
  const bool named = ::getsockname(listener, reinterpret_cast<sockaddr*>(&own), &length) == 0;
  errno = saved;
  if (!named) return false;
  keep_descriptor(listener);
  const int slot = listeners_taken.fetch_add(1);
  if (slot >= kKeptListeners) return false;
  kept_listeners[slot].address = own;
  kept_listeners[slot].length = length;
  // In slot order: a slot is told as there once those before it are.
  for (int expected = slot; !listeners_ready.compare_exchange_weak(expected, slot + 1, std::memory_order_release);
       expected = slot) {
  }
  return true;
}

void keep_open_descriptors() noexcept {
  const int saved = errno;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    errno = saved;
    return;
  }
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    keep_descriptor(static_cast<int>(fd));
  }
  ::closedir(folder);
  errno = saved;
}

bool may_take_descriptor(int fd) noexcept {
  if (!in_range(fd)) return true;
  if (in_programs_own_step()) {
    forget_descriptor(fd);
    return true;
  }
  if (!kept[fd].kept.load(std::memory_order_acquire)) {
    const int saved = errno;
    const bool accepted = accepted_by_kept_listener(fd);
    errno = saved;
    if (!accepted) return true;
    if (ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire)) {
      guardian_marks_detail::note_misdeed(*marks, taking_plugin(*marks), static_cast<std::uint32_t>(Misdeed::Descriptors));
    }
    return false;
  }
  const int saved = errno;
  struct stat file{};
  const bool same = ::fstat(fd, &file) == 0 && file.st_dev == kept[fd].device.load(std::memory_order_relaxed) &&
                    file.st_ino == kept[fd].inode.load(std::memory_order_relaxed);
  errno = saved;
  // Not open, or another file under the number: it is not the program's now.
  if (!same) {
    forget_descriptor(fd);
    return true;
  }
  if (ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire)) {
    guardian_marks_detail::note_misdeed(*marks, taking_plugin(*marks), static_cast<std::uint32_t>(Misdeed::Descriptors));
  }
  return false;
}

void note_taken_in_call(int fd) noexcept {
  if (!in_range(fd) || in_programs_own_step()) return;
  ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire);
  if (marks == nullptr) return;
  const int saved = errno;
  struct stat file{};
  const bool open = ::fstat(fd, &file) == 0;
  errno = saved;
  // A device in the number's place is no file the program writes through
  // for a while: /dev/null put over one again says nothing of what it was.
  if (!open || S_ISCHR(file.st_mode)) return;
  const std::uint32_t name = taking_plugin(*marks);
  if (name == 0) return;
  const std::uint64_t count = takings.fetch_add(1) + 1;
  Taken& entry = taken[fd];
  entry.name.store(name, std::memory_order_relaxed);
  entry.device.store(file.st_dev, std::memory_order_relaxed);
  entry.inode.store(file.st_ino, std::memory_order_relaxed);
  entry.count.store(count, std::memory_order_release);
  TakenFile& noted = taken_files[count % kTakenFiles];
  noted.count.store(0, std::memory_order_relaxed);
  noted.name.store(name, std::memory_order_relaxed);
  noted.device.store(file.st_dev, std::memory_order_relaxed);
  noted.inode.store(file.st_ino, std::memory_order_relaxed);
  noted.count.store(count, std::memory_order_release);
}

std::uint64_t takings_in_calls() noexcept { return takings.load(); }

std::uint32_t taken_by(int fd, std::uint64_t since) noexcept {
  if (!in_range(fd) || taken[fd].count.load(std::memory_order_acquire) <= since) return 0;
  return taken[fd].name.load(std::memory_order_relaxed);
}

std::uint32_t taken_by(int fd, std::uint64_t device, std::uint64_t inode, std::uint64_t since) noexcept {
  if (!in_range(fd) || taken[fd].count.load(std::memory_order_acquire) <= since) return 0;
  const Taken& entry = taken[fd];
  if (entry.device.load(std::memory_order_relaxed) != device || entry.inode.load(std::memory_order_relaxed) != inode) {
    return 0;
  }
  return entry.name.load(std::memory_order_relaxed);
}

std::uint32_t taken_file_by(std::uint64_t device, std::uint64_t inode, std::uint64_t since) noexcept {
  if (takings.load(std::memory_order_acquire) <= since) return 0;
  for (const TakenFile& noted : taken_files) {
    const std::uint64_t count = noted.count.load(std::memory_order_acquire);
    if (count <= since || noted.device.load(std::memory_order_relaxed) != device ||
        noted.inode.load(std::memory_order_relaxed) != inode) {
      continue;
    }
    const std::uint32_t name = noted.name.load(std::memory_order_relaxed);
    // Not one noted again meanwhile.
    if (noted.count.load(std::memory_order_acquire) == count) return name;
  }
  return 0;
}

}  // namespace davud_plugin_guard
