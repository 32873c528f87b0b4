#pragma once
// Starts the disk writing of a large file while it is still being written:
// every few megabytes handed to the file are sent on their way at once, so
// the flush at the end waits only for the last of them instead of for the
// whole file. Only a hint: the flush is still what makes the file durable,
// and where the system refuses the hint nothing changes but the speed.

#include <fcntl.h>

#include <cstddef>
#include <cstdint>

namespace davud_engine::io {

class EarlyWriteback {
 public:
  // Bytes received between two starts: large enough for whole disk writes,
  // small enough that the flush at the end has little left to wait for.
  static constexpr std::uint64_t kStep = std::uint64_t{8} << 20;

  explicit EarlyWriteback(int fd) : fd_(fd) {}

  // `bytes` more were written to the file, after all those before.
  void wrote(std::size_t bytes) {
    written_ += bytes;
    if (written_ - started_ < kStep) return;
    (void)::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(written_ - started_),
                            SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }

 private:
  int fd_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;
};

}  // namespace davud_engine::io
