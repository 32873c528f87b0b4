#pragma once
// The decoded store's side of a walk that makes a file's record (the
// import's, beside `decode_import`): where the record goes, the pool's audio
// of what it holds, and the folder kept within its limit once it is written.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "davud/audio-io/decoded_audio.h"
#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/io/decoded_store.h"

namespace davud_engine::io::decoded_store {

// Where the record of the decoded audio of `source` at `sample_rate` lies in
// the process's folder; none without a folder.
std::optional<std::filesystem::path> cache_path(const std::filesystem::path& source, std::uint32_t sample_rate);

// The pool's audio of `found` (either form), decoded from `source` with
// `stamp`, checked stretch by stretch as it is read, and offered to a save
// where it is read from the program's float copy beside `record`;
// `written_now` when the walk has just written it.
SharedAudio hand_to_pool(davud_audio_io::decoded_audio::Reader found, const std::filesystem::path& source,
                         const davud_audio_io::decoded_cache::SourceStamp& stamp, const std::filesystem::path& record,
                         bool written_now);

// Keeps the folder within its limit; a folder that cannot be tidied is
// reported by the next write into it.
void tidy_folder();

}  // namespace davud_engine::io::decoded_store
