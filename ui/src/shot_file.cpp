#include "davud/ui/shot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "davud/engine/file_access.h"

namespace davud_ui::control {

namespace shot_file_detail {

std::string failure(const std::string& shown, int error) { return fmt::format("{}: {}", shown, std::strerror(error)); }

// The folder `folder` (absolute, its links already resolved), entered one
// name at a time from the root without following any link.
std::expected<int, int> open_folder(const std::filesystem::path& folder) {
  int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return std::unexpected(errno);
  for (const auto& part : folder.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      ::close(at);
      return std::unexpected(ELOOP);
    }
    const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(at);
    if (next < 0) return std::unexpected(error);
    struct stat info{};
    if (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode)) {
      ::close(next);
      return std::unexpected(ENOTDIR);
    }
    at = next;
  }
  return at;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace shot_file_detail

std::expected<ShotFile, std::string> ShotFile::open(const std::string& path) {
  namespace access = davud_engine::file_access;
  if (auto allowed = access::check_write(path); !allowed) return std::unexpected(allowed.error().message);
  auto resolved = access::resolve(path);
  if (!resolved) return std::unexpected(resolved.error().message);
  // The path the folder is opened by is checked itself: links may have
  // changed since the check above.
  if (auto allowed = access::check_write(*resolved); !allowed) return std::unexpected(allowed.error().message);
  const std::string name = resolved->filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected(shot_file_detail::failure(path, EISDIR));
  auto folder = shot_file_detail::open_folder(resolved->parent_path());
  if (!folder) return std::unexpected(shot_file_detail::failure(path, folder.error()));
  return ShotFile(*folder, name, path);
}

ShotFile::ShotFile(int folder, std::string name, std::string shown)
    : folder_(folder), name_(std::move(name)), shown_(std::move(shown)) {}

ShotFile::ShotFile(ShotFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)), shown_(std::move(other.shown_)) {}

ShotFile& ShotFile::operator=(ShotFile&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    shown_ = std::move(other.shown_);
  }
  return *this;
}

ShotFile::~ShotFile() {
  if (folder_ >= 0) ::close(folder_);
}

std::optional<std::string> ShotFile::write(std::span<const std::uint8_t> bytes) const {
  using shot_file_detail::failure;
  if (folder_ < 0) return failure(shown_, EBADF);
  // A picture replaces a file or a link, never a device, a pipe or a folder.
  struct stat present{};
  if (::fstatat(folder_, name_.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(present.st_mode) &&
      !S_ISLNK(present.st_mode))
    return S_ISDIR(present.st_mode) ? failure(shown_, EISDIR) : shown_ + ": not a regular file";
  // A file of our own, new in the opened folder: never one a link leads to.
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = fmt::format(".davud-shot-{}-{:08x}.tmp", ::getpid(), random());
    fd = ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failure(shown_, errno);
  const bool written = shot_file_detail::write_all(fd, bytes);
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  const int close_error = errno;
  if (!written || !closed) {
    ::unlinkat(folder_, temporary.c_str(), 0);
    return failure(shown_, !written ? write_error : close_error);
  }
  // The rename replaces whatever has the name now, a link included, and
  // never writes through it.
  if (::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder_, temporary.c_str(), 0);
    return failure(shown_, error);
  }
  return std::nullopt;
}

}  // namespace davud_ui::control
