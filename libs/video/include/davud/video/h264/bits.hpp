#pragma once
// Reader of H.264 RBSP bits, most significant first. Reading past the end
// never touches memory beyond the data: it yields zeros and marks the reader
// failed, so callers check `failed()` where a whole syntax group ends.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace davud_video::h264::bits {

enum class Fail : uint8_t { None, EndOfData, ExpGolomb };

class Reader {
 public:
  Reader() = default;
  explicit Reader(std::span<const uint8_t> data, size_t start_bit = 0);

  // The next 32 bits without moving; bits past the end read as 0. Inline
  // where eight whole bytes remain, as bits() and skip(): CAVLC looks at the
  // bits for every code it reads.
  uint32_t peek32() const {
    const size_t byte = pos_ >> 3;
    if (byte + 8 > data_.size()) return peek32_near_end();
    return static_cast<uint32_t>((word_at(byte) << (pos_ & 7)) >> 32);
  }
  // n from 0 to 32. Inline where eight whole bytes remain: the entropy
  // decoders call it for every few bits.
  uint32_t bits(unsigned n) {
    const size_t byte = pos_ >> 3;
    if (n == 0 || byte + 8 > data_.size()) return bits_near_end(n);
    const uint32_t v = static_cast<uint32_t>((word_at(byte) << (pos_ & 7)) >> (64 - n));
    pos_ += n;
    return v;
  }
  bool flag() { return bits(1) != 0; }
  // Inline where eight whole bytes remain and the code has fewer than 16
  // leading zeros (then it lies in the next 32 bits): the macroblock layer
  // reads several a macroblock.
  uint32_t ue() {
    const size_t byte = pos_ >> 3;
    if (byte + 8 <= data_.size()) {
      const uint32_t peek = static_cast<uint32_t>((word_at(byte) << (pos_ & 7)) >> 32);
      if (peek >= 0x10000u) {
        const unsigned len = 2 * static_cast<unsigned>(std::countl_zero(peek)) + 1;
        pos_ += len;
        return (peek >> (32 - len)) - 1;
      }
    }
    return ue_slow();
  }
  // Odd codes are the positive values, even ones the negative, of
  // magnitude (k + 1) / 2. The sign is applied without a branch: a branch on
  // the low bit was mispredicted for about one signed code in four (motion
  // vector differences).
  int32_t se() {
    const uint32_t k = ue();
    if (k == 0xFFFFFFFFu) return se_out_of_range();
    const auto magnitude = static_cast<int32_t>((k + 1) >> 1);
    const int32_t negative = static_cast<int32_t>(k & 1) - 1;
    return (magnitude ^ negative) - negative;
  }
  void skip(size_t n) {
    if (bits_left() < n) return skip_past_end();
    pos_ += n;
  }
  void align() { pos_ = (pos_ + 7) & ~size_t{7}; }

  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p; }
  size_t size_bits() const { return data_.size() * 8; }
  size_t bits_left() const { return pos_ >= size_bits() ? 0 : size_bits() - pos_; }
  // The standard's more_rbsp_data: a stop bit exists and lies after the position.
  bool more_rbsp_data() const { return has_stop_ && pos_ < stop_bit_; }
  const uint8_t* data() const { return data_.data(); }

  bool failed() const { return fail_ != Fail::None; }
  Fail fail() const { return fail_; }
  void set_fail(Fail f) {
    if (fail_ == Fail::None) fail_ = f;
  }

 private:
  // The eight bytes from `byte` on, the first the most significant.
  uint64_t word_at(size_t byte) const {
    uint64_t word;
    std::memcpy(&word, data_.data() + byte, 8);
    if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    return word;
  }
  uint32_t peek32_near_end() const;
  uint32_t ue_slow();
  int32_t se_out_of_range();
  uint32_t bits_near_end(unsigned n);
  void skip_past_end();
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  size_t stop_bit_ = 0;
  bool has_stop_ = false;
  Fail fail_ = Fail::None;
};

}  // namespace davud_video::h264::bits
