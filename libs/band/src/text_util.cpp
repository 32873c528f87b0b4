/*
 * Classifies, lower-cases, trims and splits UTF-8 text on top of utf8proc. The loops that walk
 * text share one decoder, which moves on by at least one byte even over broken input, so they end
 * on any string.
 */
#include "text_util.h"

#include <utf8proc.h>

namespace davud_band::text_util {

// Callers pass an offset inside the text; at its very end the result would still claim one byte.
Decoded decode(std::string_view text, std::size_t at) {
  utf8proc_int32_t code = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at);
  utf8proc_ssize_t read = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
  // Broken input costs one byte: C3 41 decodes as U+FFFD and then 'A'.
  if (read <= 0) return {0xFFFD, 1};
  return {code, static_cast<std::size_t>(read)};
}

bool is_space(std::int32_t code) {
  if (code == '\t' || code == '\n' || code == '\v' || code == '\f' || code == '\r' || code == ' ') return true;
  // U+0085 is a control character to Unicode, so the separator categories below would miss it.
  if (code == 0x85) return true;
  utf8proc_category_t c = utf8proc_category(code);
  return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool is_letter(std::int32_t code) {
  switch (utf8proc_category(code)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool is_digit(std::int32_t code) {
  utf8proc_category_t c = utf8proc_category(code);
  return c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    Decoded d = decode(text, at);
    auto ascii = static_cast<unsigned char>(text[at]);
    if (ascii < 0x80) {
      out.push_back(static_cast<char>(ascii >= 'A' && ascii <= 'Z' ? ascii + 32 : ascii));
    } else {
      utf8proc_uint8_t buffer[4];
      utf8proc_ssize_t n = d.code == 0xFFFD ? 0 : utf8proc_encode_char(utf8proc_tolower(d.code), buffer);
      // The Kelvin sign takes three bytes but its lower case "k" takes one, so it is copied
      // unchanged. Broken bytes have n = 0 and are copied too.
      if (n == static_cast<utf8proc_ssize_t>(d.bytes)) {
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
      } else {
        out.append(text.substr(at, d.bytes));
      }
    }
    at += d.bytes;
  }
  return out;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode(text, begin);
    if (!is_space(d.code)) break;
    begin += d.bytes;
  }
  std::size_t end = text.size();
  // Continuation bytes start with the bits 10, so stepping back over them finds the last
  // character's lead byte. A no-break space, C2 A0, is thus tested and removed whole.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    Decoded d = decode(text, start);
    if (!is_space(d.code)) break;
    end = start;
  }
  // The view points into the caller's storage and must not outlive it.
  return text.substr(begin, end - begin);
}

std::vector<std::string> split_words(std::string_view text, std::string_view also_splits) {
  std::vector<std::string> out;
  std::string current;
  std::size_t at = 0;
  while (at < text.size()) {
    const Decoded d = decode(text, at);
    const bool split =
        is_space(d.code) || (d.code < 0x80 && also_splits.find(static_cast<char>(d.code)) != std::string_view::npos);
    if (split) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before reuse.
      current.clear();
    } else {
      current.append(text.substr(at, d.bytes));
    }
    at += d.bytes;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace davud_band::text_util
