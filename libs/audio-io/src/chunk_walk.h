#pragma once
// The walk over the chunks of a RIFF or IFF file (WAV, AIFF): each chunk's
// four-byte id and size field, in the file's byte order, with its body
// padded to an even length. The walk stops when fewer than the eight bytes of
// a chunk header are left, after 100,000 chunks, or when a step would leave
// the file.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace davud_audio_io {

struct Chunk {
  const std::uint8_t* id;   // four bytes
  std::uint64_t size;       // as the size field gives it
  std::uint64_t body;       // offset of the body in the file
  std::uint64_t remaining;  // bytes of the file from the body on

  bool is(std::string_view four) const;
};

class ChunkWalk {
public:
  ChunkWalk(std::span<const std::uint8_t> bytes, std::uint64_t first, bool big_endian)
      : bytes_(bytes), pos_(first), big_endian_(big_endian) {}

  // The chunk at the walk's place, or none at its end.
  std::optional<Chunk> next();

  // Moves past `step` bytes of the last chunk's body and the pad byte after
  // an odd step; false (the walk is over) when they are not all in the file.
  bool skip(const Chunk& chunk, std::uint64_t step);

private:
  static constexpr std::uint64_t kMaxChunks = 100000;

  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_;
  std::uint64_t visited_ = 0;
  bool big_endian_;
};

}  // namespace davud_audio_io
