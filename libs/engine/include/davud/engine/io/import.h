#pragma once
// Audio files decoded ahead of their import (by the import window, in the
// background), offered to the engine so that the import command need not
// decode them again; and the one way new audio becomes a source of a session.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/format.h"
#include "davud/audio-io/info.h"
#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_model::source {
class SourceAudio;
}
namespace davud_model::session {
struct Session;
}
namespace davud_engine {
class Engine;
}

namespace davud_engine::io::import {

using SharedSourceAudio = std::shared_ptr<const davud_model::source::SourceAudio>;

// Decoded audio grows to at most this many samples over all channels once at
// the session rate; longer files are refused before they fill memory.
inline constexpr std::uint64_t kImportSampleLimit = std::uint64_t{1} << 30;

struct DecodedImport {
  std::filesystem::path path;  // the file key (see io::file_key)
  std::string name;            // the display name: the file name with its extension
  davud_audio_io::AudioInfo info;
  std::uint32_t sample_rate = 0;  // the rate the audio was decoded at
  SharedSourceAudio audio;
};

// What decoding a file's bytes gives: the decoder's account of the file and
// the audio at the asked rate, with its peaks.
struct DecodedAudio {
  davud_audio_io::AudioInfo info;
  SharedSourceAudio audio;
};

// Names derived from a path text: the last component (none for a path that
// ends in ".." or has no components), that name cut at its last "." (a name
// whose only "." is its first character stays whole), the text after that ".".
std::optional<std::string> file_name_of(std::string_view path);
std::optional<std::string> file_stem_of(std::string_view path);
std::optional<std::string> file_extension_of(std::string_view path);

// The name an import shows for a path: its file name with the extension, or
// "Audio" when the path has no file name.
std::string import_display_name(const std::filesystem::path& path);

// The whole file at `path`, read within the read check and the media size
// cap. Refusals: the access guard's text, "<path>: not a regular file",
// "<path>: <system error>", "<path>: file is too large to import".
std::expected<std::vector<std::uint8_t>, EngineError> read_import_file(const std::filesystem::path& path);

// Reads and decodes a file away from the session (any thread): key, display
// name, decoder info and the audio converted to `rate`.
std::expected<DecodedImport, EngineError> decode_import(const std::filesystem::path& path, std::uint32_t rate);

// Decodes the bytes of a file called `name` (its extension is the format
// hint) and converts them to `rate`. Decoding stops once the audio would pass
// kImportSampleLimit at that rate. Errors: "<name>: <decoder error>",
// "<name>: file is too large to import", "<name>: no audio". Callers with a
// smaller bound of their own pass it as `sample_limit`.
// With `source` (the file the bytes were read from) the audio is kept in the
// decoded-audio cache of that file (decoded_store.h).
std::expected<DecodedAudio, EngineError> decode_import_bytes(std::string_view name,
                                                             std::span<const std::uint8_t> bytes, std::uint32_t rate,
                                                             std::uint64_t sample_limit = kImportSampleLimit,
                                                             const std::filesystem::path* source = nullptr);

// The buffer converted to `rate`, or nothing when it would then hold more
// than `sample_limit` samples over all channels (estimated before any
// conversion memory is taken) or a channel longer than the resampler makes.
std::optional<davud_audio_io::AudioBuffer> at_rate(davud_audio_io::AudioBuffer buffer, std::uint32_t rate,
                                                   std::uint64_t sample_limit);

// Every channel converted from `from_rate` to `to_rate` with the offline
// resampler, the buffer's rate set to `to_rate` (equal rates, or a rate of 0,
// leave the samples as they are). Nothing when a channel would come out
// longer than the resampler makes: converting would cut it short.
std::optional<davud_audio_io::AudioBuffer> resampled(davud_audio_io::AudioBuffer audio, std::uint32_t from_rate,
                                                     std::uint32_t to_rate);

// Adds planar audio as a new, unsaved source of the session and answers its
// id. Audio at another rate (not 0) is brought to the session rate first; the
// decoded audio and its peaks go into the source pool. The source is named by
// the file stem of `name`. Without a path the source's file becomes "Audio
// Files/<name>.wav" (name made safe), or "<name>-<n>.wav" with the smallest n
// from 2 that no other source uses. Fails, leaving the session untouched,
// with "<name>: too large to convert to <rate> Hz" when the conversion would
// cut a channel short.
[[nodiscard]] std::expected<davud_model::SourceId, EngineError> add_source(
    davud_model::session::Session& session, std::string_view name, davud_audio_io::AudioBuffer audio,
    std::optional<std::string> path, davud_audio_io::FileFormat format = davud_audio_io::FileFormat::Wav);

// Appends the source record of audio already at the session rate (its id
// drawn first) and puts the audio into the source pool under that id.
davud_model::SourceId add_source_audio(davud_model::session::Session& session, std::string_view name,
                                       SharedSourceAudio audio, std::optional<std::string> path,
                                       davud_audio_io::FileFormat format);

// A Broadcast Wave time stamp at the file's rate moved to the session rate,
// rounded to nearest and saturating.
std::uint64_t time_reference_at(std::uint64_t time_reference, std::uint32_t file_rate, std::uint32_t session_rate);

// Places decoded audio: a new source, a new audio track named after the file
// (unless `track` is given) and one clip at `position` covering whatever lay
// under it. Ids come in the order source, track, clip. Answers
// {channels, clip, frames, source, track}; never fails.
nlohmann::ordered_json place_import(Engine& engine, std::string_view name, const davud_audio_io::AudioInfo& info,
                                    SharedSourceAudio audio, std::optional<std::string> path,
                                    std::optional<davud_model::TrackId> track, std::int64_t position);
nlohmann::ordered_json place_decoded(Engine& engine, std::string_view name, DecodedImport decoded,
                                     std::optional<std::string> path, std::optional<davud_model::TrackId> track,
                                     std::int64_t position);
// decode_import_bytes at the session rate, then place_import.
std::expected<nlohmann::ordered_json, EngineError> import_audio_bytes(Engine& engine, std::string_view name,
                                                                      std::span<const std::uint8_t> bytes,
                                                                      std::optional<std::string> path,
                                                                      std::optional<davud_model::TrackId> track,
                                                                      std::int64_t position);

}  // namespace davud_engine::io::import
