// AIFF/AIFC header building and the streaming writer.

#include <bit>
#include <string>

#include "davud/audio-io/aiff.h"

namespace davud_audio_io::aiff {
namespace {

// Multi-byte AIFF fields are big-endian, so the high byte goes first: 0x0102 is appended as 01 02.
void put_u16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}
void put_u32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void put_id(std::vector<std::uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

}  // namespace

// Encodes the rate as the 80-bit extended float that the COMM chunk holds: a sign and 15-bit
// exponent, then a 64-bit mantissa whose top bit is an explicit 1. For 44100 (0xAC44), z is 16, so
// the exponent is 16398 (0x400E) and the mantissa starts AC 44, giving 40 0E AC 44 and six zero
// bytes.
std::array<std::uint8_t, 10> write_rate(std::uint32_t rate) {
  std::array<std::uint8_t, 10> out{};
  // Zero has no leading 1 bit to normalise: z would be 32 and the shift below 64, which is
  // undefined for a 64-bit value. Ten zero bytes are the encoding of 0.0.
  if (rate == 0) return out;
  const int z = std::countl_zero(rate);
  // The exponent bias is 16383 and the highest set bit of the rate is bit 31 - z, hence 16383 + 31
  // - z.
  const std::uint16_t exponent = static_cast<std::uint16_t>(16414 - z);
  const std::uint64_t mantissa = static_cast<std::uint64_t>(rate) << (32 + z);
  out[0] = static_cast<std::uint8_t>(exponent >> 8);
  out[1] = static_cast<std::uint8_t>(exponent);
  for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<std::uint8_t>(mantissa >> (8 * (7 - i)));
  return out;
}

// Builds all the bytes that come before the first sample. The length depends on the bit depth
// alone, 54 bytes for AIFF and 84 for AIFC, never on the frame count, so a later header with the
// final count overwrites an earlier one exactly.
std::expected<std::vector<std::uint8_t>, AudioError> header(std::uint64_t channels, std::uint32_t sample_rate,
                                                            BitDepth bit_depth, std::uint64_t frames) {
  // The channel count in COMM is a signed 16-bit field, so 32767 is the largest it can hold.
  if (channels >= 32768) return std::unexpected(AudioError::encode("too many channels for AIFF"));
  if (frames >= (std::uint64_t{1} << 32)) return std::unexpected(AudioError::too_large("too many frames for AIFF"));
  const bool aifc = is_float(bit_depth);
  // Cannot overflow: fewer than 2^15 channels, 2^32 frames and 4 bytes.
  const std::uint64_t sample_bytes = channels * frames * bytes_of(bit_depth);
  // The SSND size field holds sample_bytes + 8. At 0xFFFFFFF8 that sum is 2^32 and would be stored
  // as 0.
  if (sample_bytes >= 0xFFFFFFF8ull) return std::unexpected(AudioError::too_large("AIFF data exceeds 4 GiB"));

  std::vector<std::uint8_t> out;
  out.reserve(84);
  put_id(out, "FORM");
  put_u32(out, 0);  // filled in below
  put_id(out, aifc ? "AIFC" : "AIFF");
  if (aifc) {
    put_id(out, "FVER");
    put_u32(out, 4);
    put_u32(out, 0xA2805140u);
  }
  put_id(out, "COMM");
  // The 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the rate. AIFC adds a
  // 4-byte compression id and a 14-byte name.
  put_u32(out, aifc ? 36 : 18);
  put_u16(out, static_cast<std::uint16_t>(channels));
  put_u32(out, static_cast<std::uint32_t>(frames));
  put_u16(out, bits_of(bit_depth));
  const auto rate = write_rate(sample_rate);
  out.insert(out.end(), rate.begin(), rate.end());
  if (aifc) {
    put_id(out, "fl32");
    // The name is a counted string: a length byte of 12, then 12 characters. The zero after it
    // brings the 13 bytes to an even 14 and is not part of the count.
    out.push_back(12);
    const std::string name = "32-bit float";
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  put_id(out, "SSND");
  // The chunk size takes in the two 4-byte fields that follow, but not a pad byte after odd sample
  // data.
  put_u32(out, static_cast<std::uint32_t>(sample_bytes + 8));
  put_u32(out, 0);  // offset
  put_u32(out, 0);  // block size

  // The FORM size leaves out its own id and size field but does count the pad byte. With 3 sample
  // bytes in an AIFF it is 46 + 3 + 1 = 50.
  const std::uint64_t form_size = (out.size() - 8) + sample_bytes + (sample_bytes % 2);
  if (form_size >= (std::uint64_t{1} << 32)) return std::unexpected(AudioError::too_large("AIFF file exceeds 4 GiB"));
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(form_size >> (8 * (3 - i)));
  return out;
}

std::expected<Writer, AudioError> Writer::create(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                 BitDepth bit_depth, bool dither) {
  const ChunkedSamples samples{.bits = bits_of(bit_depth), .is_float = is_float(bit_depth), .big_endian = true};
  // The captures refer to this call's parameters, so the callback is valid only until create
  // returns.
  auto header_for = [&](std::uint64_t frames) { return header(channels, sample_rate, bit_depth, frames); };
  auto file = ChunkedWriter::create(std::move(output), channels, sample_rate, samples, dither, header_for);
  if (!file) return std::unexpected(file.error());
  return Writer(std::move(*file), channels, sample_rate, bit_depth);
}

// Uses the same settings as the header made in create, so that only the counts and sizes differ
// between the two.
ChunkHeader Writer::header_for(std::uint64_t frames) const {
  return header(channels_, sample_rate_, bit_depth_, frames);
}

std::expected<void, AudioError> Writer::check_room(std::uint64_t frames) const {
  return file_.check_room(frames, [this](std::uint64_t total) { return header_for(total); });
}

std::expected<void, AudioError> Writer::write(ChannelSpans channels, std::uint64_t frames) {
  return file_.write(channels, frames, [this](std::uint64_t total) { return header_for(total); });
}

// Consumes the writer: it must be called on an rvalue, as encode does, and the output moves on to
// the caller.
std::expected<Out, AudioError> Writer::finish() && {
  return std::move(file_).finish([this](std::uint64_t total) { return header_for(total); });
}

std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither) {
  if (auto valid = pcm::validate_buffer(buffer); !valid) return std::unexpected(valid.error());
  const std::uint64_t frames = buffer.frames();
  // Built here for its limit checks and its length, so a buffer too large for the format fails
  // before memory is reserved.
  auto check = header(buffer.channels.size(), buffer.sample_rate, bit_depth, frames);
  if (!check) return std::unexpected(check.error());
  // The extra byte leaves room for the pad after odd sample data.
  const std::uint64_t total = check->size() + buffer.channels.size() * frames * bytes_of(bit_depth) + 1;
  Out out = Out::memory();
  // Where size_t has 32 bits the total may not fit it, and the cast would cut it short.
  if (total > SIZE_MAX || !out.reserve(static_cast<std::size_t>(total))) {
    return std::unexpected(AudioError::too_large("cannot allocate " + std::to_string(total) + " bytes for AIFF output"));
  }
  auto writer = Writer::create(std::move(out), buffer.channels.size(), buffer.sample_rate, bit_depth, dither);
  if (!writer) return std::unexpected(writer.error());
  const auto views = buffer.views();
  if (auto written = writer->write(views, frames); !written) return std::unexpected(written.error());
  auto finished = std::move(*writer).finish();
  if (!finished) return std::unexpected(finished.error());
  return finished->take_bytes();
}

}  // namespace davud_audio_io::aiff
