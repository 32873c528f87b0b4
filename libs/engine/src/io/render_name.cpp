/*
 * Makes a name fit for a file name: the UTF-8 text is decoded to characters, those outside a small
 * allowed set become underscores, the ends are trimmed and the rest is encoded again. Broken bytes
 * never stop it, as each decodes to U+FFFD, which is not a letter and so becomes an underscore
 * too.
 */
#include "davud/engine/io/render_name.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <vector>

#include "davud/utf8/encode.h"

namespace davud_engine::io::render {

namespace {

// Decodes one UTF-8 character at `at`; an invalid sequence gives U+FFFD and
// moves on by one byte.
char32_t next_char(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return U'\uFFFD';
  }
  // Keeps the lead byte's payload bits. For C3 A9 the mask is 0x1F, leaving 3; the loop then gives
  // 3 << 6 | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return U'\uFFFD';
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Smallest code each length may carry, so overlong forms are refused: C0 80 decodes to 0, below
  // 0x80.
  static constexpr char32_t kMinOf[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMinOf[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++at;
    return U'\uFFFD';
  }
  at += length;
  return code;
}

// Unicode letters and digits, through the C library's UTF-8 classification.
bool letter_or_digit(char32_t code) {
  if (code < 0x80) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
  }
  // Made once and kept for the life of the program. If it can't be made, only ASCII letters and
  // digits are kept.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr) || code == U'\uFFFD') return false;
  return iswalnum_l(static_cast<wint_t>(code), utf8) != 0;
}

}  // namespace

std::string sanitize_name(std::string_view name) {
  std::vector<char32_t> chars;
  for (std::size_t at = 0; at < name.size();) {
    const char32_t code = next_char(name, at);
    const bool kept = letter_or_digit(code) || code == U' ' || code == U'-' || code == U'.' || code == U'_';
    chars.push_back(kept ? code : U'_');
  }
  // Spaces go before leading dots, so " ..take " gives "take" and ".." gives "untitled".
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && chars[begin] == U' ') ++begin;
  while (end > begin && chars[end - 1] == U' ') --end;
  while (begin < end && chars[begin] == U'.') ++begin;
  if (begin == end) return "untitled";
  // Counts characters, not bytes, so no character is cut in half.
  end = std::min(end, begin + 100);
  std::string out;
  for (std::size_t i = begin; i < end; ++i) davud_utf8::append(out, chars[i]);
  return out;
}

}  // namespace davud_engine::io::render
