/*
 * Reads byte ranges from a file or from memory under one contract: read_at fills the whole buffer
 * or returns an error. MemorySource compares the range with its size up front, while FileSource
 * learns of the end only when a read returns nothing.
 */
#include "davud/media/source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace davud_media::source {

IoError eof() { return IoError{IoKind::UnexpectedEof, "read past end of byte source"}; }

IoError from_errno(int error_number) {
  IoKind kind = IoKind::Other;
  if (error_number == ENOENT) kind = IoKind::NotFound;
  if (error_number == EACCES || error_number == EPERM) kind = IoKind::PermissionDenied;
  return IoError{kind, std::strerror(error_number)};
}

namespace {

// Offsets beyond the largest signed 64-bit value cannot name a file position.
bool range_is_addressable(std::uint64_t offset, std::size_t length) {
  constexpr std::uint64_t max_position = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (offset > max_position) return false;
  // Subtracting from the maximum avoids the wraparound that offset + length could have.
  return length <= max_position - offset;
}

}  // namespace

std::expected<FileSource, IoError> FileSource::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(from_errno(errno));
  struct stat info {};
  // An unknown size is taken as empty; the reader then finds nothing in it.
  const std::uint64_t len = ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // The length is the size at opening and is not refreshed here if the file later grows.
  return FileSource(fd, len);
}

std::expected<void, IoError> FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (!range_is_addressable(offset, buffer.size())) return std::unexpected(eof());
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread may return less than asked, hence the loop: 60 of 100 bytes leave a request for 40 at
    // offset + 60. It also leaves the descriptor's file position alone.
    const ssize_t got = ::pread(fd_.get(), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    // Zero means end of file; going on would loop forever.
    if (got == 0) return std::unexpected(eof());
    if (got < 0) {
      // A signal interrupted the call before any data came, so the same request is repeated.
      if (errno == EINTR) continue;
      return std::unexpected(from_errno(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

std::expected<void, IoError> MemorySource::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  // The first test keeps the subtraction in the second from wrapping.
  if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) {
    // An empty read beyond the end succeeds, matching FileSource, whose loop then never runs.
    if (buffer.empty() && range_is_addressable(offset, 0)) return {};
    return std::unexpected(eof());
  }
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
  return {};
}

}  // namespace davud_media::source
