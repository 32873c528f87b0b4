#pragma once
// The seek rule of FFmpeg's custom I/O callbacks for sources held in memory or
// read through our own byte sources: one place, so every reader answers
// AVSEEK_SIZE, SEEK_SET/CUR/END and bad requests alike.

#include <cstdint>

namespace davud_audio_io::avio {

// The new position for a seek callback's `offset` and `whence` from `position`
// in a source of `size` bytes; `size` itself for AVSEEK_SIZE; a negative
// AVERROR for an unknown `whence`, an overflow or a position before 0. The
// caller stores a non-negative answer as its position (except for
// AVSEEK_SIZE, which moves nothing: see `moves`).
std::int64_t seek_target(std::int64_t position, std::int64_t size, std::int64_t offset, int whence);

// Whether a seek with this `whence` moves the position (AVSEEK_SIZE only asks
// for the size).
bool moves(int whence);

}  // namespace davud_audio_io::avio
