/*
 * Writes a file by way of a new, randomly named file in the same folder, so the target is not
 * touched while the bytes are going out. The write permission is checked first, then a free name
 * is claimed, filled, flushed and closed. Whatever the outcome, it goes to replace_with together
 * with both paths.
 */
#include "davud/engine/io/sibling_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "davud/engine/file_access.h"
#include "davud/engine/io/guarded.h"

namespace davud_engine::io {

namespace sibling_file_detail {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_whole(int fd, std::string_view bytes) {
  // One write may take only part of the bytes, so the view shrinks by what was put until nothing
  // is left; empty input writes nothing and succeeds.
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // Without this a write that takes nothing would loop forever.
    if (put == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// A name no file has yet: ".<target name>.<random>.part" beside the target.
std::filesystem::path candidate(const std::filesystem::path& target, std::mt19937_64& random) {
  return target.parent_path() / fmt::format(".{}.{:016x}.part", target.filename().string(), random());
}

}  // namespace sibling_file_detail

std::expected<void, EngineError> write_via_sibling(const std::filesystem::path& target, std::string_view bytes) {
  if (auto allowed = file_access::check_write(target); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  std::random_device seed;
  // Two draws fill the high and low halves of the 64-bit seed.
  std::mt19937_64 random((std::uint64_t{seed()} << 32) ^ seed());
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    temporary = sibling_file_detail::candidate(target, random);
    // O_EXCL makes the open fail on a name already in use, so no existing file is overwritten;
    // only that failure is worth another name.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return std::unexpected(EngineError::io(target.string() + ": " + sibling_file_detail::last_error().message()));
  }
  std::error_code outcome = sibling_file_detail::write_whole(fd, bytes);
  // The data must reach the disk before the file takes the target's name; the first error is the
  // one kept, and the descriptor is closed either way.
  if (!outcome && ::fsync(fd) != 0) outcome = sibling_file_detail::last_error();
  if (::close(fd) != 0 && !outcome) outcome = sibling_file_detail::last_error();
  return replace_with(temporary, target, outcome);
}

}  // namespace davud_engine::io
