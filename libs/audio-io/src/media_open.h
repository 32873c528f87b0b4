#pragma once
// Opening a media file from outside with the checks every reader applies:
// only regular files, never device or kernel files, never above a size cap.

#include <cstdint>
#include <expected>
#include <string>

#include "davud/audio-io/error.h"

namespace davud_audio_io::media_open {

// An open file descriptor, closed when dropped.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd();
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Opened {
  Fd fd;
  std::uint64_t size = 0;  // at the time of opening
};

// The file opened read-only. Errors as read_media_file's.
std::expected<Opened, AudioError> open_checked(const std::string& path, std::uint64_t max_bytes);

// "<path> is larger than the <max>-byte read limit".
AudioError too_large(const std::string& path, std::uint64_t max_bytes);

}  // namespace davud_audio_io::media_open
