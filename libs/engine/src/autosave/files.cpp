#include "davud/engine/autosave/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"
#include "davud/anchored/own_folder.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/engine/io/float_wav.h"

namespace davud_engine::autosave {

namespace files_detail {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The folder that holds `path`, one of the autosaves' own (no file-access
// roots apply): the links above it are followed only when the user or the
// system made them and it must be the user's, so another user's folder or
// link put in the way (a settings folder others may change) is refused. It
// is opened without following a link, and never made. A folder that is
// missing is told with the file's name, "<path>: <system text>".
std::expected<davud_anchored::Folder, std::string> parent_of(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  auto opened = davud_anchored::own_folder(parent, 1, davud_anchored::Missing::Refuse);
  if (opened || davud_anchored::is_refusal(opened.error())) return opened;
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0) return std::unexpected(path.string() + ": " + last_error().message());
  return opened;
}

}  // namespace files_detail

namespace files_detail {

std::expected<void, EngineError> write_atomically_in(const davud_anchored::Folder& folder, std::string_view name,
                                                     std::span<const char> bytes) {
  const std::filesystem::path path = folder.shown() / std::string(name);
  std::filesystem::path temporary = path;
  temporary.replace_extension("tmp");
  auto part = folder.part(temporary.filename().string(), name);
  if (!part) return std::unexpected(EngineError::io(part.error()));
  if (auto error = davud_anchored::write_all(part->fd(), std::string_view(bytes.data(), bytes.size()))) {
    return std::unexpected(EngineError::io(path.string() + ": " + error.message()));
  }
  if (auto committed = part->commit(); !committed) return std::unexpected(EngineError::io(committed.error()));
  return {};
}

}  // namespace files_detail

std::expected<void, EngineError> write_atomically(const std::filesystem::path& path, std::string_view text) {
  auto folder = files_detail::parent_of(path);
  if (!folder) return std::unexpected(EngineError::io(std::move(folder.error())));
  return files_detail::write_atomically_in(*folder, path.filename().string(),
                                           std::span<const char>(text.data(), text.size()));
}

std::expected<void, EngineError> write_atomically(const davud_anchored::Folder& folder, std::string_view name,
                                                  std::string_view text) {
  return files_detail::write_atomically_in(folder, name, std::span<const char>(text.data(), text.size()));
}

std::expected<void, EngineError> write_audio_file(const std::filesystem::path& path,
                                                  const davud_model::source::SourceAudio& audio) {
  auto folder = files_detail::parent_of(path);
  if (!folder) return std::unexpected(EngineError::io(std::move(folder.error())));
  return write_audio_file(*folder, path.filename().string(), audio);
}

std::expected<void, EngineError> write_audio_file(const davud_anchored::Folder& folder, std::string_view name,
                                                  const davud_model::source::SourceAudio& audio,
                                                  const std::function<bool()>& stop) {
  const std::filesystem::path path = folder.shown() / std::string(name);
  if (stop && stop()) return std::unexpected(EngineError::io(path.string() + ": " + std::make_error_code(std::errc::operation_canceled).message()));
  // A cache changed on disk since it was made is never written: its file is decoded again.
  auto replaced = io::trusted_audio::replacement(audio);
  if (!replaced) return std::unexpected(EngineError::failed(path.string() + ": " + replaced.error()));
  auto part = folder.temporary(name);
  if (!part) return std::unexpected(EngineError::io(part.error()));
  if (auto written = io::write_float_wav(part->fd(), *replaced ? **replaced : audio, stop); !written) {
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
