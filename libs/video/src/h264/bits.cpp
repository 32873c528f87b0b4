/*
 * The reader's slower paths: finding the stop bit, reading close to the end of the data, and
 * Exp-Golomb codes. A read that fails records the reason with set_fail and returns 0, so only
 * failed() tells it from a real 0.
 */
#include "davud/video/h264/bits.hpp"

#include <bit>

namespace davud_video::h264::bits {

Reader::Reader(std::span<const uint8_t> data, size_t start_bit) : data_(data), pos_(start_bit) {
  for (size_t i = data.size(); i-- > 0;) {
    if (data[i] != 0) {
      has_stop_ = true;
      // Bits count from each byte's top: for 65 88 00 (hex) this is 8 + 7 - 3 = 12.
      stop_bit_ = 8 * i + 7 - static_cast<size_t>(std::countr_zero(data[i]));
      break;
    }
  }
}

uint32_t Reader::peek32_near_end() const {
  const size_t byte = pos_ >> 3;
  const unsigned shift = pos_ & 7;
  const size_t n = data_.size();
  uint64_t v = 0;
  for (size_t i = 0; i < 5; ++i) v = (v << 8) | (byte + i < n ? data_[byte + i] : 0);
  // Five bytes cover 32 bits at any offset; the cast drops the already read bits above them.
  return static_cast<uint32_t>(v >> (8 - shift));
}

uint32_t Reader::bits_near_end(unsigned n) {
  // Without this, n = 0 would shift a 32-bit value by 32, which is undefined.
  if (n == 0) return 0;
  if (bits_left() < n) {
    set_fail(Fail::EndOfData);
    pos_ = size_bits();
    return 0;
  }
  const uint32_t v = peek32() >> (32 - n);
  pos_ += n;
  return v;
}

void Reader::skip_past_end() {
  set_fail(Fail::EndOfData);
  pos_ = size_bits();
}

uint32_t Reader::ue_slow() {
  const uint32_t peek = peek32();
  if (peek != 0) {
    const unsigned zeros = static_cast<unsigned>(std::countl_zero(peek));
    // Up to 15 zeros, the whole code fits in peek: 00101 has len 5 and gives 5 - 1 = 4.
    if (zeros < 16) {
      const unsigned len = 2 * zeros + 1;
      if (bits_left() < len) {
        set_fail(Fail::EndOfData);
        pos_ = size_bits();
        return 0;
      }
      pos_ += len;
      return (peek >> (32 - len)) - 1;
    }
  }
  // Long codes: count zeros one by one.
  unsigned zeros = 0;
  while (true) {
    if (bits_left() == 0) {
      set_fail(Fail::EndOfData);
      return 0;
    }
    if (bits(1)) break;
    if (++zeros > 32) {
      set_fail(Fail::ExpGolomb);
      return 0;
    }
  }
  if (zeros == 0) return 0;
  const uint64_t rest = zeros == 32 ? (uint64_t{bits(16)} << 16 | bits(16)) : bits(zeros);
  const uint64_t v = (uint64_t{1} << zeros) - 1 + rest;
  if (failed()) return 0;
  // After 32 zeros, only rest = 0 still fits.
  if (v > 0xFFFFFFFFu) {
    set_fail(Fail::ExpGolomb);
    return 0;
  }
  return static_cast<uint32_t>(v);
}

int32_t Reader::se_out_of_range() {
  set_fail(Fail::ExpGolomb);
  return 0;
}

}  // namespace davud_video::h264::bits
