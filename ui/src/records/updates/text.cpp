/*
 * Classifies and trims UTF-8 text one character at a time, with decode supplying each character
 * and its byte length to trim.
 */
#include "davud/ui/records/updates/text.h"

namespace davud_ui::updates::text {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

char32_t decode(std::string_view s, std::size_t at, std::size_t& length) {
  const auto b = static_cast<unsigned char>(s[at]);
  length = 1;
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : 0;
  // A stray or cut-off sequence yields its first byte with length 1, so callers advance through
  // malformed text. The position must lie inside the text.
  if (n == 0 || at + n >= s.size()) return b;
  char32_t value = b & (n == 3 ? 0x07U : n == 2 ? 0x0FU : 0x1FU);
  for (std::size_t k = 1; k <= n; ++k) {
    const auto d = static_cast<unsigned char>(s[at + k]);
    if ((d & 0xC0U) != 0x80U) return b;
    value = (value << 6) | (d & 0x3FU);
  }
  length = n + 1;
  return value;
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t length = 1;
    if (!is_space(decode(s, start, length))) break;
    start += length;
  }
  // Scans forwards because a space may take several bytes; end moves only past non-spaces, so
  // inner spaces stay.
  std::size_t end = start;
  for (std::size_t at = start; at < s.size();) {
    std::size_t length = 1;
    const char32_t c = decode(s, at, length);
    at += length;
    if (!is_space(c)) end = at;
  }
  return s.substr(start, end - start);
}

}  // namespace davud_ui::updates::text
