/*
 * Input collects in a pending word, and each completed eight bytes are mixed into four state
 * words; the digest depends on the byte sequence alone, not on how the write calls split it.
 */
#pragma once
// SipHash-1-3, fed incrementally; allocation-free.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace davud_mix::detail {

class SipHasher13 {
 public:
  SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  void write_byte(std::uint8_t b) noexcept {
    // The bytes of `tail_` not yet filled are zero, so OR suffices: after 10 bytes the next lands
    // at bit 16.
    tail_ |= static_cast<std::uint64_t>(b) << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  // The eight bytes of `v`, lowest first, as write_byte would take them one
  // by one: they complete the pending word and the rest starts the next.
  void write_u64(std::uint64_t v) noexcept {
    const unsigned shift = 8 * static_cast<unsigned>(length_ & 7);
    length_ += 8;
    // Must return here, since a shift by 64 below would be undefined. With three bytes pending,
    // `shift` is 24: the low 40 bits of `v` complete the word and the high 24 become the tail.
    if (shift == 0) {
      compress(v);
      return;
    }
    compress(tail_ | (v << shift));
    tail_ = v >> (64 - shift);
  }
  void write_bytes(std::string_view bytes) noexcept {
    std::size_t k = 0;
    // Only little-endian memory order matches write_u64's lowest-byte-first order; elsewhere the
    // byte loop takes everything.
    if constexpr (std::endian::native == std::endian::little) {
      for (; k + 8 <= bytes.size(); k += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + k, 8);
        write_u64(word);
      }
    }
    for (; k < bytes.size(); ++k) write_byte(static_cast<std::uint8_t>(bytes[k]));
  }

  std::uint64_t finish() const noexcept {
    // Works on a copy, so writing may continue afterwards.
    SipHasher13 s = *this;
    // The tail fills at most seven bytes, leaving the top one for the length modulo 256.
    const std::uint64_t b = (static_cast<std::uint64_t>(s.length_ & 0xff) << 56) | s.tail_;
    s.compress(b);
    s.v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
  void round() noexcept {
    v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
    v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace davud_mix::detail
