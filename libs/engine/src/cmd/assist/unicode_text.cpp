/*
 * Reads UTF-8 text one character at a time and sorts code points into white space or letters and
 * digits. A caller walks a string by adding the returned size to its index, so a broken sequence
 * costs one byte and the walk still moves on. The class tests see only the code point: check valid
 * first, because a broken lead byte comes back as its raw value, and 0xE9 would pass for a letter.
 */
#include "unicode_text.h"

#include <array>
#include <utility>

namespace davud_engine::cmd::unicode_text {

namespace {

using Range = std::pair<char32_t, char32_t>;

// Blocks of punctuation, symbols, spaces and controls above ASCII; whatever
// lies outside them (and outside the surrogates and private use) is taken
// for a letter, a mark or a digit of some script.
constexpr std::array<Range, 29> kNotAlphanumeric{{
    {0x80, 0xA9},     {0xAB, 0xB1},     {0xB4, 0xB4},     {0xB6, 0xB8},     {0xBB, 0xBB},
    {0xBF, 0xBF},     {0xD7, 0xD7},     {0xF7, 0xF7},     {0x2C2, 0x2DF},
    {0x2E5, 0x2FF},   {0x37E, 0x37E},   {0x387, 0x387},   {0x55A, 0x55F},   {0x589, 0x58A},
    {0x5BE, 0x5BE},   {0x5C0, 0x5C0},   {0x5F3, 0x5F4},   {0x60C, 0x60D},   {0x61B, 0x61F},
    {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2190, 0x245F}, {0x2500, 0x2775}, {0x2794, 0x2BFF},
    {0x2E00, 0x2E7F}, {0x3000, 0x3004}, {0x3008, 0x3020}, {0xD800, 0xF8FF}, {0xFE10, 0xFE6F},
}};

// The gaps between these ranges are what counts as alphanumeric: full-width digits from 0xFF10,
// Latin letters from 0xFF21 and 0xFF41, and half-width letters from 0xFF66.
constexpr std::array<Range, 6> kFullWidthPunctuation{{
    {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE0, 0xFFFF}, {0xFEFF, 0xFEFF},
}};

// Both ends of a range are inclusive, and the scan does not need the table to be sorted.
bool within(char32_t c, const auto& ranges) {
  for (const auto& [low, high] : ranges)
    if (c >= low && c <= high) return true;
  return false;
}

}  // namespace

Char decode_at(std::string_view text, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t size = 0;
  char32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upward would pass 0x10FFFF, so neither
  // is a lead. For 0xC3 0xA9 the mask leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF) size = 2, code = lead & 0x1FU;
  else if (lead >= 0xE0 && lead <= 0xEF) size = 3, code = lead & 0x0FU;
  else if (lead >= 0xF0 && lead <= 0xF4) size = 4, code = lead & 0x07U;
  else return {lead, 1, false};
  if (i + size > text.size()) return {lead, 1, false};
  for (std::size_t k = 1; k < size; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0U) != 0x80U) return {lead, 1, false};
    code = (code << 6U) | (next & 0x3FU);
  }
  // Two-byte overlong forms are already gone with the lead test; 0xE0 0x80 0xAF would decode to
  // 0x2F and is refused here.
  const bool overlong = (size == 3 && code < 0x800) || (size == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {lead, 1, false};
  return {code, size, true};
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphanumeric(char32_t c) noexcept {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  if (c > 0x10FFFF) return false;
  return !within(c, kNotAlphanumeric) && !within(c, kFullWidthPunctuation);
}

}  // namespace davud_engine::cmd::unicode_text
