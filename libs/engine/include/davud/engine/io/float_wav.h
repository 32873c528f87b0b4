#pragma once
// Writes the pool's audio to a file as a 32-bit float WAV (the form saved
// projects and autosaves keep their own audio in), block by block from where
// the audio lies (its cache mapping): the samples are never copied whole
// into memory, however long the audio is. The bytes are those of encoding
// the whole buffer at once.

#include <cstdint>
#include <expected>
#include <functional>

#include "davud/audio-io/error.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::io {

// Frames encoded at a time.
inline constexpr std::uint64_t kFloatWavBlock = std::uint64_t{1} << 16;

// Writes `audio` at the current position of `fd` (which stays open and is
// not flushed to the device).
std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio);
// The same, asking `stop` before each block: once it answers true the write
// ends there with the Io error "operation canceled" (the file then holds a
// part of the audio, for the caller to remove).
std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio,
                                                                const std::function<bool()>& stop);
// The same, asking `go_on` about the frames [first, last) of each block
// before it is encoded (to check them as they are read, say): the write ends
// the same way at the first block it refuses.
using BlockCheck = std::function<bool(std::uint64_t first, std::uint64_t last)>;
std::expected<void, davud_audio_io::AudioError> write_float_wav_checked(int fd,
                                                                        const davud_model::source::SourceAudio& audio,
                                                                        const BlockCheck& go_on);

}  // namespace davud_engine::io
