/*
 * Turns byte and UTF-16 text into valid UTF-8 and moves it between strings and fixed-size
 * character fields. Both readers stop at the first zero or at the end of the field, and trim
 * blanks from both ends. read_c8 and write_c16 pass their bytes through sanitize_utf8, while
 * read_c16 pairs surrogates itself. Broken input becomes U+FFFD instead of an error.
 */
#include "davud/vst3_host/ffi/text.h"

#include <algorithm>

#include "davud/utf8/encode.h"

namespace davud_vst3_host::ffi {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string trimmed(std::string text) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      point = c & 0x07;
    } else {
      davud_utf8::append(out, kReplacement);
      ++i;
      continue;
    }
    // k counts the bytes used so far, lead byte included. E2 82 AC gives 2, then 130, then 8364,
    // which is U+20AC.
    std::size_t k = 1;
    for (; k <= extra && i + k < bytes.size(); ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) break;
      point = (point << 6) | (d & 0x3F);
    }
    static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses sequences cut short, overlong forms such as C0 80, values above U+10FFFF and
    // surrogates.
    if (k <= extra || point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      davud_utf8::append(out, kReplacement);
      // Skips just the bytes that were used, so the byte that broke the sequence is read afresh:
      // E2 41 gives U+FFFD and then "A".
      i += std::max<std::size_t>(k, 1);
      continue;
    }
    davud_utf8::append(out, point);
    i += extra + 1;
  }
  return out;
}

std::string read_c8(std::span<const char> field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return trimmed(sanitize_utf8(std::string_view(field.data(), static_cast<std::size_t>(end - field.begin()))));
}

std::string read_c16(std::span<const char16_t> field) {
  const auto end = std::find(field.begin(), field.end(), u'\0');
  const std::size_t n = static_cast<std::size_t>(end - field.begin());
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t unit = field[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n && field[i + 1] >= 0xDC00 && field[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      davud_utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (field[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      davud_utf8::append(out, kReplacement);
    } else {
      davud_utf8::append(out, unit);
    }
  }
  return trimmed(std::move(out));
}

void write_c16(std::string_view text, std::span<char16_t> field) {
  // With an empty field, size() - 1 below would wrap around.
  if (field.empty()) return;
  const std::string clean = sanitize_utf8(text);
  std::size_t written = 0;
  // One unit is kept back for the closing zero, and text that does not fit is cut off.
  const std::size_t room = field.size() - 1;
  std::size_t i = 0;
  while (i < clean.size() && written < room) {
    const auto c = static_cast<unsigned char>(clean[i]);
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    std::uint32_t point = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // Reads ahead without a bounds check, which relies on sanitize_utf8 having left whole
    // sequences only.
    for (std::size_t k = 1; k <= extra; ++k) point = (point << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    i += extra + 1;
    if (point >= 0x10000) {
      point -= 0x10000;
      field[written++] = static_cast<char16_t>(0xD800 + (point >> 10));
      if (written < room) field[written++] = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      field[written++] = static_cast<char16_t>(point);
    }
  }
  field[written] = u'\0';
}

}  // namespace davud_vst3_host::ffi
