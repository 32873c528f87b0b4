// Reading WAV files: the chunk walk, the samples and the INFO pre-check.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "davud/audio-io/wav.h"
#include "davud/utf8/encode.h"
#include "chunk_walk.h"
#include "log.h"

namespace davud_audio_io::wav {
namespace {

// Finds the audio in a RIFF, RF64 or BW64 WAVE file and turns it into float channels. parse()
// walks the chunks once, gathers the format, the broadcast info and the place of the audio, and
// returns a ParsedPcm, or an OtherEncoding for a tag it does not convert. decode() and
// decode_into() take that result together with the bytes and leave the sample conversion to pcm.
// check_chunks() is a walk of its own that follows another reader's steps and refuses sizes larger
// than the file. No state is kept between calls, and the offsets in a ParsedPcm hold only for the
// bytes it was parsed from.
constexpr std::uint32_t U32_FULL = 0xFFFFFFFFu;

std::uint16_t u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t u64le(const std::uint8_t* p) { return u32le(p) | (std::uint64_t{u32le(p + 4)} << 32); }
bool id_is(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// "a WAV `LIST` chunk is larger than the file", the id left out where it is
// not printable.
AudioError chunk_too_large(const std::uint8_t* id) {
  // The id comes straight from the file, so control and non-ASCII bytes are kept out of the
  // message.
  const bool printable = std::all_of(id, id + 4, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
  std::string text = "a WAV ";
  if (printable) text.append("`").append(reinterpret_cast<const char*>(id), 4).append("` ");
  return AudioError::malformed(text + "chunk is larger than the file");
}

// Compares the 14 bytes that follow the two-byte tag in an extensible sub-format. Only if they
// match one of the two tables does read_fmt take those two bytes as the real tag.
bool standard_tail(const std::uint8_t* p) {
  static constexpr std::uint8_t TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  static constexpr std::uint8_t AMBISONIC_TAIL[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                                      0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
  return std::memcmp(p, TAIL, 14) == 0 || std::memcmp(p, AMBISONIC_TAIL, 14) == 0;
}

// Whether the bytes from `pos` form a chain of well-formed chunks that ends
// exactly at the end of the file: used to tell an empty data chunk written as
// size 0 from one whose size was never filled in.
bool clean_chain(std::span<const std::uint8_t> bytes, std::uint64_t pos) {
  const std::uint64_t len = bytes.size();
  for (;;) {
    // Fewer than 8 bytes cannot hold a chunk header. This also holds when pos is already at the
    // end, so an empty remainder is not a chain. pos must not exceed the length, or the
    // subtraction would wrap.
    if (len - pos < 8) return false;
    const std::uint8_t* p = bytes.data() + pos;
    for (int i = 0; i < 4; ++i) {
      if (p[i] < 0x20 || p[i] > 0x7E) return false;
    }
    const std::uint64_t size = u32le(p + 4);
    const std::uint64_t end = pos + 8 + size;
    if (end > len) return false;
    if (end == len) return true;
    const std::uint64_t padded = end + (size & 1);
    // The last chunk may have its pad byte or lack it: a chunk at 100 with size 5 ends the chain
    // in a file of 113 bytes and in one of 114.
    if (padded == len) return true;
    if (padded > len) return false;
    pos = padded;
  }
}

struct Fmt {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
  // Significant bits within a container of `bits`. The two are equal unless an extensible chunk
  // states fewer, such as 24 in 32.
  std::uint16_t valid_bits = 0;
};

// Reads fields at fixed offsets, so each size check has to come before the reads it covers: 14
// bytes up to block_align, 16 with the bit depth, 40 with the extensible part. The caller must
// have made sure that `size` bytes are present.
std::expected<Fmt, AudioError> read_fmt(const std::uint8_t* p, std::uint64_t size) {
  if (size < 14) return std::unexpected(AudioError::malformed("fmt chunk too short"));
  Fmt fmt;
  fmt.tag = u16le(p);
  fmt.channels = u16le(p + 2);
  fmt.sample_rate = u32le(p + 4);
  fmt.block_align = u16le(p + 12);
  // A 14-byte chunk carries no bit depth. The 0 makes parse() answer "unsupported" for tags 1 and
  // 3.
  fmt.bits = size >= 16 ? u16le(p + 14) : 0;
  fmt.valid_bits = fmt.bits;
  if (fmt.tag == 0xFFFE) {
    if (size < 40) return std::unexpected(AudioError::malformed("WAVE_FORMAT_EXTENSIBLE fmt chunk too short"));
    if (u16le(p + 16) < 22) return std::unexpected(AudioError::malformed("WAVE_FORMAT_EXTENSIBLE cbSize is below 22"));
    const std::uint16_t valid = u16le(p + 18);
    if (valid > fmt.bits) {
      return std::unexpected(AudioError::malformed("WAVE_FORMAT_EXTENSIBLE valid bits exceed the container size"));
    }
    // Zero is taken as "not stated", and the container size is used.
    fmt.valid_bits = valid == 0 ? fmt.bits : valid;
    // With any other tail the tag stays 0xFFFE, which parse() hands on as OtherEncoding.
    if (standard_tail(p + 26)) fmt.tag = u16le(p + 24);
  }
  return fmt;
}

// The last read ends at byte 346, which is the size parse() asks for before calling. The offsets
// must agree with the order in which bext_body() writes the fields.
BwfInfo read_bext(const std::uint8_t* p) {
  BwfInfo info;
  info.description = fixed_str({p, 256}, 256);
  info.originator = fixed_str({p + 256, 32}, 32);
  info.originator_reference = fixed_str({p + 288, 32}, 32);
  info.origination_date = fixed_str({p + 320, 10}, 10);
  info.origination_time = fixed_str({p + 330, 8}, 8);
  info.time_reference = u64le(p + 338);
  return info;
}

// The Unicode White_Space set and not just the ASCII part, since fixed_str() trims decoded code
// points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// Takes the text up to the first zero byte or `width`, whichever comes first, replaces invalid
// UTF-8, trims white space at the end and encodes the rest again. The result can be longer than
// the field, because one bad byte becomes the three bytes of U+FFFD.
std::string fixed_str(std::span<const std::uint8_t> bytes, std::size_t width) {
  const std::size_t limit = std::min(width, bytes.size());
  std::size_t end = 0;
  while (end < limit && bytes[end] != 0) ++end;
  // Decode with one U+FFFD per maximal invalid subpart, keeping the code points
  // so that trailing white space can be trimmed.
  std::u32string points;
  std::size_t i = 0;
  while (i < end) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      points.push_back(b);
      ++i;
      continue;
    }
    std::size_t need = 0;
    char32_t c = 0;
    // The range of the first continuation byte, narrowed below for four lead bytes. Without that,
    // E0 and F0 would admit overlong forms, ED surrogates, and F4 values above U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each is replaced on its own.
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      // The zero keeps bytes[j] from being read past the end of the text when a sequence is cut
      // off there.
      const std::uint8_t cb = j < end ? bytes[j] : 0;
      const std::uint8_t min = k == 0 ? lo : 0x80;
      const std::uint8_t max = k == 0 ? hi : 0xBF;
      if (j >= end || cb < min || cb > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    points.push_back(ok ? c : 0xFFFD);
    // Decoding resumes at the byte that broke the sequence, not after it: E2 82 41 gives one
    // U+FFFD and then "A". j is at least i + 1, so the loop always advances.
    i = j;
  }
  while (!points.empty() && is_white_space(points.back())) points.pop_back();
  std::string out;
  out.reserve(points.size());
  for (char32_t c : points) davud_utf8::append(out, c);
  return out;
}

bool is_wav(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return false;
  const std::uint8_t* p = bytes.data();
  return (id_is(p, "RIFF") || id_is(p, "RF64") || id_is(p, "BW64")) && id_is(p + 8, "WAVE");
}

// A ds64 chunk must come before the data chunk for its size to count. If chunks repeat, the last
// usable fmt and bext win, but the first data. What is missing or zero is judged after the walk,
// so fmt may also follow the audio.
ParseResult parse(std::span<const std::uint8_t> bytes) {
  if (!is_wav(bytes)) return std::unexpected(AudioError::malformed("not a RIFF/RF64 WAVE file"));
  const std::uint8_t* base = bytes.data();
  const std::uint64_t len = bytes.size();
  const bool rf64 = !id_is(base, "RIFF");
  const std::uint64_t riff_size_field = u32le(base + 4);

  std::optional<Fmt> fmt;
  std::optional<BwfInfo> bwf;
  bool has_ds64_size = false;
  std::uint64_t ds64_data_size = 0;
  std::optional<std::uint64_t> data_offset;
  std::uint64_t data_len = 0;

  ChunkWalk walk(bytes, 12, false);
  while (const auto chunk = walk.next()) {
    const std::uint64_t size = chunk->size;
    const std::uint64_t body = chunk->body;
    const std::uint64_t remaining = chunk->remaining;
    const bool is_data = chunk->is("data");
    // A metadata chunk that the end of the file cuts off ends the walk without an error, and what
    // was found before it is kept. Data is exempt, since a recording cut short still has samples
    // to read.
    if (!is_data && size > remaining) break;
    const std::uint8_t* p = base + body;
    if (is_data) {
      if (!data_offset) {
        data_offset = body;
        std::uint64_t used = size;
        if (rf64 && size == U32_FULL) {
          // In a 64-bit file this size points to ds64. Without a usable ds64 the audio is taken to
          // run to the end of the file.
          used = has_ds64_size ? ds64_data_size : remaining;
        } else if (size == 0) {
          // A plain RIFF file has to show that 0 is meant: its RIFF size must match the file, and
          // the chunks after this header must chain to the end. Otherwise everything that remains
          // is audio.
          const bool empty = rf64 || (riff_size_field + 8 == len && clean_chain(bytes, body));
          used = empty ? 0 : remaining;
        }
        // A chunk that declares 1000 bytes where 600 remain gives 600.
        data_len = std::min(used, remaining);
        // A declared size of 0 continues the walk right after the header.
        if (!walk.skip(*chunk, size == 0 ? 0 : used)) break;
        // The walk has already moved on; the skip at the foot of the loop would move it a second
        // time.
        continue;
      }
    } else if (chunk->is("fmt ")) {
      auto read = read_fmt(p, size);
      if (!read) return std::unexpected(read.error());
      fmt = *read;
    } else if (chunk->is("bext")) {
      if (size >= 346) bwf = read_bext(p);
    } else if (chunk->is("ds64")) {
      has_ds64_size = size >= 16;
      ds64_data_size = has_ds64_size ? u64le(p + 8) : 0;
    }
    if (!walk.skip(*chunk, size)) break;
  }

  if (!fmt) return std::unexpected(AudioError::malformed("WAV has no fmt chunk"));
  if (fmt->channels == 0) return std::unexpected(AudioError::malformed("WAV declares zero channels"));
  if (fmt->sample_rate == 0) return std::unexpected(AudioError::malformed("WAV declares a zero sample rate"));

  auto unsupported = [&] {
    return std::unexpected(AudioError::unsupported("WAV format " + std::to_string(fmt->tag) + " with " +
                                                   std::to_string(fmt->bits) + " bits per sample"));
  };
  ParsedPcm parsed;
  if (fmt->tag == 3) {
    if (fmt->bits == 32) {
      parsed.layout = {.is_float = true, .big_endian = false, .offset_binary = false, .bytes_per_sample = 4};
      parsed.info.sample_kind = SampleKind::Float32;
    } else if (fmt->bits == 64) {
      parsed.layout = {.is_float = true, .big_endian = false, .offset_binary = false, .bytes_per_sample = 8};
      parsed.info.sample_kind = SampleKind::Float64;
    } else {
      return unsupported();
    }
  } else if (fmt->tag == 1) {
    if (fmt->bits == 0 || fmt->bits > 32) return unsupported();
    // Rounds up to whole bytes: 12 bits take 2 and 20 bits take 3.
    const std::uint64_t width = (fmt->bits + 7u) / 8u;
    // One-byte WAV samples are unsigned with silence at 128, while wider ones are signed.
    parsed.layout = {.is_float = false, .big_endian = false, .offset_binary = width == 1, .bytes_per_sample = width};
    parsed.info.sample_kind = sample_kind_for_bits(std::min(fmt->bits, fmt->valid_bits));
  } else {
    // Returned ahead of the data chunk check below, so a file in another encoding may lack that
    // chunk and still get this answer.
    return OtherEncoding{bwf};
  }

  const std::uint64_t block_align = fmt->channels * parsed.layout.bytes_per_sample;
  if (fmt->block_align != block_align) {
    log::logger().debug("[davud_audio_io::wav] WAV block_align {} disagrees with computed {}; using computed",
                        fmt->block_align, block_align);
  }
  if (!data_offset) return std::unexpected(AudioError::malformed("WAV has no data chunk"));

  parsed.info.bwf = std::move(bwf);
  // Neither factor of block_align can be zero here. An incomplete last frame is dropped: 10 bytes
  // of 16-bit stereo, at 4 per frame, give 2 frames.
  parsed.info.frames = data_len / block_align;
  parsed.info.sample_rate = fmt->sample_rate;
  parsed.info.channels = fmt->channels;
  parsed.info.format = FileFormat::Wav;
  parsed.data_offset = *data_offset;
  parsed.data_len = data_len;
  return parsed;
}

// Writes into buffers the caller provides, one per channel of the file. `frames` is an upper
// limit, and the parsed frame count caps it further.
std::expected<std::size_t, AudioError> decode_into(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed,
                                                   std::span<float* const> channels, std::size_t frames) {
  if (channels.size() != parsed.info.channels) {
    return std::unexpected(AudioError::malformed("the file has " + std::to_string(parsed.info.channels) +
                                                 " channels, not " + std::to_string(channels.size())));
  }
  std::span<const std::uint8_t> data;
  // An offset at or past the end leaves the span empty; calling subspan beyond the end would be
  // undefined.
  if (parsed.data_offset < bytes.size()) {
    const std::uint64_t available = bytes.size() - parsed.data_offset;
    data = bytes.subspan(static_cast<std::size_t>(parsed.data_offset),
                         static_cast<std::size_t>(std::min(parsed.data_len, available)));
  }
  const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(frames, parsed.info.frames));
  return pcm::deinterleave_into(data, parsed.layout, channels, limit);
}

std::expected<AudioBuffer, AudioError> decode(std::span<const std::uint8_t> bytes, const ParsedPcm& parsed) {
  std::span<const std::uint8_t> data;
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

// An error means that a chunk or an INFO entry claims more than the file holds. Success also
// covers the cases where the walk simply cannot go on, such as bytes that are no WAVE file.
std::expected<void, AudioError> check_chunks(std::span<const std::uint8_t> bytes, std::uint64_t riff_offset) {
  const std::uint64_t len = bytes.size();
  if (riff_offset > len || len - riff_offset < 16 || !id_is(bytes.data() + riff_offset + 8, "WAVE")) return {};
  const std::uint8_t* base = bytes.data();
  const bool sixty_four = !id_is(base + riff_offset, "RIFF");
  std::optional<std::uint64_t> ds64_audio;
  std::uint64_t pos = riff_offset + 12;
  while (pos <= len && len - pos >= 8) {
    const std::uint8_t* chunk = base + pos;
    const std::uint64_t size = u32le(chunk + 4);
    const std::uint64_t pad = size & 1;
    const std::uint64_t room = len - (pos + 8);
    std::uint64_t next = 0;
    if (id_is(chunk, "data")) {
      // The library reads on past the audio to the chunks after it. Audio
      // that runs to the end of the file or past it (a recording cut short,
      // a stream whose sizes were never written) ends its walk and ours.
      if (!sixty_four && (size == 0 || size == U32_FULL)) return {};
      // Without a ds64 before it, even a 64-bit file falls back to the chunk's own 32-bit size.
      const std::uint64_t audio = sixty_four && ds64_audio ? *ds64_audio : size;
      if (audio >= room) return {};
      next = pos + 8 + audio;
      // Aligned by position in the bytes and not by the size: audio that ends at 101 continues at
      // 102.
      next += next & 1;
      pos = next;
      continue;
    }
    // Any other chunk is metadata the library may allocate for as it says.
    if (size > room) return std::unexpected(chunk_too_large(chunk));
    // The data size is the second 64-bit value of the body, 16 bytes from the chunk's start. A
    // ds64 too short to hold it clears an earlier value.
    if (id_is(chunk, "ds64")) ds64_audio = size >= 16 ? std::optional(u64le(chunk + 16)) : std::nullopt;
    if (id_is(chunk, "LIST")) {
      if (size < 4) return {};
      std::uint64_t covered = 0;
      if (len - pos >= 12 && id_is(chunk + 8, "INFO") && size >= 12) {
        const std::uint64_t content_start = pos + 12;
        std::uint64_t entry = content_start;
        while (entry <= len && len - entry >= 8) {
          const std::uint64_t entry_size = u32le(base + entry + 4);
          // The loop condition leaves at least 8 bytes from `entry`, so the subtraction cannot
          // wrap.
          if (entry_size > len - (entry + 8)) {
            return std::unexpected(AudioError::malformed("a WAV INFO entry is larger than the file"));
          }
          const std::uint64_t entry_next = entry + 8 + entry_size + (entry_size & 1);
          covered = entry_next - content_start;
          // Entries stop once the next header would end beyond the list.
          if (covered + 8 > size - 4) break;
          entry = entry_next;
        }
      }
      // Entries can run past the list's end and still lie in the file, so the larger extent
      // counts. In a list of size 24, one 5-byte entry covers 8 + 5 + 1 = 14 of 20 bytes, and 20
      // stands.
      const std::uint64_t content = std::max(size - 4, covered);
      next = pos + 12 + content + 2 * pad;
    } else if (id_is(chunk, "fmt ") && len - (pos + 8) >= 10) {
      // For some tags the step does not follow the declared size: four of them use 18 bytes plus
      // the extension length read from the chunk, and 0xFFFE uses 40.
      const std::uint16_t tag = u16le(chunk + 8);
      std::uint64_t counted = size;
      if ((tag == 2 || tag == 6 || tag == 7 || tag == 17) && len - pos >= 26) {
        counted = 18 + std::uint64_t{u16le(chunk + 24)};
      } else if (tag == 0xFFFE) {
        counted = 40;
      }
      next = pos + 8 + counted + pad;
    } else {
      next = pos + 8 + size + pad;
    }
    if (next <= pos) return {};  // cannot happen with 32-bit sizes, kept as a guard
    pos = next;
  }
  return {};
}

}  // namespace davud_audio_io::wav
