#pragma once
// Size checks of the CAF and MP4 containers, run before the decoding library
// sees one: every declared length that would reach past the end of the file is
// refused. The checks only ever refuse or succeed; stopping early at data they
// cannot follow is success and leaves the rest to the library.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "davud/audio-io/error.h"

namespace davud_audio_io::caf {

// Walks the chunks of the CAF file whose "caff" lies at `offset`. Malformed
// "CAF <magic cookie|packet table|packet> is larger than the file" or "a
// constant bit rate CAF lists packets".
std::expected<void, AudioError> check(std::span<const std::uint8_t> bytes, std::uint64_t offset);

struct VarInt {
  std::uint64_t value = 0;
  std::size_t length = 0;  // bytes used

  bool operator==(const VarInt&) const = default;
};

// The packet table's variable-length number at `position`: 7 bits a byte,
// most significant first, at most 9 bytes.
std::optional<VarInt> varint(std::span<const std::uint8_t> bytes, std::uint64_t position);

}  // namespace davud_audio_io::caf

namespace davud_audio_io::mp4 {

// Walks the atoms of the MP4 file whose "ftyp" box starts at `offset`.
// Malformed "MP4 <`type` atom|sample table|sample> is larger than the file".
std::expected<void, AudioError> check(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// How far a walk got: to its end, or to data it could not follow. Both pass.
enum class Walk : std::uint8_t { Complete, Incomplete };

// The atoms from `start` to `end` at nesting `level` (0 top, 1 moov, 2 trak,
// 3 mdia, 4 minf, 5 stbl, 6 udta, 7 meta, 8 ilst, 9 a metadata item).
std::expected<Walk, AudioError> atoms(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t end,
                                      int level);

// A sample table of `entry_size`-byte entries whose content starts at
// `content`, inside a child range ending at `child_end`.
std::expected<Walk, AudioError> table(std::span<const std::uint8_t> bytes, std::uint64_t content,
                                      std::uint64_t child_end, std::uint64_t entry_size);

// The "stsz" table whose content starts at `content`.
std::expected<Walk, AudioError> sample_sizes(std::span<const std::uint8_t> bytes, std::uint64_t content,
                                             std::uint64_t child_end);

}  // namespace davud_audio_io::mp4
