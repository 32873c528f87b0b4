// AIFF and AIFC: layout, the 80-bit rate, reading every compression type we
// convert, bad input and the streaming writer.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "davud/audio-io/aiff.h"
#include "tools.h"

namespace davud_audio_io::aiff {
namespace aiff_test_detail {

using Bytes = std::vector<std::uint8_t>;

// Tests the AIFF and AIFC code from both ends: files put together byte by byte go into the reader,
// and files from the encoder are checked byte by byte or read back. The small builders nest:
// comm() and ssnd() make chunk bodies, put_chunk() frames them, and form() wraps the chunks into a
// file. They are big-endian throughout and can be made to lie about sizes, which the tests of bad
// input depend on. Most tests run a table of cases in a loop and print the case's name or value on
// failure.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
std::string id_at(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }
void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
// `size` replaces the declared length only. The body and its pad byte still go by what is really
// there, so a chunk can claim more than it holds.
void put_chunk(Bytes& b, const char* id, const Bytes& body, std::optional<std::uint32_t> size = std::nullopt) {
  b.insert(b.end(), id, id + 4);
  put_u32(b, size.value_or(static_cast<std::uint32_t>(body.size())));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
}
// 18 bytes without a compression type and 24 with one: four for the type and two zeros, an empty
// counted string with its pad.
Bytes comm(std::int16_t channels, std::uint32_t frames, std::int16_t bits, std::array<std::uint8_t, 10> rate,
           const char* compression = nullptr) {
  Bytes c;
  put_u16(c, static_cast<std::uint16_t>(channels));
  put_u32(c, frames);
  put_u16(c, static_cast<std::uint16_t>(bits));
  c.insert(c.end(), rate.begin(), rate.end());
  if (compression) {
    c.insert(c.end(), compression, compression + 4);
    c.insert(c.end(), {0, 0});
  }
  return c;
}
// An offset is followed by that many 0xAB bytes. A reader that ignored the offset would take them
// for samples and give a wrong first value.
Bytes ssnd(const Bytes& samples, std::uint32_t offset = 0) {
  Bytes s;
  put_u32(s, offset);
  put_u32(s, 0);
  s.insert(s.end(), offset, 0xAB);
  s.insert(s.end(), samples.begin(), samples.end());
  return s;
}
// The size counts the kind and the chunks but not the first 8 bytes. Whatever a test appends
// afterwards lies outside the FORM.
Bytes form(const char* kind, const Bytes& chunks) {
  Bytes b = {'F', 'O', 'R', 'M'};
  put_u32(b, static_cast<std::uint32_t>(chunks.size() + 4));
  b.insert(b.end(), kind, kind + 4);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// The exponent is 0x3FFF plus the position of the highest set bit, and the mantissa is the rate
// shifted until that bit is at the top. 8000 is 0x1F40 with bit 12 highest, so it gives 0x400B and
// 0xFA00 followed by zeros.
TEST(AiffRate, EightyBitExtendedBothWays) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t exponent;
    std::uint64_t mantissa;
  };
  const Case cases[] = {
      {44100, 0x400E, 0xAC44000000000000ULL}, {48000, 0x400E, 0xBB80000000000000ULL},
      {1, 0x3FFF, 0x8000000000000000ULL},     {8000, 0x400B, 0xFA00000000000000ULL},
      {4294967295u, 0x401E, 0xFFFFFFFF00000000ULL}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto bytes = write_rate(c.rate);
    Bytes expected;
    put_u16(expected, c.exponent);
    put_u32(expected, static_cast<std::uint32_t>(c.mantissa >> 32));
    put_u32(expected, static_cast<std::uint32_t>(c.mantissa));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected) << c.rate;
    EXPECT_EQ(read_rate(bytes).value(), static_cast<double>(c.rate)) << c.rate;
  }
  std::array<std::uint8_t, 10> negative = write_rate(22050);
  // The top bit of the first byte is the sign. read_rate() passes a negative rate on; refusing it
  // is left to its caller.
  negative[0] |= 0x80;
  EXPECT_EQ(read_rate(negative).value(), -22050.0);
  std::array<std::uint8_t, 10> infinite = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_rate(infinite).error(), AudioError::malformed("invalid sample rate"));
  // The same highest exponent as the infinite case, but a zero mantissa reads as 0 and not as an
  // error.
  std::array<std::uint8_t, 10> zero_mantissa = {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_rate(zero_mantissa).value(), 0.0);
}

// Pins the exact bytes of the header. AIFF takes 12 + 26 + 16 = 54 bytes; AIFC adds 12 for FVER
// and 18 more in COMM, which makes 84.
TEST(AiffHeader, Layout) {
  struct Case {
    std::size_t channels, frames;
    BitDepth depth;
    std::size_t header, total;
    std::uint32_t form_size, ssnd_size;
  };
  // The Int24 case has 3 bytes of sound. SSND declares 8 + 3 = 11 without the pad byte, while the
  // FORM size and the total include it: 50 and 58.
  const Case cases[] = {
      {2, 3, BitDepth::Int16, 54, 66, 58, 20},
      {1, 1, BitDepth::Int24, 54, 58, 50, 11},
      {2, 2, BitDepth::Int32, 54, 70, 62, 24},
      {1, 3, BitDepth::Float32, 84, 96, 88, 20},
  };
  for (const auto& c : cases) {
    AudioBuffer buffer;
    buffer.channels = test_tools::test_signal(c.channels, c.frames);
    buffer.sample_rate = 44100;
    auto file = encode(buffer, c.depth, false);
    ASSERT_TRUE(file);
    const Bytes& b = *file;
    EXPECT_EQ(b.size(), c.total);
    EXPECT_EQ(u32_at(b, 4), c.form_size);
    // The SSND header is the last 16 bytes before the samples: id, size, offset and block size,
    // the last two zero.
    EXPECT_EQ(id_at(b, c.header - 16), "SSND");
    EXPECT_EQ(u32_at(b, c.header - 12), c.ssnd_size);
    EXPECT_EQ(u32_at(b, c.header - 8), 0u);
    EXPECT_EQ(u32_at(b, c.header - 4), 0u);
    const bool aifc = c.depth == BitDepth::Float32;
    EXPECT_EQ(id_at(b, 8), aifc ? "AIFC" : "AIFF");
    // FVER comes before COMM in AIFC and takes 12 bytes, so COMM moves from 12 to 24.
    const std::size_t comm_at = aifc ? 24 : 12;
    EXPECT_EQ(id_at(b, comm_at), "COMM");
    EXPECT_EQ(u32_at(b, comm_at + 4), aifc ? 36u : 18u);
    // Channels and sample size are 16-bit fields. The test looks at the low byte, which is enough
    // for these small values.
    EXPECT_EQ(b[comm_at + 9], c.channels);
    EXPECT_EQ(u32_at(b, comm_at + 10), c.frames);
    EXPECT_EQ(b[comm_at + 15], bits_of(c.depth));
    EXPECT_EQ(b[comm_at + 16], 0x40);
    EXPECT_EQ(b[comm_at + 17], 0x0E);
    if (aifc) {
      EXPECT_EQ(id_at(b, 12), "FVER");
      EXPECT_EQ(u32_at(b, 20), 0xA2805140u);
      EXPECT_EQ(id_at(b, comm_at + 26), "fl32");
      // The compression name is a counted string: the length 12, the text, then a zero that makes
      // its 13 bytes even.
      EXPECT_EQ(b[comm_at + 30], 12);
      EXPECT_EQ(std::string(b.begin() + comm_at + 31, b.begin() + comm_at + 43), "32-bit float");
      EXPECT_EQ(b[comm_at + 43], 0);
    }
  }
}

// Each refusal sits near a limit of a field: channels are a signed 16-bit number, while frames and
// sizes are unsigned 32-bit ones.
TEST(AiffHeader, Refusals) {
  struct Case {
    std::uint64_t channels;
    BitDepth depth;
    std::uint64_t frames;
    AudioError error;
  };
  // The two size errors differ in what overflows. In the third case 2^32 - 4 bytes of sound plus 8
  // no longer fit the SSND size. In the fourth, 2^32 - 10 plus 8 still fit there, but the FORM
  // size with its further 38 bytes does not.
  const Case cases[] = {
      {32768, BitDepth::Int16, 1, AudioError::encode("too many channels for AIFF")},
      {1, BitDepth::Int16, std::uint64_t{1} << 32, AudioError::too_large("too many frames for AIFF")},
      {2, BitDepth::Int16, (std::uint64_t{1} << 30) - 1, AudioError::too_large("AIFF data exceeds 4 GiB")},
      {1, BitDepth::Int24, 1431655762, AudioError::too_large("AIFF file exceeds 4 GiB")},
  };
  for (const auto& c : cases) {
    auto h = header(c.channels, 48000, c.depth, c.frames);
    ASSERT_FALSE(h) << c.error.text;
    EXPECT_EQ(h.error(), c.error);
  }
  EXPECT_TRUE(header(32767, 48000, BitDepth::Int16, 1));
  // The largest stereo 16-bit file: 2^32 - 48 bytes of sound and 46 of the rest give a FORM size
  // of 2^32 - 2. One more frame would pass the limit.
  EXPECT_TRUE(header(2, 48000, BitDepth::Int16, (std::uint64_t{1} << 30) - 12));
}

// Encodes, parses and decodes, then compares with what the quantizer alone makes of each input
// sample. The comparison is exact, so a rounding or scaling change on either side shows up.
TEST(AiffRoundTrip, EveryBitDepthReadsBackExactly) {
  struct Case {
    BitDepth depth;
    SampleKind kind;
    // The value of one quantizer step, 2^-15 for 16 bits. 0 marks Float32, where the input itself
    // must come back.
    double step;
  };
  for (const Case c : {Case{BitDepth::Int16, SampleKind::Int16, 0x1p-15}, Case{BitDepth::Int24, SampleKind::Int24, 0x1p-23},
                       Case{BitDepth::Int32, SampleKind::Int32, 0x1p-31}, Case{BitDepth::Float32, SampleKind::Float32, 0}}) {
    AudioBuffer buffer;
    buffer.channels = test_tools::test_signal(2, 4099);
    buffer.sample_rate = 96000;
    auto file = encode(buffer, c.depth, false);
    ASSERT_TRUE(file);
    ASSERT_TRUE(is_aiff(*file));
    auto parsed = parse(*file);
    ASSERT_TRUE(parsed);
    const auto& pcm = std::get<ParsedPcm>(*parsed);
    EXPECT_EQ(pcm.info.frames, 4099u);
    EXPECT_EQ(pcm.info.sample_rate, 96000u);
    EXPECT_EQ(pcm.info.sample_kind, c.kind);
    EXPECT_EQ(pcm.info.format, FileFormat::Aiff);
    EXPECT_TRUE(pcm.layout.big_endian);
    auto decoded = decode(*file, pcm);
    ASSERT_TRUE(decoded);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // A new quantizer for each channel, with dither off as in the encode call above.
      pcm::Quantizer q(bits_of(c.depth), false, 0);
      for (std::size_t t = 0; t < 4099; ++t) {
        const float in = buffer.channels[ch][t];
        const float expected = c.step == 0 ? in : static_cast<float>(q.quantize(in) * c.step);
        ASSERT_EQ(decoded->channels[ch][t], expected);
      }
    }
  }
  AudioBuffer buffer;
  buffer.channels = test_tools::test_signal(2, 1000);
  buffer.sample_rate = 44100;
  // Dither must be repeatable: the same buffer encoded twice gives the same bytes.
  EXPECT_EQ(*encode(buffer, BitDepth::Int24, true), *encode(buffer, BitDepth::Int24, true));
}

// Builds one small mono file for each way a COMM or SSND chunk can differ and checks the frame
// count, the sample kind and the first sample.
TEST(AiffRead, CompressionTypesAndCorners) {
  const auto rate = write_rate(8000);
  // Two samples, 0x4000 and 0xC000, which are 0.5 and -0.5 in big-endian 16 bits. Read as
  // little-endian, the first is 0x0040, hence 64 / 32768 for "sowt".
  const Bytes be16 = {0x40, 0x00, 0xC0, 0x00};
  float f = 0.5f;
  Bytes fl32(4);
  std::memcpy(fl32.data(), &f, 4);
  // memcpy gives the host's byte order, so the reversal yields big-endian bytes on a little-endian
  // machine.
  std::reverse(fl32.begin(), fl32.end());
  double d = -0.25;
  Bytes fl64(8);
  std::memcpy(fl64.data(), &d, 8);
  std::reverse(fl64.begin(), fl64.end());

  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t frames;
    SampleKind kind;
    float first;
  };
  auto aifc = [&](const char* type, std::int16_t bits, const Bytes& samples, std::uint32_t frames) {
    Bytes chunks;
    put_chunk(chunks, "COMM", comm(1, frames, bits, rate, type));
    put_chunk(chunks, "SSND", ssnd(samples));
    return form("AIFC", chunks);
  };
  Bytes offset_chunks;
  put_chunk(offset_chunks, "COMM", comm(1, 2, 16, rate));
  put_chunk(offset_chunks, "SSND", ssnd(be16, 4));
  Bytes no_ssnd;
  put_chunk(no_ssnd, "COMM", comm(1, 2, 16, rate));
  Bytes many_frames;
  // Claims 1000 frames over 4 bytes of sound. The bytes present decide, and 2 frames are expected.
  put_chunk(many_frames, "COMM", comm(1, 1000, 16, rate));
  put_chunk(many_frames, "SSND", ssnd(be16));
  Bytes twelve_bits;
  // 12-bit samples sit at the top of two bytes, so 0x4000 is still 0.5.
  put_chunk(twelve_bits, "COMM", comm(1, 2, 12, rate));
  put_chunk(twelve_bits, "SSND", ssnd(be16));
  Bytes after_odd_chunk;  // an odd-sized chunk is followed by its pad byte
  put_chunk(after_odd_chunk, "NAME", {'a', 'b', 'c'});
  put_chunk(after_odd_chunk, "COMM", comm(1, 2, 16, rate));
  put_chunk(after_odd_chunk, "SSND", ssnd(be16));
  // For the float types the sample size in COMM must not matter, so it is given as 0 and as 99. A
  // file without SSND is valid and has no frames.
  const Case cases[] = {
      {"NONE", aifc("NONE", 16, be16, 2), 2, SampleKind::Int16, 0.5f},
      {"twos", aifc("twos", 16, be16, 2), 2, SampleKind::Int16, 0.5f},
      {"sowt", aifc("sowt", 16, be16, 2), 2, SampleKind::Int16, 64.0f / 32768.0f},
      {"fl32", aifc("fl32", 0, fl32, 1), 1, SampleKind::Float32, 0.5f},
      {"FL32", aifc("FL32", 99, fl32, 1), 1, SampleKind::Float32, 0.5f},
      {"fl64", aifc("fl64", 0, fl64, 1), 1, SampleKind::Float64, -0.25f},
      {"SSND offset 4", form("AIFF", offset_chunks), 2, SampleKind::Int16, 0.5f},
      {"COMM says 1000 frames", form("AIFF", many_frames), 2, SampleKind::Int16, 0.5f},
      {"12 bits", form("AIFF", twelve_bits), 2, SampleKind::Int16, 0.5f},
      {"no SSND", form("AIFF", no_ssnd), 0, SampleKind::Int16, 0.0f},
      {"after an odd chunk", form("AIFF", after_odd_chunk), 2, SampleKind::Int16, 0.5f},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.file);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().display();
    const auto& pcm = std::get<ParsedPcm>(*parsed);
    EXPECT_EQ(pcm.info.frames, c.frames) << c.name;
    EXPECT_EQ(pcm.info.sample_kind, c.kind) << c.name;
    auto decoded = decode(c.file, pcm);
    ASSERT_TRUE(decoded) << c.name;
    ASSERT_EQ(decoded->frames(), c.frames) << c.name;
    // The file without SSND has no first sample to look at.
    if (c.frames > 0) {
      EXPECT_EQ(decoded->channels[0][0], c.first) << c.name;
    }
  }
  // Types that are not converted here must still parse, and come back as OtherEncoding and not as
  // an error.
  for (const char* other : {"ulaw", "alaw", "ima4", "raw "}) {
    auto parsed = parse(aifc(other, 16, be16, 2));
    ASSERT_TRUE(parsed) << other;
    EXPECT_TRUE(std::holds_alternative<OtherEncoding>(*parsed)) << other;
  }
}

// The errors are compared as a whole, so changing a message also means changing it here.
TEST(AiffRead, BadInputGivesItsExactError) {
  const auto rate = write_rate(8000);
  // The file has a COMM chunk and no SSND, which is enough because all these faults lie in COMM or
  // before it.
  auto aiff_with = [](const Bytes& comm_body, const char* kind = "AIFF") {
    Bytes chunks;
    put_chunk(chunks, "COMM", comm_body);
    return form(kind, chunks);
  };
  Bytes infinite_rate = comm(1, 0, 16, {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0});
  Bytes oversized_claim;  // 10 bytes present of a claimed 18
  Bytes short_comm = comm(1, 0, 16, rate);
  // Cut to 10 bytes but declared as 18 below. The reader must go by what is there and call the
  // chunk too short.
  short_comm.resize(10);
  put_chunk(oversized_claim, "COMM", short_comm, 18);
  struct Case {
    const char* name;
    Bytes file;
    AudioError error;
  };
  // 18 bytes are a full COMM in AIFF but not in AIFC, where a compression type has to follow.
  // Sample sizes 0 and 33 lie just outside the accepted 1 to 32.
  const Case cases[] = {
      {"empty", {}, AudioError::malformed("not an AIFF/AIFF-C file")},
      {"garbage", Bytes(100, 0x33), AudioError::malformed("not an AIFF/AIFF-C file")},
      {"other FORM", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'}, AudioError::malformed("not an AIFF/AIFF-C file")},
      {"no COMM", form("AIFF", {}), AudioError::malformed("AIFF has no COMM chunk")},
      {"zero-size COMM", aiff_with({}), AudioError::malformed("COMM chunk too short")},
      {"AIFC COMM of 18", aiff_with(comm(1, 0, 16, rate), "AIFC"), AudioError::malformed("COMM chunk too short")},
      {"truncated COMM claim", form("AIFF", oversized_claim), AudioError::malformed("COMM chunk too short")},
      {"zero channels", aiff_with(comm(0, 0, 16, rate)), AudioError::malformed("AIFF declares zero or negative channels")},
      {"negative channels", aiff_with(comm(-2, 0, 16, rate)), AudioError::malformed("AIFF declares zero or negative channels")},
      {"rate 0", aiff_with(comm(1, 0, 16, write_rate(0))), AudioError::malformed("AIFF sample rate 0 out of range")},
      {"rate too high", aiff_with(comm(1, 0, 16, write_rate(10000001))),
       AudioError::malformed("AIFF sample rate 10000001 out of range")},
      {"infinite rate", aiff_with(infinite_rate), AudioError::malformed("invalid sample rate")},
      {"sample size 0", aiff_with(comm(1, 0, 0, rate)), AudioError::unsupported("AIFF sample size 0")},
      {"sample size 33", aiff_with(comm(1, 0, 33, rate)), AudioError::unsupported("AIFF sample size 33")},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.file);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.error) << c.name << ": " << parsed.error().display();
  }
  // A rate of half a hertz prints as a plain decimal.
  std::array<std::uint8_t, 10> half = {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};
  // Exponent 0x3FFE is one below that of 1.0, and the mantissa has only its top bit set, which
  // makes 0.5.
  EXPECT_EQ(parse(aiff_with(comm(1, 0, 16, half))).error(), AudioError::malformed("AIFF sample rate 0.5 out of range"));
}

// Cuts one good file at the edges of its parts. Losing part of COMM is an error, while losing
// sound only lowers the frame count.
TEST(AiffRead, TruncatedFilesGiveTheirExactError) {
  // AIFF 16-bit mono: FORM header 0-11, COMM 12-37, SSND header 38-53.
  AudioBuffer buffer;
  buffer.channels = test_tools::test_signal(1, 50);
  buffer.sample_rate = 44100;
  auto file = encode(buffer, BitDepth::Int16, false);
  ASSERT_TRUE(file);
  struct Case {
    std::size_t length;
    // Empty where parsing must succeed with `frames` frames.
    std::optional<AudioError> error;
    std::uint64_t frames;
  };
  // 37 is one byte short of the end of COMM, and 38 is just enough. The last length keeps 41 bytes
  // of sound: 20 whole frames and half a sample, which is dropped.
  const Case cases[] = {
      {11, AudioError::malformed("not an AIFF/AIFF-C file"), 0},
      {12, AudioError::malformed("AIFF has no COMM chunk"), 0},
      {20, AudioError::malformed("COMM chunk too short"), 0},
      {37, AudioError::malformed("COMM chunk too short"), 0},
      {38, std::nullopt, 0},
      {54, std::nullopt, 0},
      {54 + 2 * 20 + 1, std::nullopt, 20},
  };
  for (const auto& c : cases) {
    auto parsed = parse(std::span<const std::uint8_t>(file->data(), c.length));
    if (c.error) {
      ASSERT_FALSE(parsed) << c.length;
      EXPECT_EQ(parsed.error(), *c.error) << c.length;
    } else {
      ASSERT_TRUE(parsed) << c.length;
      EXPECT_EQ(std::get<ParsedPcm>(*parsed).info.frames, c.frames) << c.length;
    }
  }
}

// Two sweeps over one Float32 file. Each prefix that parses must also decode and may not claim
// more than the 200 frames written. Mutated files may give any result, as long as nothing crashes.
TEST(AiffRead, TruncatedAndMutatedFilesNeverCrash) {
  AudioBuffer buffer;
  buffer.channels = test_tools::test_signal(2, 200);
  buffer.sample_rate = 44100;
  auto file = encode(buffer, BitDepth::Float32, false);
  ASSERT_TRUE(file);
  for (std::size_t n = 0; n <= file->size(); ++n) {
    const std::span<const std::uint8_t> prefix(file->data(), n);
    auto parsed = parse(prefix);
    // Short prefixes may be refused; only those that parse are followed further.
    if (!parsed) continue;
    if (const auto* pcm = std::get_if<ParsedPcm>(&*parsed)) {
      EXPECT_LE(pcm->info.frames, 200u);
      ASSERT_TRUE(decode(prefix, *pcm));
    }
  }
  // A fixed seed repeats the same mutations on each run, so a crash can be reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    Bytes mutated = *file;
    // The AIFC header is 84 bytes long, so changes within the first 100 bytes mostly hit sizes,
    // ids and format fields.
    for (int i = 0; i < 3; ++i) mutated[random() % 100] = static_cast<std::uint8_t>(random());
    auto parsed = parse(mutated);
    if (parsed) {
      if (const auto* pcm = std::get_if<ParsedPcm>(&*parsed)) (void)decode(mutated, *pcm);
    }
  }
}

// Tells two kinds of failure apart: a request that is too large is refused and leaves the writer
// usable, whereas a failed write to the output ends it for good.
TEST(AiffWriter, ChecksRoomBeforeWritingAndFailsForGood) {
  auto writer = Writer::create(Out::memory(), 2, 48000, BitDepth::Int16, false);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->check_room((std::uint64_t{1} << 30) - 1).error(), AudioError::too_large("AIFF data exceeds 4 GiB"));
  const std::vector<float> block(10, 0.5f);
  const std::vector<std::span<const float>> channels = {block, block};
  // The spans hold only 10 frames, so the refusal must come before any sample is read.
  EXPECT_EQ(writer->write(channels, std::uint64_t{1} << 32).error(), AudioError::too_large("too many frames for AIFF"));
  EXPECT_FALSE(writer->failed());
  ASSERT_TRUE(writer->write(channels, 10));
  auto out = std::move(*writer).finish();
  ASSERT_TRUE(out);
  // The header plus 10 frames of 4 bytes; the refused write has left nothing behind.
  EXPECT_EQ(out->bytes().size(), 54u + 40u);

  // On Linux this device opens normally and fails each write with "no space left", which gives a
  // write error without filling a disk.
  auto full = Out::create_file("/dev/full");
  ASSERT_TRUE(full);
  auto failing = Writer::create(std::move(*full), 1, 48000, BitDepth::Int24, false);
  ASSERT_TRUE(failing);
  // 600,000 bytes at 24 bits. The error is expected from write() itself and not first from
  // finish().
  const std::vector<float> big(200000, 0.1f);
  const std::vector<std::span<const float>> one = {big};
  auto first = failing->write(one, big.size());
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().io, std::errc::no_space_on_device);
  // check_room() judges the size alone, so it still agrees after the failure.
  EXPECT_TRUE(failing->check_room(1));
  // The system's error is reported once; every later call in this test gets the general
  // failed-write error.
  EXPECT_EQ(failing->write(one, 1).error(), failed_write_error());
  EXPECT_EQ(std::move(*failing).finish().error(), failed_write_error());
}

TEST(AiffWriter, AnUnfinishedFileReadsAsEmpty) {
  // The placeholder header declares 0 frames, and the frame count limits
  // what is read, unlike WAV.
  auto writer = Writer::create(Out::memory(), 1, 8000, BitDepth::Int16, false);
  const std::vector<float> samples = {0.5f, 0.25f};
  const std::vector<std::span<const float>> channels = {samples};
  ASSERT_TRUE(writer->write(channels, 2));
  auto out = std::move(*writer).finish();
  Bytes bytes = out->take_bytes();
  // A header for 0 frames is as long as the real one, so copying it over the start leaves the two
  // samples in place behind it.
  auto placeholder = header(1, 8000, BitDepth::Int16, 0);
  std::copy(placeholder->begin(), placeholder->end(), bytes.begin());
  auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<ParsedPcm>(*parsed).info.frames, 0u);
}

// check_chunks() must refuse a metadata chunk that claims more than the file, wherever it stands,
// and let sound do the same, since cut-off sound only ends the walk.
TEST(AiffCheckChunks, EveryChunkButTheSoundMustFitTheFileTheLibraryWalks) {
  const auto rate = write_rate(8000);
  const Bytes sound(64, 0x7F);
  const Bytes name = {'a', 'b', 'c', 'd'};
  struct Case {
    const char* name;
    Bytes file;
    std::optional<AudioError> error;
  };
  // Takes the chunks as a function, so that each row of the table can show its chunks in file
  // order.
  auto file = [&](const char* kind, const std::function<void(Bytes&)>& add) {
    Bytes chunks;
    add(chunks);
    return form(kind, chunks);
  };
  const auto name_too_large = AudioError::malformed("an AIFF `NAME` chunk is larger than the file");
  // NAME holds 4 bytes but declares 0x6A000000. It is tried on both sides of SSND, because a walk
  // that stopped at the sound would miss the second.
  const std::vector<Case> cases = {
      {"a name before the sound that claims more than the file", file("AIFC", [&](Bytes& c) {
         put_chunk(c, "COMM", comm(1, 64, 8, rate, "ulaw"));
         put_chunk(c, "NAME", name, 0x6A000000u);
         put_chunk(c, "SSND", ssnd(sound));
       }),
       name_too_large},
      {"the same after the sound, which the library reads on to", file("AIFC", [&](Bytes& c) {
         put_chunk(c, "COMM", comm(1, 64, 8, rate, "ulaw"));
         put_chunk(c, "SSND", ssnd(sound));
         put_chunk(c, "NAME", name, 0x6A000000u);
       }),
       name_too_large},
      {"chunks that fit", file("AIFF", [&](Bytes& c) {
         put_chunk(c, "NAME", {'a', 'b', 'c'});
         put_chunk(c, "COMM", comm(1, 32, 16, rate));
         put_chunk(c, "SSND", ssnd(sound));
         put_chunk(c, "ANNO", name);
       }),
       std::nullopt},
      {"sound cut short ends the walk", file("AIFC", [&](Bytes& c) {
         put_chunk(c, "COMM", comm(1, 64, 8, rate, "ulaw"));
         put_chunk(c, "SSND", ssnd(sound), 1u << 20);
       }),
       std::nullopt},
      {"a chunk of unprintable id", file("AIFF", [&](Bytes& c) { put_chunk(c, "\x01\x02\x03\x04", name, 1u << 30); }),
       AudioError::malformed("an AIFF chunk is larger than the file")},
  };
  for (const Case& c : cases) {
    const auto checked = check_chunks(c.file, 0);
    if (c.error) {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().display();
    }
  }

  // What follows the FORM's own size is no chunk of the library's walk.
  Bytes chunks;
  put_chunk(chunks, "COMM", comm(1, 32, 16, rate));
  Bytes trailing = form("AIFF", chunks);
  // Added after form() has fixed the size, so the oversized claim lies outside the FORM and must
  // be ignored.
  put_chunk(trailing, "NAME", name, 0x6A000000u);
  EXPECT_TRUE(check_chunks(trailing, 0));
  // An offset past the end leaves nothing to check and counts as success.
  EXPECT_TRUE(check_chunks(trailing, 1u << 30));  // beyond the bytes
}

}  // namespace aiff_test_detail
}  // namespace davud_audio_io::aiff
