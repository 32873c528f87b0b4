#include "davud/engine/autosave/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace davud_engine::autosave {

namespace files_detail {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Writes every byte, retrying interrupted writes; a write that takes nothing is an error.
std::expected<void, std::error_code> write_fd(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (written == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> write_synced(const std::filesystem::path& path, std::span<const char> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  auto written = write_fd(fd, bytes);
  if (written && ::fsync(fd) != 0) written = std::unexpected(last_error());
  if (::close(fd) != 0 && written) written = std::unexpected(last_error());
  return written;
}

// Makes a rename in `folder` durable; a failure here loses nothing already
// on disk, so it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace files_detail

std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::span<const char> bytes) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("tmp");
  auto written = files_detail::write_synced(temporary, bytes);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = std::unexpected(files_detail::last_error());
  if (!written) {
    ::unlink(temporary.c_str());
    return std::unexpected(EngineError::io(path.string() + ": " + written.error().message()));
  }
  files_detail::sync_folder(path.parent_path());
  return {};
}

std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::string_view text) {
  return write_atomically(path, std::span<const char>(text.data(), text.size()));
}

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path, std::span<const char> bytes) {
  return files_detail::write_synced(path, bytes);
}

std::expected<void, std::error_code> create_folder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return std::unexpected(error);
  return {};
}

}  // namespace davud_engine::autosave
