/*
 * Collects output bytes either in memory or in a file behind a write buffer. In memory data_ is
 * the whole output and pos_ the place of the next write; for a file data_ holds only the bytes not
 * yet written, and the descriptor's own offset is the place. Calls that read or move a file's
 * offset therefore flush the buffer first. An Out owns its descriptor, moves hand it on, and the
 * destructor flushes and closes it.
 */
#include "davud/audio-io/out.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace davud_audio_io {
namespace {

// Large enough that sample blocks reach the file in few system calls.
constexpr std::size_t FILE_BUFFER_BYTES = 256 * 1024;

std::error_code last_error() { return {errno, std::generic_category()}; }

// One write(2), retried while interrupted.
std::expected<std::size_t, std::error_code> write_some(int fd, const std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<void, std::error_code> write_fully(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    auto n = write_some(fd, data, size);
    if (!n) return std::unexpected(n.error());
    // A write of zero bytes counts as an error, or the loop might never end.
    if (*n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    data += *n;
    size -= *n;
  }
  return {};
}

}  // namespace

Out Out::memory() { return Out{}; }

std::expected<Out, std::error_code> Out::create_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  return adopt_file(fd);
}

std::expected<Out, std::error_code> Out::adopt_file(int fd) {
  Out out;
  // Set before the reserve, so that the destructor of out closes the descriptor if memory runs
  // out.
  out.fd_ = fd;
  out.is_file_ = true;
  try {
    out.data_.reserve(FILE_BUFFER_BYTES);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  return out;
}

Out::Out(Out&& other) noexcept
    : data_(std::move(other.data_)), pos_(other.pos_), fd_(other.fd_), is_file_(other.is_file_) {
  other.data_.clear();
  other.pos_ = 0;
  // Only one Out may close the descriptor. is_file_ stays set, so writing to a moved-from file
  // fails with bad_file_descriptor and does not go to memory.
  other.fd_ = -1;
}

Out& Out::operator=(Out&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      (void)flush_buffer();
      ::close(fd_);
    }
    data_ = std::move(other.data_);
    pos_ = other.pos_;
    fd_ = other.fd_;
    is_file_ = other.is_file_;
    other.data_.clear();
    other.pos_ = 0;
    other.fd_ = -1;
  }
  return *this;
}

// Errors of this last flush are lost; a caller that must know of them calls flush first.
Out::~Out() {
  if (fd_ >= 0) {
    (void)flush_buffer();
    ::close(fd_);
  }
}

std::expected<void, std::error_code> Out::flush_buffer() {
  if (!is_file_ || data_.empty()) return {};
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  auto written = write_fully(fd_, data_.data(), data_.size());
  // The buffer is dropped either way: after a failed write its bytes cannot be
  // placed reliably, and the writer above marks itself failed.
  data_.clear();
  return written;
}

// May take fewer bytes than given and returns how many; write_all loops over the rest.
std::expected<std::size_t, std::error_code> Out::write(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::size_t{0};
  if (!is_file_) {
    // seek accepts any position in memory, so the sum can wrap, which end < pos_ catches. With 10
    // bytes held and pos_ at 16, writing 4 grows data_ to 20 and leaves bytes 10 to 15 zero.
    const std::uint64_t end = pos_ + data.size();
    if (end < pos_ || end > data_.max_size()) return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    try {
      // Growing through resize zero-fills any gap between the old end and pos_.
      if (end > data_.size()) data_.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc&) {
      return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    std::memcpy(data_.data() + pos_, data.data(), data.size());
    pos_ = end;
    return data.size();
  }
  if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  // The buffer is never filled beyond FILE_BUFFER_BYTES, so this cannot wrap.
  const std::size_t room = FILE_BUFFER_BYTES - data_.size();
  if (data.size() <= room) {
    data_.insert(data_.end(), data.begin(), data.end());
    return data.size();
  }
  // Older bytes must reach the file before the new ones, above all when a large block skips the
  // buffer below.
  if (auto flushed = flush_buffer(); !flushed) return std::unexpected(flushed.error());
  if (data.size() >= FILE_BUFFER_BYTES) return write_some(fd_, data.data(), data.size());
  data_.insert(data_.end(), data.begin(), data.end());
  return data.size();
}

std::expected<void, std::error_code> Out::write_all(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    auto taken = write(data);
    if (!taken) {
      if (taken.error() == std::errc::interrupted) continue;
      return std::unexpected(taken.error());
    }
    if (*taken == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    data = data.subspan(*taken);
  }
  return {};
}

std::expected<std::uint64_t, std::error_code> Out::position() {
  if (!is_file_) return pos_;
  // The descriptor's offset does not count buffered bytes, so they are written first. On a pipe
  // lseek fails, and so does this call.
  if (auto flushed = flush_buffer(); !flushed) return std::unexpected(flushed.error());
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(at);
}

std::expected<void, std::error_code> Out::seek(std::uint64_t position) {
  if (!is_file_) {
    pos_ = position;
    return {};
  }
  // Buffered bytes belong at the old offset and must be written before it moves.
  if (auto flushed = flush_buffer(); !flushed) return std::unexpected(flushed.error());
  // off_t is signed, so a larger value would turn negative in the cast.
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, std::error_code> Out::seek_end() {
  if (!is_file_) {
    pos_ = data_.size();
    return pos_;
  }
  if (auto flushed = flush_buffer(); !flushed) return std::unexpected(flushed.error());
  const off_t at = ::lseek(fd_, 0, SEEK_END);
  if (at < 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(at);
}

std::expected<void, std::error_code> Out::flush() { return flush_buffer(); }

// total is the size of the whole output, not an addition to it. When false is returned the content
// is unchanged.
bool Out::reserve(std::size_t total) {
  if (is_file_) return true;
  try {
    data_.reserve(total);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

std::vector<std::uint8_t> Out::take_bytes() {
  // A file has nothing to hand over, since its data_ is only the unwritten tail.
  if (is_file_) return {};
  std::vector<std::uint8_t> out = std::move(data_);
  data_.clear();
  pos_ = 0;
  return out;
}

}  // namespace davud_audio_io
