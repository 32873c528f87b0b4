/*
 * Steps through chunks by a position into the bytes: next reads the header there without moving,
 * and skip moves on. Calling next again without skip returns the same chunk.
 */
#include "chunk_walk.h"

#include <cstring>

namespace davud_audio_io {

bool Chunk::is(std::string_view four) const { return four.size() == 4 && std::memcmp(id, four.data(), 4) == 0; }

std::optional<Chunk> ChunkWalk::next() {
  const std::uint64_t len = bytes_.size();
  // The position must not lie past the end, or the unsigned subtraction would wrap.
  if (visited_ >= kMaxChunks || len - pos_ < 8) return std::nullopt;
  ++visited_;
  const std::uint8_t* header = bytes_.data() + pos_;
  const std::uint8_t* size = header + 4;
  const std::uint64_t value = big_endian_ ? (std::uint32_t{size[0]} << 24) | (std::uint32_t{size[1]} << 16) |
                                                (std::uint32_t{size[2]} << 8) | size[3]
                                          : std::uint32_t{size[0]} | (std::uint32_t{size[1]} << 8) |
                                                (std::uint32_t{size[2]} << 16) | (std::uint32_t{size[3]} << 24);
  const std::uint64_t body = pos_ + 8;
  return Chunk{.id = header, .size = value, .body = body, .remaining = len - body};
}

bool ChunkWalk::skip(const Chunk& chunk, std::uint64_t step) {
  // Measured against what the file holds, as the size field may claim more.
  if (step > chunk.remaining) return false;
  pos_ = chunk.body + step;
  if (step % 2 == 1) {
    // An odd body that ends the file has no pad byte, and the walk ends there.
    if (pos_ >= bytes_.size()) return false;
    ++pos_;
  }
  return true;
}

}  // namespace davud_audio_io
