// Reading AIFF and AIFF-C files.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "davud/audio-io/aiff.h"
#include "chunk_walk.h"

namespace davud_audio_io::aiff {
namespace {

// Turns the bytes of an AIFF or AIFF-C file into planar float audio in two steps. `parse` walks
// the chunks, gathers the format from COMM and the sample position from SSND in whichever order
// they come, and judges them once the walk is over. `decode` then needs the same bytes together
// with that result, and hands the conversion to `pcm::deinterleave`. `check_chunks` is a separate
// walk with stepping rules of its own, matched to the decoding library instead of to `parse`. No
// state is kept between calls.
std::uint16_t u16be(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
// Each byte is widened to 32 unsigned bits before its shift; a plain `p[0] << 24` would be done in
// signed int and overflow from 0x80 up.
std::uint32_t u32be(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
// Reads four bytes at `p` without a length check, so the caller must know they exist.
bool id_is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A rate as plain decimal text without exponent ("0", "0.5", "44100").
std::string decimal(double value) {
  // Fixed notation can run to more than 300 characters for very large or very small doubles, hence
  // the large array.
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

struct Comm {
  std::int16_t channels = 0;
  std::uint32_t frames = 0;
  std::int16_t sample_size = 0;
  double rate = 0.0;
  std::array<char, 4> compression{'N', 'O', 'N', 'E'};
};

}  // namespace

// Decodes an 80-bit extended float: a sign bit, 15 exponent bits, then a 64-bit mantissa with an
// explicit integer bit. The exponent bias 16383 plus the 63 bits below the integer bit give 16446.
// For 44100 the exponent is 16398 and the mantissa 44100 * 2^48, so the scale is 2^-48. A huge
// exponent yields infinity, which `parse` refuses by its range check.
std::expected<double, AudioError> read_rate(std::span<const std::uint8_t, 10> bytes) {
  const std::uint16_t e = u16be(bytes.data());
  const std::uint64_t m = (std::uint64_t{u32be(bytes.data() + 2)} << 32) | u32be(bytes.data() + 6);
  if (m == 0) return 0.0;
  if ((e & 0x7FFF) == 0x7FFF) return std::unexpected(AudioError::malformed("invalid sample rate"));
  const double rate = std::ldexp(static_cast<double>(m), static_cast<int>(e & 0x7FFF) - 16446);
  return (e & 0x8000) ? -rate : rate;
}

bool is_aiff(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 12 && id_is(bytes.data(), "FORM") &&
         (id_is(bytes.data() + 8, "AIFF") || id_is(bytes.data() + 8, "AIFC"));
}

std::expected<void, AudioError> check_chunks(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  const std::uint64_t len = bytes.size();
  // The offset is compared first so that `len - offset` cannot wrap. Bytes that are no AIFF at
  // this offset pass without error, as there is nothing to check.
  if (offset > len || len - offset < 12 || !is_aiff(bytes.subspan(static_cast<std::size_t>(offset)))) return {};
  const std::uint8_t* base = bytes.data();
  // The library walks the chunks the FORM's size covers, whatever follows it.
  const std::uint64_t form_end = offset + 8 + u32be(base + offset + 4);
  std::uint64_t pos = offset + 12;
  while (pos < form_end && len - pos >= 8) {
    const std::uint8_t* chunk = base + pos;
    const std::uint64_t size = u32be(chunk + 4);
    const std::uint64_t room = len - (pos + 8);
    if (id_is(chunk, "SSND")) {
      // Sound data to the end of the file or past it (a file cut short) ends
      // the library's walk; the library steps over it with no pad byte.
      if (size == 0 || size >= room) return {};
      pos += 8 + size;
      continue;
    }
    // Any other chunk is metadata the library may allocate for as it says.
    if (size > room) {
      // The id is quoted only if all four bytes are printable ASCII, so raw file bytes never reach
      // the error text.
      const bool printable = std::all_of(chunk, chunk + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
      std::string text = "an AIFF ";
      if (printable) text.append("`").append(reinterpret_cast<const char*>(chunk), 4).append("` ");
      return std::unexpected(AudioError::malformed(text + "chunk is larger than the file"));
    }
    pos += 8 + size + (size & 1);
  }
  return {};
}

ParseResult parse(std::span<const std::uint8_t> bytes) {
  if (!is_aiff(bytes)) return std::unexpected(AudioError::malformed("not an AIFF/AIFF-C file"));
  const std::uint8_t* base = bytes.data();
  const std::uint64_t len = bytes.size();
  const bool aifc = id_is(base + 8, "AIFC");

  std::optional<Comm> comm;
  bool have_ssnd = false;
  std::uint64_t data_offset = len;
  std::uint64_t data_len = 0;

  ChunkWalk walk(bytes, 12, true);
  while (const auto chunk = walk.next()) {
    const std::uint64_t size = chunk->size;
    const std::uint64_t body = chunk->body;
    // A chunk may claim more than the file holds; the length checks below use what is really
    // there.
    const std::uint64_t present = std::min(size, chunk->remaining);
    const std::uint8_t* p = base + body;
    if (chunk->is("COMM")) {
      // Channels, frames, sample size and rate take 2 + 4 + 2 + 10 = 18 bytes; AIFF-C adds a
      // four-byte compression type. Plain AIFF keeps the default "NONE".
      if (present < 18 || (aifc && present < 22)) return std::unexpected(AudioError::malformed("COMM chunk too short"));
      Comm read;
      read.channels = static_cast<std::int16_t>(u16be(p));
      read.frames = u32be(p + 2);
      read.sample_size = static_cast<std::int16_t>(u16be(p + 6));
      auto rate = read_rate(std::span<const std::uint8_t, 10>(p + 8, 10));
      if (!rate) return std::unexpected(rate.error());
      read.rate = *rate;
      if (aifc) std::memcpy(read.compression.data(), p + 18, 4);
      // A later COMM replaces an earlier one, whereas only the first SSND counts.
      comm = read;
    } else if (chunk->is("SSND") && !have_ssnd) {
      have_ssnd = true;
      // The samples follow two 32-bit fields and `offset` further bytes. With 108 bytes present
      // and an offset of 4, 96 bytes of samples remain; an offset beyond the chunk gives none.
      const std::uint64_t offset = present >= 4 ? u32be(p) : 0;
      data_offset = std::min(body + 8 + offset, len);
      data_len = present >= 8 + offset ? present - 8 - offset : 0;
    }
    if (!walk.skip(*chunk, size)) break;
  }

  // Only COMM is required: without SSND the data is empty and the file parses with 0 frames.
  if (!comm) return std::unexpected(AudioError::malformed("AIFF has no COMM chunk"));
  if (comm->channels <= 0) return std::unexpected(AudioError::malformed("AIFF declares zero or negative channels"));
  // Also refuses zero, negative and infinite rates, and keeps the later cast to 32 bits in range.
  if (!(comm->rate >= 1.0 && comm->rate <= 10000000.0)) {
    return std::unexpected(AudioError::malformed("AIFF sample rate " + decimal(comm->rate) + " out of range"));
  }

  ParsedPcm parsed;
  const std::string_view type(comm->compression.data(), 4);
  if (type == "NONE" || type == "twos" || type == "sowt") {
    if (comm->sample_size < 1 || comm->sample_size > 32) {
      return std::unexpected(AudioError::unsupported("AIFF sample size " + std::to_string(comm->sample_size)));
    }
    parsed.layout.is_float = false;
    parsed.layout.big_endian = type != "sowt";
    // Rounds up to whole bytes: 12-bit samples take 2, 20-bit samples 3.
    parsed.layout.bytes_per_sample = (static_cast<std::uint64_t>(comm->sample_size) + 7) / 8;
    parsed.info.sample_kind = sample_kind_for_bits(static_cast<std::uint64_t>(comm->sample_size));
  } else if (type == "fl32" || type == "FL32") {
    parsed.layout = {.is_float = true, .big_endian = true, .offset_binary = false, .bytes_per_sample = 4};
    parsed.info.sample_kind = SampleKind::Float32;
  } else if (type == "fl64" || type == "FL64") {
    parsed.layout = {.is_float = true, .big_endian = true, .offset_binary = false, .bytes_per_sample = 8};
    parsed.info.sample_kind = SampleKind::Float64;
  } else {
    return OtherEncoding{};
  }
  parsed.layout.offset_binary = false;

  const auto channels = static_cast<std::uint64_t>(comm->channels);
  parsed.info.sample_rate = static_cast<std::uint32_t>(std::round(comm->rate));
  parsed.info.channels = static_cast<std::uint16_t>(channels);
  // The declared count is cut to the whole frames present: 1003 bytes of 16-bit stereo hold 250.
  // The divisor is not zero, since channels and sample size were checked above.
  parsed.info.frames = std::min<std::uint64_t>(comm->frames, data_len / (parsed.layout.bytes_per_sample * channels));
  parsed.info.format = FileFormat::Aiff;
  parsed.data_offset = data_offset;
  parsed.data_len = data_len;
  return parsed;
}

std::expected<AudioBuffer, AudioError> decode(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed) {
  std::span<const std::uint8_t> data;
  // An offset at or past the end leaves `data` empty.
  if (parsed.data_offset < bytes.size()) {
    const std::uint64_t available = bytes.size() - parsed.data_offset;
    data = bytes.subspan(static_cast<std::size_t>(parsed.data_offset),
                         static_cast<std::size_t>(std::min(parsed.data_len, available)));
  }
  auto channels = pcm::deinterleave(data, parsed.layout, parsed.info.channels, parsed.info.frames);
  if (!channels) return std::unexpected(channels.error());
  AudioBuffer buffer;
  buffer.channels = std::move(*channels);
  buffer.sample_rate = parsed.info.sample_rate;
  return buffer;
}

}  // namespace davud_audio_io::aiff
