#pragma once
// Reading a whole media file from outside into memory, safely: only regular
// files, never device or kernel files (/dev, /proc, /sys), never more than a
// size cap.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "davud/audio-io/error.h"

namespace davud_audio_io {

// 4 GiB of samples (the decode limit) plus room for headers and metadata.
inline constexpr std::uint64_t MEDIA_READ_LIMIT = (std::uint64_t{1} << 32) + (std::uint64_t{1} << 24);

// The bytes of the file at `path`. Errors: Unsupported when the path is not a
// regular file or lies in /dev, /proc or /sys; TooLarge above `max_bytes`;
// Io when it cannot be opened or read.
std::expected<std::vector<std::uint8_t>, AudioError> read_media_file(const std::string& path,
                                                                     std::uint64_t max_bytes = MEDIA_READ_LIMIT);

}  // namespace davud_audio_io
