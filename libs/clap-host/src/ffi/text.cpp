/*
 * Turns plug-in text into valid UTF-8 strings. Both readers find the end of their text and pass it
 * to utf8_lossy, which copies valid sequences and puts a replacement in place of each invalid
 * stretch.
 */
#include "davud/clap_host/ffi/text.h"

#include <cstdint>
#include <cstring>

namespace davud_clap_host::ffi {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `at`, or 0 with `bad` set to the
// number of bytes that form the invalid (maximal) prefix.
std::size_t valid_length(std::string_view s, std::size_t at, std::size_t& bad) {
  // char may be signed, so the comparisons need unsigned bytes.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(at);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges rule out overlong forms, surrogates and values above
    // U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= s.size()) {
      bad = k;
      return 0;
    }
    const std::uint8_t b = byte(at + k);
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      // For E2 82 41, the third byte does not fit, so bad is 2: one replacement covers E2 82, and
      // 41 is read afresh as a letter.
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_length(bytes, at, bad);
    if (n > 0) {
      out.append(bytes.substr(at, n));
      at += n;
    } else {
      out.append(kReplacement);
      at += bad;
    }
  }
  return out;
}

// Without a terminator the whole buffer is the name.
std::string read_name(std::span<const char> buffer) {
  std::size_t n = 0;
  while (n < buffer.size() && buffer[n] != '\0') ++n;
  return utf8_lossy(std::string_view(buffer.data(), n));
}

std::optional<std::string> read_cstr(const char* text) {
  if (text == nullptr) return std::nullopt;
  return utf8_lossy(std::string_view(text, std::strlen(text)));
}

}  // namespace davud_clap_host::ffi
