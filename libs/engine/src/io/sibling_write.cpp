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

}  // namespace sibling_write_detail

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes) {
  namespace detail = sibling_write_detail;
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  const auto fail = [&](const std::error_code& error) {
    return std::unexpected(EngineError::io(target.string() + ": " + error.message()));
  };
  const std::filesystem::path folder = target.parent_path();
  std::random_device entropy;
  std::mt19937_64 names((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                        static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < detail::kNameAttempts; ++attempt) {
    const std::string name = fmt::format(".{}.{:016x}.part", target.filename().string(), names());
    const std::filesystem::path temporary = folder / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(detail::last_error());
    }
    if (const std::error_code error = detail::fill(fd, bytes)) {
      ::unlink(temporary.c_str());
      return fail(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      const std::error_code error = detail::last_error();
      ::unlink(temporary.c_str());
      return fail(error);
    }
    sync_dir(folder.empty() ? std::filesystem::path(".") : folder);
    return {};
  }
  return fail(std::make_error_code(std::errc::file_exists));
}

}  // namespace davud_engine::io
