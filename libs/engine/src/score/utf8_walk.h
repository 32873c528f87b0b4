#pragma once
// Walking UTF-8 text character by character for the score texts. A byte that
// does not start a well-formed sequence is reported as malformed on its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace davud_engine::score::utf8_walk {

struct Step {
  char32_t code = 0;
  std::size_t size = 1;     // bytes taken from the text
  bool malformed = false;  // `code` is meaningless
};

// The character starting at `at` (at < text.size()).
inline Step next(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, false};
  std::size_t size = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    size = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {0, 1, true};
  }
  if (text.size() - at < size) return {0, 1, true};
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) return {0, 1, true};
    code = (code << 6) | (b & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 1, true};
  return {code, size, false};
}

}  // namespace davud_engine::score::utf8_walk
