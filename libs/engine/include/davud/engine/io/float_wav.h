#pragma once
// Writes the pool's audio to a file as a 32-bit float WAV (the form saved
// projects and autosaves keep their own audio in), block by block: the
// samples are never copied whole into memory, however long the audio is.
// The bytes are those of encoding the whole buffer at once.
//
// Audio mapped from a cache file is read from that file in plain reads of
// large blocks, the next block asked for while one is written, and every
// stretch of a block is checked against what the cache was written with
// after it was read and before it is encoded: what reaches the file is
// exactly what passed. A block found changed (or a cache file found cut
// short) marks the audio damaged and ends the write.

#include <cstdint>
#include <expected>
#include <functional>

#include "davud/audio-io/error.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io {

// Frames encoded at a time: whole stretches of the caches' checks.
inline constexpr std::uint64_t kFloatWavBlock = std::uint64_t{1} << 16;

// Writes `audio` at the current position of `fd` (which stays open and is
// not flushed to the device). Where a check fails the write ends with the Io
// error "input/output error" and the audio says it is damaged (the file then
// holds a part of the audio, for the caller to remove).
std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio);
// The same, asking `stop` before each block: once it answers true the write
// ends there with the Io error "operation canceled".
std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio,
                                                                const std::function<bool()>& stop);

}  // namespace davud_engine::io
