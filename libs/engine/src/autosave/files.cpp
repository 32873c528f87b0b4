#include "davud/engine/autosave/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "davud/anchored/folder.h"
#include "davud/anchored/own_folder.h"
#include "davud/engine/io/float_wav.h"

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

// The folder that holds `path`, opened without following a link once its
// own links (the user's, in the program's data folder) are resolved. The
// autosave folders are the program's own: no file-access roots apply.
std::expected<davud_anchored::Folder, std::error_code> parent_of(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const std::filesystem::path real = std::filesystem::canonical(parent, error);
  if (error) return std::unexpected(error);
  auto opened = davud_anchored::Folder::open(real, davud_anchored::Missing::Refuse, {}, parent);
  if (!opened) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));  // swapped since
  return std::move(*opened);
}

}  // namespace files_detail

std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::span<const char> bytes) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("tmp");
  auto folder = files_detail::parent_of(path);
  if (!folder) return std::unexpected(EngineError::io(path.string() + ": " + folder.error().message()));
  auto part = folder->part(temporary.filename().string(), path.filename().string());
  if (!part) return std::unexpected(EngineError::io(part.error()));
  if (auto written = files_detail::write_fd(part->fd(), bytes); !written) {
    return std::unexpected(EngineError::io(path.string() + ": " + written.error().message()));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
  return {};
}

std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::string_view text) {
  return write_atomically(path, std::span<const char>(text.data(), text.size()));
}

std::expected<void, EngineError> write_whole_file(const std::filesystem::path& path, std::span<const char> bytes) {
  auto folder = files_detail::parent_of(path);
  if (!folder) return std::unexpected(EngineError::io(path.string() + ": " + folder.error().message()));
  auto part = folder->temporary(path.filename().string());
  if (!part) return std::unexpected(EngineError::io(part.error()));
  if (auto written = files_detail::write_fd(part->fd(), bytes); !written) {
    return std::unexpected(EngineError::io(path.string() + ": " + written.error().message()));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
  return {};
}

std::expected<void, EngineError> write_audio_file(const std::filesystem::path& path,
                                                  const davud_model::source::SourceAudio& audio) {
  auto folder = files_detail::parent_of(path);
  if (!folder) return std::unexpected(EngineError::io(path.string() + ": " + folder.error().message()));
  auto part = folder->temporary(path.filename().string());
  if (!part) return std::unexpected(EngineError::io(part.error()));
  if (auto written = io::write_float_wav(part->fd(), audio); !written) {
    const auto& error = written.error();
    return std::unexpected(EngineError::io(error.kind == davud_audio_io::AudioErrorKind::Io
                                               ? path.string() + ": " + error.io.message()
                                               : error.display()));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
  return {};
}

std::expected<davud_anchored::Folder, EngineError> create_folder(const std::filesystem::path& path) {
  auto folder = davud_anchored::own_folder(path);
  if (!folder) return std::unexpected(EngineError::io(path.string() + ": " + folder.error()));
  return std::move(*folder);
}

}  // namespace davud_engine::autosave
