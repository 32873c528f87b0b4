/*
 * Copies well-formed UTF-8 sequences as they are and puts a replacement character in place of what
 * does not decode. The lead byte sets how many continuation bytes must follow and the range of the
 * first one.
 */
#include "lossy_utf8.h"

namespace davud_midi::detail {

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int needed = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int got = 0;
    // The narrowed range holds for the first continuation byte only, so it widens after one match.
    // For E2 82 41 the loop stops at 41 with one byte matched: one replacement goes out, then 41
    // is read as a lead byte, the letter A.
    while (got < needed && j < bytes.size() && bytes[j] >= low && bytes[j] <= high) {
      low = 0x80;
      high = 0xBF;
      ++j;
      ++got;
    }
    if (got == needed) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    } else {
      out += kReplacement;  // the offending byte starts the next round
    }
    i = j;
  }
  return out;
}

}  // namespace davud_midi::detail
