/*
 * Finds where valid UTF-8 sequences end and builds repaired copies of texts that hold bad ones.
 * The lead byte sets the length a sequence must have, then the bytes after it are matched one by
 * one; the length of a good sequence and that of a bad stretch both come from this match. Callers
 * walk a text by adding the returned length to their position, and ask for the invalid length only
 * after the sequence length came back as 0.
 */
#include "utf8.h"

namespace davud_json::detail {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The accepted range of the second byte for a lead byte (Unicode table 3-7).
struct SecondRange {
  unsigned char low;
  unsigned char high;
};

SecondRange second_range(unsigned char lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
  }
}

// 0 marks a byte that cannot lead: a continuation byte, 0xC0 and 0xC1 (overlong forms only), and
// 0xF5 upward (beyond U+10FFFF).
std::size_t expected_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How many bytes from `at` form a valid prefix of a sequence of length `need`.
std::size_t valid_prefix(std::string_view text, std::size_t at, std::size_t need) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t good = 1;
  while (good < need && at + good < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at + good]);
    if (good == 1) {
      // ED A0 stops here with one good byte, since it would begin a surrogate.
      const SecondRange range = second_range(lead);
      if (byte < range.low || byte > range.high) break;
    } else if (!is_continuation(byte)) {
      break;
    }
    ++good;
  }
  return good;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t need = expected_length(lead);
  if (need <= 1) return need;
  return valid_prefix(text, at, need) == need ? need : 0;
}

std::size_t utf8_invalid_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t need = expected_length(lead);
  // At least 1, so the caller's walk moves on. E2 82 41 gives 2 below, and 41 is then read as a
  // character of its own.
  if (need <= 1) return 1;
  return valid_prefix(text, at, need);
}

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace davud_json::detail

namespace davud_json::detail {

std::string repaired_utf8(std::string_view text) {
  std::string out;
  // A first estimate only: one bad byte grows to the three of the replacement.
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      out.push_back(text[at++]);
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out.append(replacement_character);
      at += utf8_invalid_length(text, at);
    }
  }
  return out;
}

}  // namespace davud_json::detail
