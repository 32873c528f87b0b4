#pragma once
// An open file descriptor with one owner, closed when the owner ends, and
// the one way every writer puts bytes into a descriptor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace davud_anchored {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor now.
  void reset() noexcept;
  // Closes the descriptor now; the error of close (errno), or 0.
  int close() noexcept;
  // Hands the descriptor over without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Writes all of `bytes` at the descriptor's offset, or from the file's
// position `at` when given (the offset then neither used nor moved), again
// after an interruption; a write that takes nothing is an I/O error (EIO).
std::error_code write_all(int fd, std::string_view bytes, std::optional<std::uint64_t> at = std::nullopt);

// The text of such an error: "failed to write whole buffer" for a write that
// took nothing, the system's text otherwise.
std::string write_failure_text(const std::error_code& error);

}  // namespace davud_anchored
