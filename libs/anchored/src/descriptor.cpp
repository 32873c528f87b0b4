/*
 * Closing sets the field to -1, so a later close or the destructor does nothing, and writing loops
 * over partial writes until all bytes are taken or an error ends it.
 */
#include "davud/anchored/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace davud_anchored {

void Descriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Descriptor::close() noexcept {
  const int result = fd_ >= 0 ? ::close(fd_) : 0;
  // Cleared even when close fails, so the destructor never closes a number that may since be
  // reused.
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

std::error_code write_all(int fd, std::string_view bytes, std::optional<std::uint64_t> at) {
  while (!bytes.empty()) {
    const ssize_t put = at ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*at))
                           : ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    if (put == 0) return std::make_error_code(std::errc::io_error);
    // With 4 of 10 bytes taken at position 100, the next turn writes 6 at 104.
    bytes.remove_prefix(static_cast<std::size_t>(put));
    if (at) *at += static_cast<std::uint64_t>(put);
  }
  return {};
}

std::string write_failure_text(const std::error_code& error) {
  return error == std::make_error_code(std::errc::io_error) ? std::string("failed to write whole buffer")
                                                            : error.message();
}

}  // namespace davud_anchored
