#include "davud/engine/io/sibling_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"

namespace davud_engine::io {

namespace sibling_write_detail {

// Random names collide only when something else is writing beside the target
// at the same moment; a handful of fresh draws settles that.
constexpr int kNameAttempts = 64;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (put == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// Writes and flushes; the descriptor stays open (and locked) for the rename.
std::error_code fill(int fd, std::string_view bytes) {
  std::error_code error = write_all(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = last_error();
  return error;
}

std::filesystem::path candidate(const std::filesystem::path& target, std::mt19937_64& random) {
  return target.parent_path() / fmt::format(".{}.{:016x}.part", target.filename().string(), random());
}

constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kHexDigits = 16;

// Whether `name` has the form of a temporary made for a target named `target_name`.
bool temporary_of(std::string_view name, std::string_view target_name) {
  if (name.size() != 1 + target_name.size() + 1 + kHexDigits + kSuffix.size()) return false;
  if (name.front() != '.' || name.substr(1, target_name.size()) != target_name) return false;
  name.remove_prefix(1 + target_name.size());
  if (name.front() != '.' || !name.ends_with(kSuffix)) return false;
  const std::string_view digits = name.substr(1, kHexDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes one temporary when its writer is gone: a writer holds a lock on its
// temporary from creation until the rename, and the system drops the lock
// when the writer dies, so a temporary nobody holds was left by a write that
// was cut short. Links, folders, other users' files and other odd entries
// are left alone.
void remove_when_orphaned(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}

// Temporaries of this target left beside it by writes that were killed
// before their rename: each would otherwise stay hidden there for good.
void remove_orphans(const std::filesystem::path& target) {
  const std::string target_name = target.filename().string();
  const std::filesystem::path folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (temporary_of(it->path().filename().string(), target_name)) remove_when_orphaned(it->path());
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

}  // namespace sibling_write_detail

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes) {
  namespace detail = sibling_write_detail;
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  detail::remove_orphans(target);
  std::random_device entropy;
  std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid()));
  std::error_code opened = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < detail::kNameAttempts; ++attempt) {
    const std::filesystem::path temporary = detail::candidate(target, random);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      opened = detail::last_error();
      if (errno == EEXIST) continue;
      break;
    }
    if (!detail::claim(fd)) {
      ::close(fd);
      continue;
    }
    // rename(2) replaces whatever the target name holds, a link included,
    // without following it. The lock is held until the name is gone; the
    // data is already on disk, so closing can no longer fail the write.
    auto replaced = replace_with(temporary, target, detail::fill(fd, bytes));
    ::close(fd);
    return replaced;
  }
  return std::unexpected(EngineError::io(target.string() + ": " + opened.message()));
}

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  return write_via_sibling(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace davud_engine::io
