#include "davud/anchored/kept_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "path_walk.h"
#include "writer_mark.h"

namespace davud_anchored {

namespace {

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the file carries the kept mark; where the file system keeps no
// marks at all, its name is all there is to go by.
bool marked_kept(int fd) {
  char value[16];
  const ssize_t got = ::fgetxattr(fd, mark::kWriter, value, sizeof value);
  if (got < 0) return errno == ENOTSUP;
  return got == static_cast<ssize_t>(mark::kKept.size()) && std::memcmp(value, mark::kKept.data(), mark::kKept.size()) == 0;
}

bool set_mark(int fd) {
  return ::fsetxattr(fd, mark::kWriter, mark::kKept.data(), mark::kKept.size(), 0) == 0 || errno == ENOTSUP;
}

// Whether the hidden name in `folder` still names the file open as `fd`.
bool still_named(int folder, const std::string& name, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_inode(opened, named);
}

constexpr std::string_view kKeptSuffix = ".recording";

}  // namespace

std::string kept_name(std::string_view target) {
  std::string name(".");
  name.append(target).append(kKeptSuffix);
  return name;
}

std::optional<std::string> kept_target(std::string_view name) {
  const std::string_view suffix = kKeptSuffix;
  if (name.size() <= 1 + suffix.size() || !name.starts_with('.') || !name.ends_with(suffix)) return std::nullopt;
  std::string target(name.substr(1, name.size() - 1 - suffix.size()));
  if (!plain_name(target, {})) return std::nullopt;
  return target;
}

std::expected<Descriptor, std::string> create_kept(const Folder& folder, std::string_view target, mode_t mode) {
  const std::string shown = (folder.shown() / std::string(target)).string();
  if (auto plain = plain_name(target, folder.shown()); !plain) return std::unexpected(std::move(plain.error()));
  if (auto allowed = folder.may_write(target); !allowed) return std::unexpected(std::move(allowed.error()));
  const std::string name = kept_name(target);
  Descriptor fd(::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(shown + ": " + walk::system_text(errno));
  // Locked before it is marked: a marked file nobody holds has no writer.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
    const int error = errno;
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return std::unexpected(shown + ": " + walk::system_text(error));
  }
  if (!set_mark(fd.get())) {
    const int error = errno;
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return std::unexpected(shown + ": " + walk::system_text(error));
  }
  return fd;
}

std::expected<void, std::string> name_kept(const Folder& folder, std::string_view target, int fd) {
  const std::string shown = (folder.shown() / std::string(target)).string();
  if (auto plain = plain_name(target, folder.shown()); !plain) return std::unexpected(std::move(plain.error()));
  const std::string name = kept_name(target);
  if (::fsync(fd) != 0) return std::unexpected(shown + ": " + walk::system_text(errno));
  if (!still_named(folder.fd(), name, fd)) return std::unexpected(shown + ": " + walk::system_text(ENOENT));
  if (auto allowed = folder.may_write(target); !allowed) return std::unexpected(std::move(allowed.error()));
  // Named first, unmarked after: killed in between, what stays under the
  // hidden name is still marked kept work (a mark left on the named file
  // means nothing there).
  if (walk::rename_new(folder.fd(), name, std::string(target)) != 0) {
    return std::unexpected(shown + ": " + walk::system_text(errno));
  }
  ::fremovexattr(fd, mark::kWriter);
  folder.sync();
  return {};
}

void discard_kept(const Folder& folder, std::string_view target, int fd) {
  if (!plain_name(target, folder.shown())) return;
  const std::string name = kept_name(target);
  if (still_named(folder.fd(), name, fd)) ::unlinkat(folder.fd(), name.c_str(), 0);
}

Descriptor claim_kept(const Folder& folder, std::string_view target) {
  if (!plain_name(target, folder.shown())) return {};
  const std::string name = kept_name(target);
  Descriptor fd(::openat(folder.fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return {};
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return {};
  // The mark is set only once the writer holds the lock, so a marked file
  // whose lock is free has no writer.
  if (!marked_kept(fd.get()) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return {};
  if (!still_named(folder.fd(), name, fd.get())) return {};
  return fd;
}

bool remove_kept(const Folder& folder, std::string_view target) {
  const Descriptor fd = claim_kept(folder, target);
  const std::string name = kept_name(target);
  return fd && still_named(folder.fd(), name, fd.get()) && ::unlinkat(folder.fd(), name.c_str(), 0) == 0;
}

}  // namespace davud_anchored
