/*
 * Guesses an audio format from the first bytes of a file, with no use of its name. detect_by_magic
 * tests fixed signatures in order and ends with the loose MPEG sync pattern. An ID3 tag is
 * measured by id3v2_len and skipped, and the bytes behind it are tested once more with `nested`
 * set, which stops further recursion.
 */
#include <algorithm>
#include <string_view>

#include "davud/audio-io/decode.h"

namespace davud_audio_io {
namespace {

bool has(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  // Written as a subtraction after the first test, so a large `at` cannot wrap the sum.
  if (at > bytes.size() || text.size() > bytes.size() - at) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io {

std::optional<std::uint64_t> id3v2_len(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10 || !has(bytes, 0, "ID3")) return std::nullopt;
  std::uint64_t length = 10;
  if (bytes[3] == 4 && (bytes[5] & 0x10) != 0) length += 10;  // a footer follows
  std::uint64_t size = 0;
  // Each size byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257, so the tag spans 267
  // bytes with its header.
  for (std::size_t i = 6; i < 10; ++i) size = (size << 7) | (bytes[i] & 0x7Fu);
  std::uint64_t total = 0;
  if (__builtin_add_overflow(length, size, &total)) total = ~std::uint64_t{0};
  return total;
}

std::optional<FileFormat> detect_by_magic(std::span<const std::uint8_t> bytes, bool nested) {
  const std::size_t n = bytes.size();
  if (n < 4) return std::nullopt;
  if ((has(bytes, 0, "RIFF") || has(bytes, 0, "RF64") || has(bytes, 0, "BW64")) && has(bytes, 8, "WAVE")) {
    return FileFormat::Wav;
  }
  // A FORM file of another type is none of the single-signature formats.
  const bool other_form = has(bytes, 0, "FORM") && n >= 12;
  if (other_form && (has(bytes, 8, "AIFC") || has(bytes, 8, "AIFF"))) return FileFormat::Aiff;
  if (!other_form) {
    if (bytes[0] == 0x1A && bytes[1] == 0x45 && bytes[2] == 0xDF && bytes[3] == 0xA3) return FileFormat::Other;
    if (has(bytes, 0, "OggS")) return FileFormat::Ogg;
    if (has(bytes, 0, "caff")) return FileFormat::Caf;
    if (has(bytes, 0, "fLaC")) return FileFormat::Flac;
  }
  if (n >= 8 && has(bytes, 4, "ftyp")) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), n);
    const std::size_t stsd = view.find("stsd");
    // The entry's type sits 16 bytes after "stsd": the name, version and flags, entry count and
    // entry size take four bytes each.
    if (stsd != std::string_view::npos && stsd + 20 <= n && has(bytes, stsd + 16, "alac")) return FileFormat::Alac;
    return FileFormat::Aac;
  }
  if (n >= 10 && has(bytes, 0, "ID3")) {
    if (nested) return FileFormat::Mp3;
    const auto tag = id3v2_len(bytes);
    if (tag && *tag <= n) {
      if (const auto inner = detect_by_magic(bytes.subspan(static_cast<std::size_t>(*tag)), true)) return inner;
    }
    return FileFormat::Mp3;
  }
  if (bytes[0] == 0xFF && bytes[1] >= 0xE0) {
    // Layer bits of zero are reserved in MPEG audio, and ADTS sets them so.
    if ((bytes[1] & 0x06) != 0) return FileFormat::Mp3;
    if (bytes[1] >= 0xF0) return FileFormat::Aac;  // ADTS
  }
  return std::nullopt;
}

}  // namespace davud_audio_io
