/*
 * Turns arbitrary bytes into well-formed UTF-8, with a replacement character for each malformed
 * part. utf8_lossy walks the input, and valid_length judges the sequence at the current position
 * and says how far to move. Both outcomes advance by at least one byte, so the walk ends.
 */
#include "davud/media/isobmff/text.h"

namespace davud_media::isobmff::text {

namespace {

constexpr const char* replacement = "\xEF\xBF\xBD";

bool continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid sequence at i, or 0 for an invalid one. The maximal
// invalid prefix is skipped as one replacement (the usual "substitution of
// maximal subparts").
std::size_t valid_length(std::span<const std::uint8_t> b, std::size_t i, std::size_t& invalid_len) {
  const std::uint8_t c = b[i];
  invalid_len = 1;
  if (c < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the invalid case.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // The narrowed range applies to the second byte only: it bars overlong forms after 0xE0 and
    // surrogates after 0xED.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    // Bars overlong forms after 0xF0 and code points above U+10FFFF after 0xF4.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= b.size()) {
      invalid_len = k;
      return 0;
    }
    const std::uint8_t d = b[i + k];
    const bool ok = k == 1 ? (d >= lo && d <= hi) : continuation(d);
    if (!ok) {
      // The failing byte is not consumed, as it may start a new sequence: E2 82 41 gives one
      // replacement and then "A".
      invalid_len = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t invalid = 1;
    const std::size_t n = valid_length(bytes, i, invalid);
    if (n == 0) {
      out += replacement;
      i += invalid;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
      i += n;
    }
  }
  return out;
}

}  // namespace davud_media::isobmff::text
