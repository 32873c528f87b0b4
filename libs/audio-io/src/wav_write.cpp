// WAV header building and the streaming writer.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "davud/audio-io/wav.h"

namespace davud_audio_io::wav {
namespace {

// Builds WAV headers and writes files through a ChunkedWriter, in one go or as a stream. header()
// is the centre: it checks the limits of the format, then lays out every byte up to the first
// sample. A Writer keeps the format and builds the header anew for whatever frame count the
// ChunkedWriter asks about. The header has the same length for every frame count, because a JUNK
// chunk holds the room that ds64 needs. encode() runs the same Writer over memory reserved
// beforehand.
constexpr std::uint32_t U32_WRITE_FULL = 0xFFFFFFFFu;
constexpr std::size_t BEXT_BODY = 602;

void put_u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void put_u64(std::vector<std::uint8_t>& v, std::uint64_t x) {
  for (int i = 0; i < 8; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void put_id(std::vector<std::uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

// `text` cut to at most `width` bytes without splitting a UTF-8 sequence,
// zero-padded to exactly `width`.
void put_fixed(std::vector<std::uint8_t>& v, const std::string& text, std::size_t width) {
  // While the byte at the cut is a continuation byte, the cut moves back. A two-byte character in
  // a field of width 1 is thus dropped whole, leaving one zero byte. If all of the text fits,
  // there is no byte at `keep` to look at, hence the size test in the loop.
  std::size_t keep = std::min(text.size(), width);
  while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  v.insert(v.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(keep));
  v.insert(v.end(), width - keep, 0);
}

// The order and widths here are the offsets read_bext() relies on: 256 + 32 + 32 + 10 + 8 puts
// time_reference at 338.
std::vector<std::uint8_t> bext_body(const BwfInfo& info) {
  std::vector<std::uint8_t> body;
  body.reserve(BEXT_BODY);
  put_fixed(body, info.description, 256);
  put_fixed(body, info.originator, 32);
  put_fixed(body, info.originator_reference, 32);
  put_fixed(body, info.origination_date, 10);
  put_fixed(body, info.origination_time, 8);
  put_u64(body, info.time_reference);
  put_u16(body, 1);             // version
  body.resize(BEXT_BODY, 0);    // UMID, loudness values, reserved
  return body;
}

// Gives 16 bytes for the plain form and 40 for the extensible one. The choice does not depend on
// the length of the audio, so a header rebuilt later keeps its size.
std::vector<std::uint8_t> fmt_body(std::uint64_t channels, std::uint32_t sample_rate, std::uint16_t bits, bool is_float,
                                   bool has_mask, std::uint32_t mask, std::uint16_t block_align) {
  const std::uint32_t default_mask = default_channel_mask(channels);
  // The plain form has no place for a channel mask, so a mask other than the default forces the
  // extensible form even for 16-bit stereo.
  const bool plain = channels <= 2 && bits <= 16 && !is_float && (!has_mask || mask == default_mask);
  std::vector<std::uint8_t> body;
  put_u16(body, plain ? 1 : 0xFFFE);
  put_u16(body, static_cast<std::uint16_t>(channels));
  put_u32(body, sample_rate);
  // Cannot wrap as long as header() is the caller, since it refuses larger byte rates first.
  put_u32(body, sample_rate * block_align);
  put_u16(body, block_align);
  put_u16(body, bits);
  if (plain) return body;
  // Counts the bytes after this field: 2 for valid bits, 4 for the mask, 2 for the tag and 14 for
  // the tail. read_fmt() refuses anything below 22.
  put_u16(body, 22);
  put_u16(body, bits);
  put_u32(body, has_mask ? mask : default_mask);
  put_u16(body, is_float ? 3 : 1);
  // Must stay equal to a table in standard_tail(); otherwise parse() would not recognise these
  // files as PCM or float.
  static constexpr std::uint8_t TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  body.insert(body.end(), std::begin(TAIL), std::end(TAIL));
  return body;
}

}  // namespace

// Speaker bits for a channel count when the caller gives no mask. 0 channels and counts above 18
// get 0, which assigns no speakers.
std::uint32_t default_channel_mask(std::uint64_t channels) {
  switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x13F;
    case 8: return 0x63F;
    case 12: return 0x2D63F;
    default: break;
  }
  // Sets the lowest `channels` bits, so 9 gives 0x1FF and 10 gives 0x3FF. 12 has its own entry
  // above and does not get here.
  if (channels >= 9 && channels <= 18) return static_cast<std::uint32_t>((std::uint64_t{1} << channels) - 1);
  return 0;
}

// Chunks start at even positions, so odd data gets a zero byte after it. The size field leaves
// that byte out: 3 bytes of data are declared as 3 and take up 4.
void push_chunk(std::vector<std::uint8_t>& list, std::array<char, 4> id, std::span<const std::uint8_t> data) {
  list.insert(list.end(), id.begin(), id.end());
  const std::uint32_t size =
      data.size() > U32_WRITE_FULL ? U32_WRITE_FULL : static_cast<std::uint32_t>(data.size());
  put_u32(list, size);
  list.insert(list.end(), data.begin(), data.end());
  if (data.size() % 2 == 1) list.push_back(0);
}

// The result ends with the data chunk's id and size; the samples and their pad byte are for the
// caller to add.
std::expected<std::vector<std::uint8_t>, AudioError> header(std::uint64_t channels, std::uint32_t sample_rate,
                                                            std::uint16_t bits, bool is_float,
                                                            const std::optional<BwfInfo>& bwf, bool has_mask,
                                                            std::uint32_t mask, std::uint64_t frames,
                                                            bool force_rf64) {
  std::uint64_t block_align = 0;
  if (__builtin_mul_overflow(channels, std::uint64_t{bits / 8u}, &block_align)) {
    return std::unexpected(AudioError::too_large("block size overflow"));
  }
  // block_align is a 16-bit field: 16384 channels of 32 bits would need 65536 and are refused.
  if (block_align > 65535) return std::unexpected(AudioError::encode("too many channels for WAV"));
  if (std::uint64_t{sample_rate} * block_align > U32_WRITE_FULL) {
    return std::unexpected(AudioError::encode("WAV byte rate overflow"));
  }
  std::uint64_t data_bytes = 0;
  if (__builtin_mul_overflow(block_align, frames, &data_bytes)) {
    return std::unexpected(AudioError::too_large("data size overflow"));
  }

  std::vector<std::uint8_t> chunks;
  if (bwf) push_chunk(chunks, {'b', 'e', 'x', 't'}, bext_body(*bwf));
  push_chunk(chunks, {'f', 'm', 't', ' '},
             fmt_body(channels, sample_rate, bits, is_float, has_mask, mask, static_cast<std::uint16_t>(block_align)));
  if (is_float) {
    std::vector<std::uint8_t> fact;
    // A count beyond 32 bits is capped here; the ds64 chunk of an RF64 header carries it in full.
    put_u32(fact, frames > U32_WRITE_FULL ? U32_WRITE_FULL : static_cast<std::uint32_t>(frames));
    push_chunk(chunks, {'f', 'a', 'c', 't'}, fact);
  }

  std::uint64_t riff_size = 0;
  // The 48 bytes are "WAVE" (4), the ds64 or JUNK chunk (8 + 28) and the data chunk's header (8).
  // As RIFF prescribes, the first 8 bytes of the file are not counted, but the pad byte of odd
  // data is.
  if (__builtin_add_overflow(std::uint64_t{48} + chunks.size(), data_bytes, &riff_size) ||
      __builtin_add_overflow(riff_size, data_bytes % 2, &riff_size)) {
    return std::unexpected(AudioError::too_large("WAV size overflow"));
  }

  std::vector<std::uint8_t> out;
  out.reserve(56 + chunks.size());
  // The whole RIFF size decides, not the audio alone, so a file can need RF64 while its data would
  // still fit 32 bits.
  const bool rf64 = force_rf64 || riff_size > U32_WRITE_FULL;
  if (rf64) {
    put_id(out, "RF64");
    put_u32(out, U32_WRITE_FULL);
    put_id(out, "WAVE");
    put_id(out, "ds64");
    put_u32(out, 28);
    put_u64(out, riff_size);
    put_u64(out, data_bytes);
    put_u64(out, frames);
    put_u32(out, 0);
  } else {
    put_id(out, "RIFF");
    put_u32(out, static_cast<std::uint32_t>(riff_size));
    put_id(out, "WAVE");
    // Takes exactly the room of the ds64 chunk above, 36 bytes with its header. A stream that
    // outgrows 32 bits can therefore turn into RF64 without moving its samples.
    put_id(out, "JUNK");
    put_u32(out, 28);
    out.insert(out.end(), 28, 0);
  }
  out.insert(out.end(), chunks.begin(), chunks.end());
  put_id(out, "data");
  // Fits 32 bits in the RIFF case, because riff_size includes it and was found to fit.
  put_u32(out, rf64 ? U32_WRITE_FULL : static_cast<std::uint32_t>(data_bytes));
  return out;
}

std::expected<Writer, AudioError> Writer::create(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                 BitDepth bit_depth, bool dither, const std::optional<BwfInfo>& bwf,
                                                 bool has_mask, std::uint32_t mask, bool force_rf64) {
  Format format{.channels = channels, .sample_rate = sample_rate, .bits = bits_of(bit_depth),
                .is_float = is_float(bit_depth), .bwf = bwf, .has_mask = has_mask, .mask = mask,
                .force_rf64 = force_rf64};
  const ChunkedSamples samples{.bits = format.bits, .is_float = format.is_float, .big_endian = false};
  // The lambda refers to the local `format`, which is moved into the Writer only after this call
  // has returned.
  auto file = ChunkedWriter::create(std::move(output), channels, sample_rate, samples, dither,
                                    [&](std::uint64_t frames) { return format.header_for(frames); });
  if (!file) return std::unexpected(file.error());
  return Writer(std::move(*file), std::move(format));
}

ChunkHeader Writer::Format::header_for(std::uint64_t frames) const {
  return header(channels, sample_rate, bits, is_float, bwf, has_mask, mask, frames, force_rf64);
}

std::expected<void, AudioError> Writer::check_room(std::uint64_t frames) const {
  // The lambda is made anew for each call. A Writer is returned by value, and a kept pointer to it
  // would go stale when it moves.
  return file_.check_room(frames, [this](std::uint64_t total) { return format_.header_for(total); });
}

std::expected<void, AudioError> Writer::write(ChannelSpans channels, std::uint64_t frames) {
  return file_.write(channels, frames, [this](std::uint64_t total) { return format_.header_for(total); });
}

// Consumes the writer and hands back its output, which the rvalue qualifier makes visible at the
// call.
std::expected<Out, AudioError> Writer::finish() && {
  return std::move(file_).finish([this](std::uint64_t total) { return format_.header_for(total); });
}

std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither, const std::optional<BwfInfo>& bwf,
                                                            bool force_rf64, bool has_mask, std::uint32_t mask) {
  if (auto valid = pcm::validate_buffer(buffer); !valid) return std::unexpected(valid.error());
  const std::uint64_t frames = buffer.frames();
  const std::uint16_t bits = bits_of(bit_depth);
  // Built before any allocation, so that a format or length the file cannot hold fails early. Its
  // size also feeds the reservation below.
  auto check = header(buffer.channels.size(), buffer.sample_rate, bits, is_float(bit_depth), bwf, has_mask, mask,
                      frames, force_rf64);
  if (!check) return std::unexpected(check.error());
  // The header check above guarantees this product fits.
  const std::uint64_t data_bytes = static_cast<std::uint64_t>(buffer.channels.size()) * (bits / 8u) * frames;
  Out out = Out::memory();
  // The extra byte is room for the pad of odd data. 3 frames of 16-bit stereo reserve 80 + 12 + 1
  // = 93 bytes.
  const std::uint64_t total = check->size() + data_bytes + 1;
  if (total > SIZE_MAX || !out.reserve(static_cast<std::size_t>(total))) {
    return std::unexpected(
        AudioError::too_large("cannot allocate " + std::to_string(data_bytes) + " bytes for WAV output"));
  }
  auto writer = Writer::create(std::move(out), buffer.channels.size(), buffer.sample_rate, bit_depth, dither, bwf,
                               has_mask, mask, force_rf64);
  if (!writer) return std::unexpected(writer.error());
  const auto views = buffer.views();
  if (auto written = writer->write(views, frames); !written) return std::unexpected(written.error());
  auto finished = std::move(*writer).finish();
  if (!finished) return std::unexpected(finished.error());
  return finished->take_bytes();
}

}  // namespace davud_audio_io::wav

namespace davud_audio_io {

std::expected<std::vector<std::uint8_t>, AudioError> wav_float_header(std::uint64_t channels,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t frames) {
  // parse() refuses files with either value at zero, so no header is made for them.
  if (channels == 0 || sample_rate == 0) {
    return std::unexpected(AudioError::encode("a WAV needs channels and a sample rate"));
  }
  return wav::header(channels, sample_rate, 32, true, std::nullopt, false, 0, frames, false);
}

}  // namespace davud_audio_io
