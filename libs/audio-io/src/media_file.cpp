#include "davud/audio-io/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>

#include "huge_pages.h"

namespace davud_audio_io {
namespace detail_media_file {

// How far the list grows at a time to look for bytes past the size the file had when opened.
constexpr std::uint64_t PROBE_STEP = std::uint64_t{1} << 16;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Device and kernel trees: never media, even when they hold "regular" files
// (procfs and sysfs do) or a symbolic link leads there.
bool in_system_tree(const std::filesystem::path& resolved) {
  auto it = resolved.begin();
  if (it == resolved.end() || *it != "/") return false;
  ++it;
  if (it == resolved.end()) return false;
  return *it == "dev" || *it == "proc" || *it == "sys";
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace detail_media_file

std::expected<std::vector<std::uint8_t>, AudioError> read_media_file(const std::string& path,
                                                                     std::uint64_t max_bytes) {
  using namespace detail_media_file;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(AudioError::io_error(ec));
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return std::unexpected(AudioError::io_error(ec));
  if (in_system_tree(resolved)) return std::unexpected(AudioError::unsupported("not a media file: " + path));

  // Non-blocking so that opening a FIFO cannot hang; regular files ignore it.
  const Fd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(AudioError::io_error(last_error()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(AudioError::io_error(last_error()));
  if (!S_ISREG(info.st_mode)) return std::unexpected(AudioError::unsupported("not a regular file: " + path));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  auto too_large = [&] {
    return std::unexpected(
        AudioError::too_large(path + " is larger than the " + std::to_string(max_bytes) + "-byte read limit"));
  };
  if (size > max_bytes) return too_large();

  std::vector<std::uint8_t> bytes;
  try {
    // Room for the first look past the end as well: growing the list by that
    // step must not move the whole file to a new allocation.
    const std::uint64_t first_step = std::min<std::uint64_t>(max_bytes - size, PROBE_STEP);
    bytes.reserve(static_cast<std::size_t>(size + first_step));
    huge_pages::advise(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return std::unexpected(AudioError::too_large("cannot allocate " + std::to_string(size) + " bytes for " + path));
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // The file may have grown since fstat: look for more, within the cap.
      if (bytes.size() >= max_bytes) {
        std::uint8_t probe = 0;
        const ssize_t n = ::read(fd.get(), &probe, 1);
        if (n > 0) return too_large();
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(AudioError::io_error(last_error()));
        break;
      }
      const std::uint64_t grow = std::min<std::uint64_t>(max_bytes - bytes.size(), PROBE_STEP);
      try {
        bytes.resize(bytes.size() + static_cast<std::size_t>(grow));
      } catch (const std::bad_alloc&) {
        return std::unexpected(AudioError::too_large("cannot allocate memory for " + path));
      }
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(AudioError::io_error(last_error()));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace davud_audio_io
