/*
 * Measures, cuts and compares UTF-8 text and parses strict decimal numbers. Lengths are counted in
 * code points, so a cut never falls inside one in valid text.
 */
#include "davud/model/text.h"

#include <charconv>

namespace davud_model::session {
namespace {

constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The cut is made at the first byte of the character after the last one kept, so "né" cut to 1
// leaves "n".
void truncate_chars(std::string& text, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (chars == max) {
      text.resize(i);
      return;
    }
    ++chars;
  }
}

std::string fit_with_suffix(std::string_view base, std::string_view suffix, std::size_t max) {
  const std::size_t suffix_chars = count_chars(suffix);
  std::string out(base);
  // "abcdef" with " 2" and a limit of 5 becomes "abc 2". The second cut matters when the suffix
  // alone exceeds the limit.
  truncate_chars(out, suffix_chars < max ? max - suffix_chars : 0);
  out.append(suffix);
  truncate_chars(out, max);
  return out;
}

std::size_t count_chars(std::string_view text) {
  std::size_t chars = 0;
  for (char c : text) chars += is_continuation(c) ? 0 : 1;
  return chars;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_plain_decimal(std::string_view text) {
  // Refuses leading zeros, though "0" itself passes. Below, overflow or leftover characters also
  // give nothing.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_session_extension(std::string_view extension) {
  return equals_ascii_nocase(extension, "kelx") || equals_ascii_nocase(extension, "klx");
}

}  // namespace davud_model::session
