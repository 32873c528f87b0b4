#pragma once
// Encoding a whole buffer in memory: the entry used for saved recordings,
// autosave audio and exports.

#include <cstdint>
#include <expected>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/error.h"

namespace davud_audio_io {

// The bytes of a WAV, AIFF or FLAC file; any other format is Unsupported
// "encoding <Name> is not supported".
std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer,
                                                            const EncodeOptions& options);

// Unsupported "encoding " + the format's name + " is not supported".
AudioError unsupported_encoding(FileFormat format);

}  // namespace davud_audio_io
