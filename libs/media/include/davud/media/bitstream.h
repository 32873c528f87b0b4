#pragma once

// A most-significant-bit-first bit reader with Exp-Golomb codes, and the
// functions that cut NAL-unit streams into units.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace davud_media::bitstream {

using Bytes = std::span<const std::uint8_t>;

enum class BitError { EndOfData, InvalidExpGolomb, BadLengthSize };

std::string_view to_string(BitError error);

class BitReader {
 public:
  explicit BitReader(Bytes data);

  // The next n bits, first bit most significant; n = 0 gives 0. For n of 33
  // to 64 the bits are consumed and their low 32 bits returned.
  std::expected<std::uint32_t, BitError> read_bits(unsigned n);
  std::expected<std::uint64_t, BitError> read_bits_u64(unsigned n);
  std::expected<bool, BitError> read_flag();
  std::expected<std::uint32_t, BitError> read_ue();
  std::expected<std::int32_t, BitError> read_se();
  // True while the position lies before the RBSP stop bit.
  bool more_rbsp_data() const { return stop_bit_ && pos_ < *stop_bit_; }

  std::uint64_t pos() const { return pos_; }
  std::uint64_t bits_left() const;
  std::optional<std::uint64_t> stop_bit() const { return stop_bit_; }
  Bytes data() const { return data_; }
  bool byte_aligned() const { return (pos_ & 7) == 0; }

 private:
  // The 64 bits from the position on, zero past the end of the data.
  std::uint64_t peek64() const;
  // The Exp-Golomb code number, before any range check of the caller.
  std::expected<std::uint64_t, BitError> read_code_number();

  Bytes data_;
  std::uint64_t pos_ = 0;
  std::optional<std::uint64_t> stop_bit_;
};

// The NAL units of an Annex B byte stream (start codes 00 00 01).
std::vector<Bytes> annexb_nals(Bytes data);

// The NAL units of a sample whose units carry a big-endian length prefix of
// prefix_len bytes (1 to 4).
std::expected<std::vector<Bytes>, BitError> length_prefixed_nals(Bytes data, unsigned prefix_len);

// A copy without the emulation-prevention bytes (a 03 after 00 00).
std::vector<std::uint8_t> unescape_rbsp(Bytes data);

}  // namespace davud_media::bitstream
