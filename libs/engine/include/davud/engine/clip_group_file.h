#pragma once
// Clip group files: a set of clips from one or more tracks carried to another
// project together with the audio they play. The document (extension
// "scgrp") is one JSON record; the audio lies beside it in a folder named
// "<group name> Audio", one 32-bit float WAV file per source.
//
// Export writes the audio files first and the document last, each through a
// temporary sibling renamed over its target. Import changes the session only
// after every audio file has been read, decoded and converted.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/engine/error.h"
#include "davud/json/codec.h"
#include "davud/model/clip.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::clip_group_file {

// What export writes into `format`; import takes it or any text ending in kFormatSuffix.
inline constexpr std::string_view kFormat = "davud.clipgroup";
inline constexpr std::string_view kFormatSuffix = ".clipgroup";
inline constexpr std::string_view kExtension = "scgrp";
// Import limits: clips over all lanes (an empty lane counts one) and audio entries.
inline constexpr std::size_t kMaxClips = 10'000;
inline constexpr std::size_t kMaxAudio = 10'000;
// Samples (channels x frames) of one decoded file at the session rate.
inline constexpr std::uint64_t kMaxAudioSamples = std::uint64_t{1} << 30;

struct GroupFile {
  std::string format = std::string(kFormat);
  std::uint32_t version = 1;
  std::uint32_t sample_rate = 0;  // the rate of every position in `lanes`
  std::int64_t length = 0;        // latest clip end minus earliest start
  // One lane per track; clip starts relative to the group's start. Clip and
  // source ids are those of the exporting session.
  std::vector<std::vector<davud_model::clip::Clip>> lanes;
  std::map<std::uint64_t, std::string> audio;  // source id -> path relative to the document's folder

  friend bool operator==(const GroupFile&, const GroupFile&) = default;
};

// The document read from its text, or the reader's message with its line and column.
std::expected<GroupFile, std::string> parse(std::string_view text);
// The document as pretty JSON text (two-space indent).
std::string to_text(const GroupFile& file);

// The group name that a document path gives: its file name without the last
// extension, made file-name-safe; "Clip Group" when it is not valid text.
std::string group_name(std::string_view path);

// Writes the clips (ids looked up in the tracks' active versions, first track
// wins, unknown ids skipped) as a group file at `path` (".scgrp" added when
// its file name has no extension) with their audio. Answers the number of
// clips written. The session is not changed.
std::expected<std::size_t, EngineError> export_group(const Engine& engine, std::span<const davud_model::ClipId> clips,
                                                     std::string_view path);

// Reads the group file at `path` and places its lanes from `track` on (new
// "Clip Group" tracks where the list runs out, or for every lane without
// `track`), the group's start at `at`, positions scaled to the session rate,
// as one new clip group. Answers the new clip ids in lane and file order.
std::expected<std::vector<davud_model::ClipId>, EngineError> import_group(Engine& engine, std::string_view path,
                                                                          std::optional<davud_model::TrackId> track,
                                                                          std::int64_t at);

}  // namespace davud_engine::clip_group_file

template <>
struct davud_json::Codec<davud_engine::clip_group_file::GroupFile> {
  static void write(Writer& out, const davud_engine::clip_group_file::GroupFile& value);
  static Result<davud_engine::clip_group_file::GroupFile> read(Reader& in);
};
