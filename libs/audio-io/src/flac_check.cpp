/*
 * Walks the metadata blocks at the front of an in-memory FLAC stream, starting from the offset of
 * its four-byte marker. One entry point rejects picture and comment blocks whose length fields
 * claim more bytes than remain, but lets truncated data pass. The other recognises a stream that
 * ends right after its metadata and builds its AudioInfo from STREAMINFO.
 */
#include "davud/audio-io/flac_check.h"

#include <algorithm>

namespace davud_audio_io {
namespace {

// Does no bounds check: the caller must already know that `count` bytes exist at `at`. More than 8
// would shift the first ones out of the result.
std::uint64_t read_be(std::span<const std::uint8_t> bytes, std::uint64_t at, int count) {
  std::uint64_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[at + static_cast<std::uint64_t>(i)];
  return v;
}

// Vorbis comment lengths are little-endian, unlike the rest of FLAC, so bytes are taken last to
// first: 05 00 00 00 gives 5.
std::uint64_t read_le32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::uint64_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::uint64_t>(i)];
  return v;
}

// The failures are kept apart because callers report only TooLong; on Unreadable they stop and
// accept the block.
enum class Field : std::uint8_t { Fits, Unreadable, TooLong };

// Reads a length field at `at` (within `limit`) and skips the data it
// announces: Unreadable when the field itself passes the limit, TooLong when
// the data does.
Field skip_sized(std::span<const std::uint8_t> bytes, std::uint64_t& at, std::uint64_t limit, bool little_endian) {
  if (at > limit || limit - at < 4) return Field::Unreadable;
  const std::uint64_t length = little_endian ? read_le32(bytes, at) : read_be(bytes, at, 4);
  at += 4;
  // `at` cannot exceed `limit` here, so the subtraction does not wrap, and Fits keeps it that way
  // for the next field.
  if (length > limit - at) return Field::TooLong;
  at += length;
  return Field::Fits;
}

AudioError field_too_long() { return AudioError::malformed("a FLAC metadata field is larger than its block"); }

// The PICTURE block's length fields: MIME type, description, 16 bytes of
// dimensions, picture data.
std::expected<void, AudioError> check_picture(std::span<const std::uint8_t> bytes, std::uint64_t body,
                                              std::uint64_t limit) {
  std::uint64_t at = body + 4;  // picture type
  for (int field = 0; field < 3; ++field) {
    if (field == 2) {
      if (at > limit || limit - at < 16) return {};
      at += 16;
    }
    const Field f = skip_sized(bytes, at, limit, false);
    if (f == Field::TooLong) return std::unexpected(field_too_long());
    if (f == Field::Unreadable) return {};
  }
  return {};
}

// The VORBIS_COMMENT block: vendor string, comment count, comments.
std::expected<void, AudioError> check_comments(std::span<const std::uint8_t> bytes, std::uint64_t body,
                                               std::uint64_t limit) {
  std::uint64_t at = body;
  Field f = skip_sized(bytes, at, limit, true);
  if (f == Field::TooLong) return std::unexpected(field_too_long());
  if (f == Field::Unreadable || limit - at < 4) return {};
  const std::uint64_t count = read_le32(bytes, at);
  at += 4;
  // The count comes from the data and may be huge, but each round uses up at least four bytes or
  // returns, so the block's size bounds the loop.
  for (std::uint64_t i = 0; i < count; ++i) {
    f = skip_sized(bytes, at, limit, true);
    if (f == Field::TooLong) return std::unexpected(field_too_long());
    if (f == Field::Unreadable) return {};
  }
  return {};
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::flac {

std::expected<void, AudioError> check_metadata(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  const std::uint64_t length = bytes.size();
  std::uint64_t p = start + 4;
  for (;;) {
    if (p > length || length - p < 4) return {};
    const std::uint64_t header = read_be(bytes, p, 4);
    const bool last = (header & 0x8000'0000u) != 0;
    const std::uint64_t type = (header >> 24) & 0x7F;
    const std::uint64_t body = p + 4;
    const std::uint64_t block_end = body + (header & 0xFF'FFFF);
    // A block may claim to run past the end of the data; the smaller bound keeps field reads
    // inside `bytes`.
    const std::uint64_t limit = std::min(block_end, length);
    if (type == 6) {
      if (auto ok = check_picture(bytes, body, limit); !ok) return ok;
    } else if (type == 4) {
      if (auto ok = check_comments(bytes, body, limit); !ok) return ok;
    }
    if (last) return {};
    p = block_end;
  }
}

std::optional<AudioInfo> empty_stream_info(std::span<const std::uint8_t> bytes, std::uint64_t start) {
  const std::uint64_t length = bytes.size();
  if (start > length || length - start < 8) return std::nullopt;
  // Dropping the last-block flag leaves type and length in one word, so type 0 with length 34
  // compares equal to 34.
  if ((read_be(bytes, start + 4, 4) & 0x7FFF'FFFFu) != 34) return std::nullopt;  // STREAMINFO, 34 bytes
  std::uint64_t p = start + 4;
  for (;;) {
    if (p > length || length - p < 4) return std::nullopt;
    const std::uint64_t header = read_be(bytes, p, 4);
    const std::uint64_t end = p + 4 + (header & 0xFF'FFFF);
    if (end > length) return std::nullopt;
    if ((header & 0x8000'0000u) != 0) {
      if (end != length) return std::nullopt;  // audio frames follow
      break;
    }
    p = end;
  }
  if (length - start < 26) return std::nullopt;
  // Skips the marker (4 bytes), block header (4) and block and frame sizes (10). From the top bit
  // down, the word holds rate (20 bits), channels - 1 (3), bits - 1 (5) and total samples (36).
  const std::uint64_t fields = read_be(bytes, start + 18, 8);
  const auto rate = static_cast<std::uint32_t>(fields >> 44);
  const std::uint64_t total = fields & ((std::uint64_t{1} << 36) - 1);
  // FLAC also uses a total of 0 for an unknown length; with nothing after the metadata it can be
  // taken as no frames.
  if (rate == 0 || total != 0) return std::nullopt;
  AudioInfo info;
  info.frames = 0;
  info.sample_rate = rate;
  info.channels = static_cast<std::uint16_t>(((fields >> 41) & 0x7) + 1);
  info.sample_kind = sample_kind_for_bits(((fields >> 36) & 0x1F) + 1);
  info.format = FileFormat::Flac;
  return info;
}

}  // namespace davud_audio_io::flac
