#include "davud/audio-io/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>

#include "huge_pages.h"
#include "media_open.h"

namespace davud_audio_io {
namespace {

// Bytes per read: small enough to stay in the second-level cache.
constexpr std::size_t READ_CHUNK = std::size_t{256} << 10;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Device and kernel trees: never media, even when they hold "regular" files
// (procfs and sysfs do) or a symbolic link leads there.
bool in_system_tree(const std::filesystem::path& resolved) {
  auto it = resolved.begin();
  if (it == resolved.end() || *it != "/") return false;
  ++it;
  if (it == resolved.end()) return false;
  if (*it == "dev") {
    // Below /dev only /dev/shm holds users' files: a tmpfs any user may
    // write, whose files are checked as regular as anywhere else.
    ++it;
    return it == resolved.end() || *it != "shm";
  }
  return *it == "proc" || *it == "sys";
}

}  // namespace

namespace media_open {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

AudioError too_large(const std::string& path, std::uint64_t max_bytes) {
  return AudioError::too_large(path + " is larger than the " + std::to_string(max_bytes) + "-byte read limit");
}

std::expected<Opened, AudioError> open_checked(const std::string& path, std::uint64_t max_bytes) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(AudioError::io_error(ec));
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return std::unexpected(AudioError::io_error(ec));
  if (in_system_tree(resolved)) return std::unexpected(AudioError::unsupported("not a media file: " + path));

  // Non-blocking so that opening a FIFO cannot hang; regular files ignore it.
  Fd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(AudioError::io_error(last_error()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(AudioError::io_error(last_error()));
  if (!S_ISREG(info.st_mode)) return std::unexpected(AudioError::unsupported("not a regular file: " + path));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) return std::unexpected(too_large(path, max_bytes));
  return Opened{std::move(fd), size};
}

}  // namespace media_open

std::expected<std::vector<std::uint8_t>, AudioError> read_media_file(const std::string& path,
                                                                     std::uint64_t max_bytes) {
  auto opened = media_open::open_checked(path, max_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const media_open::Fd& fd = opened->fd;
  const std::uint64_t size = opened->size;
  auto too_large = [&] { return std::unexpected(media_open::too_large(path, max_bytes)); };

  // The file is read through a chunk that stays in cache and appended to a
  // list reserved for its size: the list is written once, never zero-filled
  // first. A file that grew since it was opened is read on, within the cap.
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<std::uint8_t[]> chunk;
  try {
    bytes.reserve(static_cast<std::size_t>(size));
    huge_pages::advise(bytes.data(), bytes.capacity());
    chunk = std::make_unique_for_overwrite<std::uint8_t[]>(READ_CHUNK);
  } catch (const std::bad_alloc&) {
    return std::unexpected(AudioError::too_large("cannot allocate " + std::to_string(size) + " bytes for " + path));
  }
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.get(), READ_CHUNK);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(AudioError::io_error(last_error()));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) return too_large();
    try {
      bytes.insert(bytes.end(), chunk.get(), chunk.get() + n);
    } catch (const std::bad_alloc&) {
      return std::unexpected(AudioError::too_large("cannot allocate memory for " + path));
    }
  }
  return bytes;
}

}  // namespace davud_audio_io
