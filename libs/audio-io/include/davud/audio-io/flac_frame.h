#pragma once
// The building blocks of a FLAC frame: a most-significant-bit-first bit
// writer, the FLAC CRCs, the frame number coding and the subframe coder that
// picks CONSTANT, VERBATIM or the cheapest FIXED predictor with its Rice plan.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_audio_io::flac {

class BitWriter {
 public:
  // Appends the low `n` bits of `value` (n capped at 32; 0 writes nothing).
  void write(std::uint64_t value, std::uint32_t n);
  // Zero bits up to the next byte boundary.
  void pad_to_byte();
  // The bytes, a partial last byte padded with zero bits.
  std::vector<std::uint8_t> into_bytes() &&;

  // Rice codes of `values` with parameter k (each: value >> k zero bits, a
  // one, the low k bits), the same bits as writing each code piece by piece.
  void write_rice(std::span<const std::uint32_t> values, std::uint32_t k);

  // The complete bytes written so far (not the pending bits).
  std::span<const std::uint8_t> bytes() const { return {buffer_.data(), size_}; }
  std::uint32_t pending_bits() const { return pending_; }
  // Forgets the bits written; the memory is kept for the next use.
  void clear();

 private:
  // Room for `bytes` more bytes past the complete ones.
  std::uint8_t* room(std::size_t bytes);

  // Bytes [0, size_) are complete; the pending bits are the low bits of acc_.
  // Writes store eight bytes at a time, so the buffer keeps that much slack.
  std::vector<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  std::uint64_t acc_ = 0;
  std::uint32_t pending_ = 0;  // below 8 between calls
};

// CRC-8 (polynomial 0x07) and CRC-16 (0x8005), initial 0, unreflected.
std::uint8_t crc8(std::span<const std::uint8_t> bytes);
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// 0, -1, 1, -2, 2 ... as 0, 1, 2, 3, 4 ...
inline std::uint64_t zigzag(std::int64_t r) {
  return (static_cast<std::uint64_t>(r) << 1) ^ static_cast<std::uint64_t>(r >> 63);
}

// The frame number in the extended UTF-8 coding (1 to 7 bytes).
void write_utf8_number(BitWriter& out, std::uint64_t number);

// The residual coding of one subframe.
struct RicePlan {
  std::uint32_t partition_order = 0;
  std::vector<std::uint32_t> parameters;  // one per partition
  bool wide_parameters = false;           // 5-bit parameters (some above 14)
  std::uint64_t cost_bits = 0;
};

// The cheapest plan for the zigzag residuals of a block of `block_size`
// samples predicted with `order` warm-up samples.
RicePlan best_rice_plan(std::span<const std::uint32_t> residuals, std::size_t block_size, std::size_t order);

inline constexpr std::size_t MAX_FIXED_ORDER = 4;

// Codes subframes one after another, keeping its working memory from one
// block to the next so that a steady stream of blocks allocates nothing.
class SubframeCoder {
 public:
  // One subframe of samples that each fit `bits` bits (signed).
  void write(BitWriter& out, std::span<const std::int32_t> samples, std::uint32_t bits);

 private:
  // The zigzagged residuals of each FIXED order.
  std::array<std::vector<std::uint32_t>, MAX_FIXED_ORDER + 1> residuals_;
};

// One subframe of `bits`-bit samples, through a coder of its own.
void write_subframe(BitWriter& out, std::span<const std::int32_t> samples, std::uint32_t bits);

}  // namespace davud_audio_io::flac
