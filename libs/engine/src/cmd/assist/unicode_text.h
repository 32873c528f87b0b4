#pragma once
// The two character classes the assistant's text readers need beyond ASCII:
// Unicode white space and Unicode letters and digits, read from UTF-8.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace davud_engine::cmd::unicode_text {

struct Char {
  char32_t code = 0;
  std::size_t size = 1;  // bytes taken; a broken sequence takes one byte
  bool valid = false;
};

// The character starting at byte i of text (i < size).
Char decode_at(std::string_view text, std::size_t i) noexcept;

// Unicode White_Space.
bool is_white_space(char32_t c) noexcept;

// Unicode letters and digits (alphabetic or numeric), by block ranges: every
// script's letters, the marks that belong to them and the decimal digits;
// punctuation, symbols and spaces are not.
bool is_alphanumeric(char32_t c) noexcept;

}  // namespace davud_engine::cmd::unicode_text
