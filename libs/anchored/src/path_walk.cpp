#include "path_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

namespace davud_anchored::walk {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Whether openat2 answered at all before; kernels before 5.6 and sandboxes
// that filter it say ENOSYS (or EPERM), and the part-by-part walk is used.
std::atomic<bool>& openat2_missing() {
  static std::atomic<bool> missing{false};
  return missing;
}

// The whole path in one call, refusing every link on the way; -1 with errno
// when it cannot be done that way.
int open_resolved_beneath_nothing(const std::string& path) {
#ifdef SYS_openat2
  if (openat2_missing().load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(kFolderFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
    openat2_missing().store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return static_cast<int>(fd);
#else
  (void)path;
  errno = ENOSYS;
  return -1;
#endif
}

std::vector<std::string> parts_of(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) {
    const std::string name = part.string();
    if (!name.empty() && name != ".") parts.push_back(name);
  }
  return parts;
}

// Opens `name` inside `parent` as a folder without following it; makes it first when missing and asked to.
int open_part(int parent, const std::string& name, Missing missing) {
  int fd = ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && missing == Missing::Make) {
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW);
  }
  if (fd < 0 && errno == ENOTDIR) {
    // O_PATH with O_NOFOLLOW names a link itself, which is no folder: tell a link from a file.
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) errno = ELOOP;
  }
  return fd;
}

}  // namespace

int rename_new(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return -1;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string link_refusal(const std::filesystem::path& part) {
  return "write refused: " + part.string() + " is a link, not the folder that was checked";
}

std::expected<int, std::string> open_folder(const std::filesystem::path& path, Missing missing) {
  if (!path.is_absolute()) return std::unexpected(path.string() + ": the folder is not an absolute path");
  const std::vector<std::string> parts = parts_of(path);
  for (const std::string& part : parts) {
    if (part == "..") return std::unexpected(path.string() + ": the folder's path steps back with \"..\"");
  }
  const int whole = open_resolved_beneath_nothing(path.string());
  if (whole >= 0) return whole;
  // Any other answer (a link met, a missing part, no openat2) is settled part by part, which also names the part.
  int current = ::open("/", kFolderFlags);
  if (current < 0) return std::unexpected("/: " + system_text(errno));
  std::filesystem::path reached("/");
  for (const std::string& part : parts) {
    reached /= part;
    const int next = open_part(current, part, missing);
    const int error = errno;
    ::close(current);
    if (next < 0) {
      if (error == ELOOP) return std::unexpected(link_refusal(reached));
      return std::unexpected(reached.string() + ": " + system_text(error));
    }
    current = next;
  }
  return current;
}

}  // namespace davud_anchored::walk
