/*
 * Decodes "%XX" escapes to UTF-8 text. `percent_decode` gathers neighbouring escapes into one run
 * of bytes, and `append_run` settles the encoding for that run as a whole, since a character may
 * span several escapes.
 */
#include <array>
#include <cstdint>

#include "davud/docpath/resolve.h"
#include "davud/utf8/encode.h"

namespace davud_docpath {

namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_utf8(const std::string& bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::array<std::uint32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values above the Unicode range and surrogates; C0 80, for one,
    // decodes to 0, below the minimum 0x80.
    if (code < kMin[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Windows-1252 for 0x80-0x9F; the five unassigned bytes map to themselves.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One bad byte changes the reading of the whole run: C3 A9 is kept as one character, but C3 A9 FF
// is appended as three, one per byte.
void append_run(std::string& out, const std::string& run) {
  if (valid_utf8(run)) {
    out += run;
    return;
  }
  for (char c : run) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint32_t code = byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
    davud_utf8::append(out, code);
  }
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  std::string run;
  std::size_t i = 0;
  while (i < text.size()) {
    // A "%" without two hex digits after it is copied as it stands, so "100%" is unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      run += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 3;
      continue;
    }
    // The pending run must go out before the plain character, or the order of the text would
    // change.
    if (!run.empty()) {
      append_run(out, run);
      run.clear();
    }
    out += text[i];
    ++i;
  }
  if (!run.empty()) append_run(out, run);
  return out;
}

}  // namespace davud_docpath
