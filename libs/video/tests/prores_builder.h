#pragma once
// Builds small ProRes frames byte by byte for the tests: a frame header with
// the fields a test sets, pictures with their slice tables, and slices whose
// components are written with the Rice / exp-Golomb codes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace prores_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
inline void put32(Bytes& b, std::size_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
inline void set32(Bytes& b, std::size_t at, std::size_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// MSB-first bit writer.
class BitWriter {
 public:
  void bit(unsigned v) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (v) bytes_.back() |= std::uint8_t(0x80 >> (count_ % 8));
    ++count_;
  }
  void bits(std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) bit((v >> i) & 1);
  }
  void zeros(unsigned n) { bits(0, n); }
  // A codeword of the codebook (rice, golomb, switch_at) for `value`.
  void codeword(std::uint64_t value, unsigned rice, unsigned golomb, unsigned switch_at) {
    const std::uint64_t rice_limit = std::uint64_t{switch_at + 1} << rice;
    if (value < rice_limit) {
      zeros(unsigned(value >> rice));
      bit(1);
      bits(value & ((std::uint64_t{1} << rice) - 1), rice);
      return;
    }
    const std::uint64_t number = value + (std::uint64_t{1} << golomb) - rice_limit;
    unsigned length = 0;
    while ((number >> length) != 0) ++length;
    zeros(length - golomb + switch_at);
    bits(number, length);
  }
  std::size_t size_bits() const { return count_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::size_t count_ = 0;
};

struct HeaderFields {
  std::uint16_t width = 16;
  std::uint16_t height = 16;
  unsigned chroma_format = 2;
  unsigned interlace_mode = 0;
  unsigned alpha_type = 0;
  std::uint8_t primaries = 1, transfer = 1, matrix = 1;
  unsigned aspect = 0, frame_rate = 0;
  std::optional<std::vector<std::uint8_t>> luma_matrix;
  std::optional<std::vector<std::uint8_t>> chroma_matrix;
  std::size_t extra_header_bytes = 0;
};

// A frame header, its frame size left for finish() to fill.
inline Bytes frame_header(const HeaderFields& f) {
  Bytes b;
  put32(b, 0);
  for (char c : {'i', 'c', 'p', 'f'}) b.push_back(std::uint8_t(c));
  const std::size_t header_size = 20 + (f.luma_matrix ? 64 : 0) + (f.chroma_matrix ? 64 : 0) + f.extra_header_bytes;
  put16(b, header_size);
  b.push_back(0);
  b.push_back(0);                       // version
  for (char c : {'t', 'e', 's', 't'}) b.push_back(std::uint8_t(c));
  put16(b, f.width);
  put16(b, f.height);
  b.push_back(std::uint8_t(f.chroma_format << 6 | f.interlace_mode << 2));
  b.push_back(std::uint8_t(f.aspect << 4 | f.frame_rate));
  b.push_back(f.primaries);
  b.push_back(f.transfer);
  b.push_back(f.matrix);
  b.push_back(std::uint8_t(f.alpha_type));
  b.push_back(0);
  b.push_back(std::uint8_t((f.luma_matrix ? 2 : 0) | (f.chroma_matrix ? 1 : 0)));
  if (f.luma_matrix) b.insert(b.end(), f.luma_matrix->begin(), f.luma_matrix->end());
  if (f.chroma_matrix) b.insert(b.end(), f.chroma_matrix->begin(), f.chroma_matrix->end());
  b.insert(b.end(), f.extra_header_bytes, 0);
  return b;
}

// Appends one picture holding `slices` (each a whole slice, header included).
inline void append_picture(Bytes& frame, const std::vector<Bytes>& slices, unsigned log2_slice_width = 3,
                           std::size_t declared_slices = 0) {
  const std::size_t start = frame.size();
  frame.push_back(8 << 3);
  put32(frame, 0);
  put16(frame, declared_slices);
  frame.push_back(std::uint8_t(log2_slice_width << 4));
  for (const Bytes& s : slices) put16(frame, s.size());
  for (const Bytes& s : slices) frame.insert(frame.end(), s.begin(), s.end());
  set32(frame, start + 1, frame.size() - start);
}

inline Bytes finish(Bytes frame) {
  set32(frame, 0, frame.size());
  return frame;
}

// A slice of the given components (already coded) with a plain header.
inline Bytes slice(std::uint8_t quant_index, const Bytes& y, const Bytes& cb, const Bytes& cr,
                   const std::optional<Bytes>& alpha = std::nullopt) {
  Bytes b;
  const std::size_t header_size = alpha ? 8 : 6;
  b.push_back(std::uint8_t(header_size << 3));
  b.push_back(quant_index);
  put16(b, y.size());
  put16(b, cb.size());
  if (alpha) put16(b, cr.size());
  b.insert(b.end(), y.begin(), y.end());
  b.insert(b.end(), cb.begin(), cb.end());
  b.insert(b.end(), cr.begin(), cr.end());
  if (alpha) b.insert(b.end(), alpha->begin(), alpha->end());
  return b;
}

// A component of `count` blocks whose DCs are all `dc` (signed) and that has
// no AC coefficient: the first DC, then differences of 0.
inline Bytes flat_component(int dc, std::size_t count) {
  BitWriter w;
  w.codeword(std::uint64_t(dc >= 0 ? 2 * dc : -2 * dc - 1), 5, 6, 0);
  if (count > 1) w.codeword(0, 3, 4, 0);                 // book of the starting selector 5
  for (std::size_t b = 2; b < count; ++b) w.codeword(0, 0, 1, 0);  // then selector 0
  return w.bytes();
}

}  // namespace prores_test
