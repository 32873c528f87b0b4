#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "davud/anchored/folder.h"
#include "davud/anchored/descriptor.h"
#include "davud/anchored/listing.h"
#include "path_walk.h"
#include "writer_mark.h"

namespace davud_anchored {

namespace {

// Random names collide only when something else is writing beside the target
// at the same moment; a handful of fresh draws settles that.
constexpr int kNameAttempts = 64;
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kHexDigits = 16;
constexpr int kFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string candidate(std::string_view target, std::mt19937_64& random) {
  char hex[kHexDigits + 1];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
  std::string name(".");
  name.append(target).append(".").append(hex).append(kSuffix);
  return name;
}

// Whether `name` has the form of a temporary made for a target named `target`.
bool temporary_of(std::string_view name, std::string_view target) {
  if (name.size() != 1 + target.size() + 1 + kHexDigits + kSuffix.size()) return false;
  if (name.front() != '.' || name.substr(1, target.size()) != target) return false;
  name.remove_prefix(1 + target.size());
  if (name.front() != '.' || !name.ends_with(kSuffix)) return false;
  const std::string_view digits = name.substr(1, kHexDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether `name` has the form of a temporary made for any target.
bool temporary_of_any(std::string_view name) {
  const std::size_t tail = 1 + kHexDigits + kSuffix.size();
  if (name.size() < 2 + tail) return false;
  return temporary_of(name, name.substr(1, name.size() - 1 - tail));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary under a fixed name (a bounce's "<name>.part", a save's
// "<name>.kelx.tmp") carries this mark until it has its target's name, so
// that one left by a writer that was killed can be told from a file of the
// same form that is not the program's (a browser's partial download). The
// mark names the fixed name: a finished file whose writer was killed before
// it could take the mark off keeps it under another name, the target's, and
// is never taken for a temporary. Where the file system keeps no such marks,
// it is removed only when the same write runs again.
constexpr const char* kPartMark = mark::kWriter;
constexpr std::string_view kPartMarkValue = mark::kPart;

bool fixed_part_form(std::string_view name) { return name.ends_with(".part") || name.ends_with(".tmp"); }

std::string part_mark_of(std::string_view name) {
  std::string value(kPartMarkValue);
  value.append(":").append(name);
  return value;
}

// Whether the file open as `fd` is a temporary of ours now named `name`. The
// bare mark (a temporary of an earlier version, which took it off before its
// rename) names no file, and only temporaries ever held it.
bool marked_part(int fd, std::string_view name) {
  char value[NAME_MAX + 64];
  const ssize_t got = ::fgetxattr(fd, kPartMark, value, sizeof value);
  if (got < 0) return false;
  const std::string_view held(value, static_cast<std::size_t>(got));
  return held == kPartMarkValue || held == part_mark_of(name);
}

// Removes one temporary when its writer is gone: a writer holds a lock on its
// temporary from creation until the rename, and the system drops the lock
// when the writer dies, so a temporary nobody holds was left by a write that
// was cut short. Links, folders, other users' files and other odd entries
// are left alone, and so is a file under a fixed temporary's name that does
// not carry the writer's mark.
void remove_when_orphaned(int folder, const char* name, bool needs_mark) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  // The mark is set only once the writer holds the lock, so a marked file
  // whose lock is free has no writer.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
      (!needs_mark || marked_part(fd, name)) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named)) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

// Temporaries of `target` left in the folder by writes that were killed
// before their rename: each would otherwise stay hidden there for good.
// Without a target, those of every target. Marked temporaries under fixed
// names go whatever their target.
void remove_orphans(int folder, std::optional<std::string_view> target) {
  const auto entries = list_folder(folder);
  if (!entries) return;
  for (const Listed& entry : *entries) {
    const std::string_view name = entry.name;
    if (target ? temporary_of(name, *target) : temporary_of_any(name)) {
      remove_when_orphaned(folder, entry.name.c_str(), false);
    } else if (fixed_part_form(name) && !temporary_of_any(name)) {
      remove_when_orphaned(folder, entry.name.c_str(), true);
    }
  }
}

// Takes the writer's lock on a temporary it has just made. False when a
// cleaner of orphans got to it first: that cleaner removes it. On a file
// system without locks the write goes on unlocked (no cleaner removes
// anything there either).
bool claim(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat now {};
  return ::fstat(fd, &now) != 0 || now.st_nlink > 0;
}

// The same for an existing file taken in, which its readers may hold under
// shared locks (a file read in place): a shared lock of the temporary's own
// keeps every cleaner of orphans away as well, since each asks for the file
// alone.
bool claim_taken(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return true;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  }
  struct stat now {};
  return ::fstat(fd, &now) != 0 || now.st_nlink > 0;
}

std::uint64_t seed() {
  std::random_device entropy;
  return (std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid());
}

}  // namespace

Temporary::Temporary(Folder folder, std::string name, std::string target, int fd)
    : folder_(std::move(folder)), name_(std::move(name)), target_(std::move(target)), fd_(fd) {
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    inode_ = info.st_ino;
    device_ = info.st_dev;
  }
}

Temporary::Temporary(Temporary&& other) noexcept
    : folder_(other.folder_),
      name_(std::move(other.name_)),
      target_(std::move(other.target_)),
      fd_(std::exchange(other.fd_, -1)),
      inode_(other.inode_),
      device_(other.device_) {}

Temporary& Temporary::operator=(Temporary&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = other.folder_;
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    fd_ = std::exchange(other.fd_, -1);
    inode_ = other.inode_;
    device_ = other.device_;
  }
  return *this;
}

Temporary::~Temporary() { discard(); }

void Temporary::discard() noexcept {
  if (fd_ < 0) return;
  // Only the file made here is removed: never what another hand put under the name since.
  struct stat named {};
  if (::fstatat(folder_.fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == inode_ &&
      named.st_dev == device_) {
    ::unlinkat(folder_.fd(), name_.c_str(), 0);
  }
  ::close(fd_);
  fd_ = -1;
}

std::expected<void, std::string> Temporary::commit() { return finish(true); }

std::expected<void, std::string> Temporary::commit_new() { return finish(false); }

std::expected<void, std::string> Temporary::commit_new(std::string_view target) {
  if (auto plain = plain_name(target, folder_.shown()); !plain) {
    discard();
    return plain;
  }
  target_ = std::string(target);
  return finish(false);
}

std::expected<void, std::string> Temporary::finish(bool replace) {
  const std::filesystem::path target = folder_.shown() / target_;
  if (fd_ < 0) return std::unexpected(target.string() + ": the file is already finished");
  const auto fail = [&](std::string text) -> std::expected<void, std::string> {
    discard();
    return std::unexpected(std::move(text));
  };
  if (::fsync(fd_) != 0) return fail(target.string() + ": " + walk::system_text(errno));
  if (auto allowed = folder_.may_write(target_); !allowed) return fail(std::move(allowed.error()));
  // renameat replaces whatever the target name holds, a link included, without following it.
  const int renamed = replace ? ::renameat(folder_.fd(), name_.c_str(), folder_.fd(), target_.c_str())
                              : walk::rename_new(folder_.fd(), name_, target_);
  if (renamed != 0) return fail(target.string() + ": " + walk::system_text(errno));
  // The finished file keeps no mark of having been a temporary. Taken off
  // only now: a temporary killed before its rename must still carry it for
  // the next write to know it as ours.
  ::fremovexattr(fd_, kPartMark);
  // The lock is held until the name is gone; the data is on disk, so closing cannot fail the write.
  ::close(fd_);
  fd_ = -1;
  folder_.sync();
  return {};
}

std::expected<Temporary, std::string> Folder::temporary(std::string_view target, mode_t mode) const {
  if (auto allowed = may_write(target); !allowed) return std::unexpected(std::move(allowed.error()));
  remove_orphans(fd(), target);
  std::mt19937_64 random(seed());
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = candidate(target, random);
    const int fd = ::openat(this->fd(), name.c_str(), kFileFlags, mode);
    if (fd < 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    if (!claim(fd)) {
      ::close(fd);
      continue;
    }
    return Temporary(*this, std::move(name), std::string(target), fd);
  }
  return std::unexpected((shown_ / std::string(target)).string() + ": " + walk::system_text(error));
}

std::expected<Temporary, std::string> Folder::take_in(std::string_view target, const Folder& from,
                                                     std::string_view name, bool move) const {
  const std::filesystem::path shown = shown_ / std::string(target);
  if (auto allowed = may_write(target); !allowed) return std::unexpected(std::move(allowed.error()));
  if (auto plain = plain_name(name, from.shown()); !plain) return std::unexpected(std::move(plain.error()));
  const std::string source(name);
  struct stat taken {};
  if (::fstatat(from.fd(), source.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(shown.string() + ": " + walk::system_text(errno));
  }
  if (!S_ISREG(taken.st_mode)) return std::unexpected(shown.string() + ": " + walk::system_text(EINVAL));
  remove_orphans(fd(), target);
  std::mt19937_64 random(seed());
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::string tried = candidate(target, random);
    const int placed = move ? ::renameat2(from.fd(), source.c_str(), fd(), tried.c_str(), RENAME_NOREPLACE)
                            : ::linkat(from.fd(), source.c_str(), fd(), tried.c_str(), 0);
    if (placed != 0) {
      error = errno;
      continue;
    }
    // Locked as a written temporary is; a cleaner of orphans that took the
    // name meanwhile leaves nothing of it to lock.
    const int held = ::openat(fd(), tried.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat now {};
    if (held >= 0 && claim_taken(held) && ::fstat(held, &now) == 0 && same_file(now, taken)) {
      return Temporary(*this, std::move(tried), std::string(target), held);
    }
    if (held >= 0) ::close(held);
    return std::unexpected(shown.string() + ": " + walk::system_text(ENOENT));
  }
  return std::unexpected(shown.string() + ": " + walk::system_text(error));
}

void Folder::remove_orphaned_temporaries(unsigned depth) const {
  remove_orphans(fd(), std::nullopt);
  if (depth == 0) return;
  const auto entries = list_folder(fd());
  if (!entries) return;
  // Each folder inside is opened without following a link: a link put here
  // leads nowhere the sweep goes, and only the user's own folders are swept.
  for (const Listed& entry : *entries) {
    if (!entry.may_be_folder) continue;
    const std::string& name = entry.name;
    const int inner = ::openat(fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    struct stat info {};
    if (::fstat(inner, &info) != 0 || info.st_uid != ::geteuid()) {
      ::close(inner);
      continue;
    }
    Folder(inner, shown_ / name, judge_).remove_orphaned_temporaries(depth - 1);
  }
}

std::expected<Temporary, std::string> Folder::part(std::string_view part, std::string_view target) const {
  if (auto plain = plain_name(part, shown_); !plain) return std::unexpected(std::move(plain.error()));
  if (auto allowed = may_write(target); !allowed) return std::unexpected(std::move(allowed.error()));
  const std::string name(part);
  // Made new under a random name, locked and marked as this program's, and
  // only then put under the fixed name (over a stale temporary, or a link
  // planted there, which is replaced, never followed or written into): a
  // file under that name is always whole as a mark goes, so one whose writer
  // was killed is removed by the next write in this folder, or by a sweep.
  auto made = temporary(target);
  if (!made) return std::unexpected(std::move(made.error()));
  const std::string mark_value = part_mark_of(name);
  const bool marked = ::fsetxattr(made->fd_, kPartMark, mark_value.data(), mark_value.size(), 0) == 0;
  // Where marks are kept, a file or link still under the fixed name once the
  // orphans are gone is not ours to replace (the user's own file of that
  // name, another writer's live temporary): the write keeps its random name.
  // A folder there refuses the write, as a rename onto it would. Without
  // marks nothing tells ours from another's, and the name is taken over.
  const int renamed = marked ? walk::rename_new(fd(), made->name_, name)
                             : ::renameat(fd(), made->name_.c_str(), fd(), name.c_str());
  if (renamed != 0 && marked && errno == EEXIST) {
    struct stat standing {};
    if (::fstatat(fd(), name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(standing.st_mode)) return made;
    errno = EISDIR;
  }
  if (renamed != 0) {
    return std::unexpected((shown_ / std::string(target)).string() + ": " + walk::system_text(errno));
  }
  const int held = std::exchange(made->fd_, -1);
  return Temporary(*this, name, std::string(target), held);
}

std::expected<void, std::string> Folder::write(std::string_view name, std::string_view bytes, mode_t mode) const {
  auto temporary = this->temporary(name, mode);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (auto error = write_all(temporary->fd(), bytes)) {
    return std::unexpected((shown_ / std::string(name)).string() + ": " + write_failure_text(error));
  }
  return temporary->commit();
}

std::expected<void, std::string> Folder::copy_new(std::string_view name, int source) const {
  const std::filesystem::path shown = shown_ / std::string(name);
  auto temporary = this->temporary(name);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(shown.string() + ": " + walk::system_text(errno));
    }
    if (got == 0) break;
    if (auto error = write_all(temporary->fd(), std::string_view(buffer, static_cast<std::size_t>(got)))) {
      return std::unexpected(shown.string() + ": " + write_failure_text(error));
    }
  }
  return temporary->commit_new();
}

}  // namespace davud_anchored
