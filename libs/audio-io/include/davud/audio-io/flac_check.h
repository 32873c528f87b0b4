#pragma once
// Read-side checks of a FLAC stream, run before the decoding library sees it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "davud/audio-io/error.h"
#include "davud/audio-io/info.h"

namespace davud_audio_io::flac {

// Walks the metadata blocks after the "fLaC" at `start`: every PICTURE and
// VORBIS_COMMENT length must fit its block, else Malformed "a FLAC metadata
// field is larger than its block".
std::expected<void, AudioError> check_metadata(std::span<const std::uint8_t> bytes, std::uint64_t start);

// The description of a stream that holds metadata only and no samples (what
// the encoder writes for an empty buffer); nothing for any other stream.
std::optional<AudioInfo> empty_stream_info(std::span<const std::uint8_t> bytes, std::uint64_t start);

}  // namespace davud_audio_io::flac
