// Reading and decoding audio files for import, away from the session.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/taken_files.h"
#include "davud/engine/io/file_key.h"
#include "davud/engine/io/import.h"
#include "davud/model/source.h"

namespace davud_engine::io::import {

namespace {

EngineError too_large(std::string_view name) {
  return EngineError::failed(std::string(name) + ": file is too large to import");
}

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether the file may be read and is a regular file, before any of it is.
std::expected<void, EngineError> check_import_file(const std::filesystem::path& path) {
  if (auto allowed = file_access::check_read(path); !allowed) {
    return std::unexpected(EngineError::io(allowed.error().message));
  }
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(
        EngineError::io(path.string() + ": " + std::error_code(errno, std::generic_category()).message()));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(EngineError::io(path.string() + ": not a regular file"));
  return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, EngineError> read_import_file(const std::filesystem::path& path) {
  if (auto checked = check_import_file(path); !checked) return std::unexpected(checked.error());
  const std::string text = path.string();
  // The media read stops at its size cap instead of taking whatever the file holds.
  auto bytes = davud_audio_io::read_media_file(text);
  if (bytes) return std::move(*bytes);
  const davud_audio_io::AudioError& error = bytes.error();
  switch (error.kind) {
    case davud_audio_io::AudioErrorKind::Io: return std::unexpected(EngineError::io(text + ": " + error.io.message()));
    case davud_audio_io::AudioErrorKind::TooLarge:
      return std::unexpected(too_large(import_display_name(path)));
    default: return std::unexpected(EngineError::io(text + ": not a regular file"));
  }
}

std::expected<DecodedAudio, EngineError> decode_import_bytes(std::string_view name,
                                                             std::span<const std::uint8_t> bytes, std::uint32_t rate,
                                                             std::uint64_t sample_limit,
                                                             const std::filesystem::path* source) {
  std::optional<std::string> extension = file_extension_of(name);
  if (extension) extension = lower_ascii(std::move(*extension));
  const davud_audio_io::OutputLimit limit{sample_limit, rate};
  auto decoded = davud_audio_io::decode(bytes, extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                                        limit);
  if (!decoded) {
    if (decoded.error().kind == davud_audio_io::AudioErrorKind::OverLimit) {
      return std::unexpected(too_large(name));
    }
    return std::unexpected(EngineError::failed(std::string(name) + ": " + decoded.error().display()));
  }
  auto converted = at_rate(std::move(decoded->second), rate, sample_limit);
  if (!converted) return std::unexpected(too_large(name));
  if (converted->channels.empty() || converted->frames() == 0) {
    return std::unexpected(EngineError::failed(std::string(name) + ": no audio"));
  }
  SharedSourceAudio audio = source != nullptr
                                ? decoded_store::keep(*source, std::move(*converted))
                                : std::make_shared<const davud_model::source::SourceAudio>(std::move(*converted));
  return DecodedAudio{std::move(decoded->first), std::move(audio)};
}

namespace {

// Whether the file at `path` may be read as an import's source, before any
// of it is: a refusal names whatever took a descriptor of the file or of a
// folder on its way.
std::expected<void, EngineError> open_source(const std::filesystem::path& path, taken_files::Watch& watch) {
  if (auto checked = check_import_file(path); !checked) {
    watch.add_folders_to(path.parent_path());
    checked.error().message += watch.note("read");
    return std::unexpected(checked.error());
  }
  return {};
}

// The audio of the file at `path` at `rate`: probed and decoded block by
// block into the decoded store (the project's float copy and its index,
// checked and handed to the pool there) where it can be, else read and
// decoded whole.
std::expected<DecodedAudio, EngineError> decode_import_source(const std::filesystem::path& path, std::uint32_t rate,
                                                              std::string_view name) {
  auto streamed = decoded_store::stream(path, rate, kImportSampleLimit);
  if (streamed) return DecodedAudio{std::move(streamed->info), std::move(streamed->audio)};
  if (streamed.error() == decoded_store::NotStreamed::TooLarge) return std::unexpected(too_large(name));
  auto bytes = read_import_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_import_bytes(name, *bytes, rate, kImportSampleLimit, &path);
}

// `decoded`, unless a plug-in's call took the file while it was read: what
// was read may be cut short, or none of the file's.
std::expected<DecodedAudio, EngineError> checked_against_takers(std::expected<DecodedAudio, EngineError> decoded,
                                                                const std::filesystem::path& path,
                                                                taken_files::Watch& watch) {
  if (!decoded) watch.add_folders_to(path.parent_path());
  if (std::string note = watch.note("read"); !note.empty()) {
    if (decoded) return std::unexpected(EngineError::io(path.string() + ": the file was not read whole" + note));
    decoded.error().message += note;
  }
  return decoded;
}

// The import as the session takes it, with where its audio came from: the
// file's key, the name it shows and the rate it was decoded at.
DecodedImport recorded_from(const std::filesystem::path& path, std::string name, std::uint32_t rate,
                            DecodedAudio decoded) {
  return DecodedImport{.path = file_key(path),
                       .name = std::move(name),
                       .info = std::move(decoded.info),
                       .sample_rate = rate,
                       .audio = std::move(decoded.audio)};
}

}  // namespace

// The import's order, top to bottom: the source opened (checked before any
// of it is read), decoded (its copy, index and checks made in the decoded
// store), found read whole, and recorded with where it came from. A
// descriptor of the file that a plug-in's call took while it was read
// (closed it, or put /dev/null in its place), or of a folder on its way,
// names the plug-in.
std::expected<DecodedImport, EngineError> decode_import(const std::filesystem::path& path, std::uint32_t rate) {
  taken_files::Watch watch;
  watch.add_file(path);
  if (auto opened = open_source(path, watch); !opened) return std::unexpected(opened.error());
  std::string name = import_display_name(path);
  auto decoded = checked_against_takers(decode_import_source(path, rate, name), path, watch);
  if (!decoded) return std::unexpected(decoded.error());
  return recorded_from(path, std::move(name), rate, std::move(*decoded));
}

}  // namespace davud_engine::io::import
