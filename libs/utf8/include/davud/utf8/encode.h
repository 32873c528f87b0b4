// Writing one code point as UTF-8: the one encoder behind every library that
// builds text from code points (JSON escapes, UTF-16 names of plug-ins, case
// mapping, fixed-size keys and log lines of the real-time path).
//
// It writes the value as given and checks nothing: a surrogate (D800-DFFF)
// comes out as its three bytes and a value past 10FFFF as four bytes whose
// lead is 0xF0 | value >> 18 cut to one byte. Each caller decides beforehand
// what a surrogate or an out-of-range value becomes (most replace it by
// U+FFFD). encode() allocates nothing, so the render path may use it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace davud_utf8 {

// The one to four bytes of a code point.
struct Bytes {
  std::array<char, 4> data{};
  std::size_t size = 0;

  constexpr std::string_view view() const noexcept { return {data.data(), size}; }
};

constexpr Bytes encode(char32_t code) noexcept {
  Bytes out;
  auto put = [&out](char32_t byte) { out.data[out.size++] = static_cast<char>(byte); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
  return out;
}

// Appends the UTF-8 bytes of `code` to `out`.
inline void append(std::string& out, char32_t code) { out += encode(code).view(); }

}  // namespace davud_utf8
