#pragma once
// The check a cache keeps of each stretch of what it wrote: CRC-32C (the
// Castagnoli polynomial), by the processor's own instruction where it has
// one, so that checking a stretch costs far less than reading it from disk.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_audio_io::stretch_check {

// The CRC-32C of `bytes`, continued from `crc` (0 to start).
std::uint32_t crc32c(std::span<const std::byte> bytes, std::uint32_t crc = 0) noexcept;

// The CRC-32C of each of `pieces` into `crcs` (as many), each from 0. Pieces
// of one length are taken three (or two) side by side: the instruction's
// result comes some cycles after it starts, and one piece alone would wait
// for each.
void crc32c_each(std::span<const std::span<const std::byte>> pieces, std::span<std::uint32_t> crcs) noexcept;

// Checks of a stream of bytes fed in any pieces: one per `stretch` bytes,
// and one for the rest at the end.
class Checker {
 public:
  explicit Checker(std::size_t stretch) : stretch_(stretch) {}
  void feed(std::span<const std::byte> bytes);
  // The checks of everything fed; the checker starts again empty.
  std::vector<std::uint32_t> finish();

 private:
  std::size_t stretch_;
  std::size_t filled_ = 0;  // bytes of the stretch under way
  std::uint32_t crc_ = 0;
  std::vector<std::uint32_t> done_;
};

// The number of checks of `bytes` bytes in stretches of `stretch`.
inline std::uint64_t count(std::uint64_t bytes, std::uint64_t stretch) { return (bytes + stretch - 1) / stretch; }

}  // namespace davud_audio_io::stretch_check
