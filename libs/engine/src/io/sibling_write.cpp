#include "davud/engine/io/sibling_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"

namespace davud_engine::io {

namespace sibling_write_detail {

// Random names collide only when something else is writing beside the target
// at the same moment; a handful of fresh draws settles that.
constexpr int kNameAttempts = 64;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (put == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// Writes, flushes and closes; the descriptor is closed in every case.
std::error_code fill(int fd, std::string_view bytes) {
  std::error_code error = write_all(fd, bytes);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

std::filesystem::path candidate(const std::filesystem::path& target, std::mt19937_64& random) {
  return target.parent_path() / fmt::format(".{}.{:016x}.part", target.filename().string(), random());
}

}  // namespace sibling_write_detail

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes) {
  namespace detail = sibling_write_detail;
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  std::random_device entropy;
  std::mt19937_64 random((std::uint64_t{entropy()} << 32) ^ entropy() ^ static_cast<std::uint64_t>(::getpid()));
  std::error_code opened = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < detail::kNameAttempts; ++attempt) {
    const std::filesystem::path temporary = detail::candidate(target, random);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      opened = detail::last_error();
      if (errno == EEXIST) continue;
      break;
    }
    // rename(2) replaces whatever the target name holds, a link included, without following it.
    return replace_with(temporary, target, detail::fill(fd, bytes));
  }
  return std::unexpected(EngineError::io(target.string() + ": " + opened.message()));
}

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  return write_via_sibling(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace davud_engine::io
