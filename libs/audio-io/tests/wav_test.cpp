// WAV, RF64 and BWF: header layout, reading every stored form, the odd
// corners of data sizes, bad input and the streaming writer.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "davud/audio-io/wav.h"
#include "tools.h"

namespace davud_audio_io::wav {
namespace wav_test_detail {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes as a little-endian number. The top byte is widened before its shift, since a
// byte of 0x80 or more shifted by 24 as a plain int would land in the sign bit. Nothing checks the
// length, so the caller must know that `at + 4` lies within the bytes.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// The low half comes first: the word at `at` gives bits 0-31 and the word at `at + 4` is widened
// before it moves up to bits 32-63.
std::uint64_t u64_at(const Bytes& b, std::size_t at) { return u32_at(b, at) | (std::uint64_t{u32_at(b, at + 4)} << 32); }
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string id_at(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Appends the low byte first, the order that u32_at reads back: 1000 becomes E8 03 00 00.
void put_u32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// With `size` left out, the chunk is well formed: the size is that of the body and an odd body
// gets a pad byte that the size doesn't count. With `size` given, that number is written whatever
// the body holds and no pad byte follows, which is how the tests build chunks that lie about their
// length.
void put_chunk(Bytes& b, const char* id, const Bytes& body, std::optional<std::uint32_t> size = std::nullopt) {
  b.insert(b.end(), id, id + 4);
  put_u32(b, size.value_or(static_cast<std::uint32_t>(body.size())));
  b.insert(b.end(), body.begin(), body.end());
  if (!size && body.size() % 2 == 1) b.push_back(0);  // pad byte
}
// Builds the 16-byte body of a plain fmt chunk; tests of the extensible form append the rest
// themselves. A `block_align` of 0 means computed, with the bits rounded up to whole bytes: 12
// bits in mono give 1 * ((12 + 7) / 8) = 2. Another value is written as it stands, and the byte
// rate follows it.
Bytes fmt_chunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::uint16_t block_align = 0) {
  Bytes f;
  put_u16(f, tag);
  put_u16(f, channels);
  put_u32(f, rate);
  const std::uint16_t align = block_align ? block_align : static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  put_u32(f, rate * align);
  put_u16(f, align);
  put_u16(f, bits);
  return f;
}
// A RIFF file from a list of chunks; the RIFF size is right unless given.
Bytes riff(const Bytes& chunks, const char* kind = "RIFF", std::optional<std::uint32_t> riff_size = std::nullopt) {
  // The size counts what comes after its own field, so it is the chunks plus the 4 bytes of
  // "WAVE". `kind` lets the same code make RF64 and BW64 files.
  Bytes b(kind, kind + 4);
  put_u32(b, riff_size.value_or(static_cast<std::uint32_t>(chunks.size() + 4)));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// The signal uses its default seed, so two calls with the same channels and frames give the same
// samples.
AudioBuffer signal_buffer(std::size_t channels, std::size_t frames, std::uint32_t rate = 48000) {
  AudioBuffer buffer;
  buffer.channels = test_tools::test_signal(channels, frames);
  buffer.sample_rate = rate;
  return buffer;
}

// The lengths add up from fixed parts: RIFF header 12, JUNK 36, plain fmt 24 and data header 8
// make 80. An extensible fmt takes 48 instead of 24, giving 104; float adds a 12-byte fact chunk,
// giving 116; bext adds 610, so 16-bit stereo with it is 690.
TEST(WavHeader, LayoutOfEveryForm) {
  struct Case {
    const char* name;
    std::uint64_t channels;
    std::uint16_t bits;
    bool is_float;
    bool bwf;
    std::optional<std::uint32_t> mask;
    std::size_t length;
    std::uint16_t tag;
    std::uint32_t written_mask;  // extensible only
  };
  // Tag 1 is the plain form, 0xFFFE the extensible one. 16-bit mono and stereo stay plain, even
  // when the default stereo mask 3 is passed, but a mask the plain form can't express (0x60)
  // forces the extensible form. Where a default mask is written, it has one bit per channel; at 19
  // channels it is 0.
  const Case cases[] = {
      {"16-bit stereo", 2, 16, false, false, std::nullopt, 80, 1, 0},
      {"16-bit mono", 1, 16, false, false, std::nullopt, 80, 1, 0},
      {"16-bit stereo, default mask", 2, 16, false, false, 3u, 80, 1, 0},
      {"16-bit stereo, side mask", 2, 16, false, false, 0x60u, 104, 0xFFFE, 0x60},
      {"16-bit 3 channels", 3, 16, false, false, std::nullopt, 104, 0xFFFE, 0x7},
      {"24-bit stereo", 2, 24, false, false, std::nullopt, 104, 0xFFFE, 0x3},
      {"32-bit 5.1", 6, 32, false, false, std::nullopt, 104, 0xFFFE, 0x3F},
      {"float mono", 1, 32, true, false, std::nullopt, 116, 0xFFFE, 0x4},
      {"float 7.1.4", 12, 32, true, false, std::nullopt, 116, 0xFFFE, 0x2D63F},
      {"16-bit stereo bext", 2, 16, false, true, std::nullopt, 690, 1, 0},
      {"24-bit 10 channels", 10, 24, false, false, std::nullopt, 104, 0xFFFE, 0x3FF},
      {"24-bit 19 channels", 19, 24, false, false, std::nullopt, 104, 0xFFFE, 0},
  };
  for (const auto& c : cases) {
    const std::optional<BwfInfo> bwf = c.bwf ? std::optional<BwfInfo>(BwfInfo{}) : std::nullopt;
    auto h = header(c.channels, 48000, c.bits, c.is_float, bwf, c.mask.has_value(), c.mask.value_or(0), 1000, false);
    ASSERT_TRUE(h) << c.name;
    EXPECT_EQ(h->size(), c.length) << c.name;
    EXPECT_EQ(id_at(*h, 0), "RIFF") << c.name;
    EXPECT_EQ(id_at(*h, 12), "JUNK") << c.name;
    // The bext chunk sits between JUNK and fmt and moves fmt by 8 header bytes and a 602-byte
    // body.
    const std::size_t fmt_at = c.bwf ? 48 + 610 : 48;
    ASSERT_EQ(id_at(*h, fmt_at), "fmt ") << c.name;
    const Bytes& b = *h;
    EXPECT_EQ(u16_at(b, fmt_at + 8), c.tag) << c.name;
    EXPECT_EQ(u16_at(b, fmt_at + 10), c.channels) << c.name;
    EXPECT_EQ(u32_at(b, fmt_at + 12), 48000u) << c.name;
    // Bytes in one frame. `bits` is a multiple of 8 in these cases, so the division is exact.
    const std::uint32_t align = static_cast<std::uint32_t>(c.channels * c.bits / 8);
    EXPECT_EQ(u32_at(b, fmt_at + 16), 48000u * align) << c.name;
    EXPECT_EQ(u16_at(b, fmt_at + 20), align) << c.name;
    EXPECT_EQ(u16_at(b, fmt_at + 22), c.bits) << c.name;
    // The fields after the first 16 bytes exist only in the extensible form; in the plain form the
    // data chunk starts at these offsets.
    if (c.tag == 0xFFFE) {
      EXPECT_EQ(u16_at(b, fmt_at + 24), 22) << c.name;
      EXPECT_EQ(u16_at(b, fmt_at + 26), c.bits) << c.name;
      EXPECT_EQ(u32_at(b, fmt_at + 28), c.written_mask) << c.name;
      EXPECT_EQ(u16_at(b, fmt_at + 32), c.is_float ? 3 : 1) << c.name;
      // The sub-format is 16 bytes: the first two carry the format code checked above, and these
      // other 14 are the same for PCM and float.
      const Bytes tail(b.begin() + fmt_at + 34, b.begin() + fmt_at + 48);
      EXPECT_EQ(tail, (Bytes{0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71})) << c.name;
    }
    // Float files here have an extensible fmt of 48 bytes, so fact follows at `fmt_at + 48`; its
    // frame count comes after its id and size, 8 bytes further on.
    if (c.is_float) {
      EXPECT_EQ(id_at(b, fmt_at + 48), "fact") << c.name;
      EXPECT_EQ(u32_at(b, fmt_at + 56), 1000u) << c.name;
    }
    // The data header is the last 8 bytes of the header, whatever came before it, so samples can
    // follow directly.
    EXPECT_EQ(id_at(b, c.length - 8), "data") << c.name;
    EXPECT_EQ(u32_at(b, c.length - 4), 1000u * align) << c.name;
    // The RIFF size is the file less its first 8 bytes. With 1000 frames the data size is even in
    // each case, so no pad byte enters this sum.
    EXPECT_EQ(u32_at(b, 4), c.length - 8 + 1000u * align) << c.name;
  }
}

// The switch happens on the RIFF size, not on the data size. Equal header lengths matter because a
// header can then be replaced in place once the frame count is known, without moving the samples
// behind it.
TEST(WavHeader, TurnsIntoRf64AtFourGibWithoutChangingLength) {
  // 16-bit stereo: RIFF size = 72 + 4 * frames reaches 2^32 at this count.
  const std::uint64_t first_rf64 = ((std::uint64_t{1} << 32) - 72) / 4;
  auto riff_form = header(2, 48000, 16, false, std::nullopt, false, 0, first_rf64 - 1, false);
  auto rf64_form = header(2, 48000, 16, false, std::nullopt, false, 0, first_rf64, false);
  ASSERT_TRUE(riff_form && rf64_form);
  EXPECT_EQ(riff_form->size(), rf64_form->size());
  EXPECT_EQ(id_at(*riff_form, 0), "RIFF");
  // One frame less than the limit gives 72 + 4 * 1073741805 = 4294967292, which still fits in 32
  // bits.
  EXPECT_EQ(u32_at(*riff_form, 4), 0xFFFFFFFCu);
  const Bytes& b = *rf64_form;
  EXPECT_EQ(id_at(b, 0), "RF64");
  EXPECT_EQ(u32_at(b, 4), 0xFFFFFFFFu);
  // ds64 takes the place of JUNK at byte 12. Both have a 28-byte body, so fmt stays at 48 and data
  // at 72.
  EXPECT_EQ(id_at(b, 12), "ds64");
  EXPECT_EQ(u32_at(b, 16), 28u);
  EXPECT_EQ(u64_at(b, 20), 72 + 4 * first_rf64);  // RIFF size
  EXPECT_EQ(u64_at(b, 28), 4 * first_rf64);       // data size
  EXPECT_EQ(u64_at(b, 36), first_rf64);           // frames
  EXPECT_EQ(u32_at(b, 44), 0u);                   // table length
  EXPECT_EQ(id_at(b, 72), "data");
  // In RF64 the 32-bit size fields hold 0xFFFFFFFF and the real sizes are those in ds64.
  EXPECT_EQ(u32_at(b, 76), 0xFFFFFFFFu);

  // Forced RF64 for a short file, and float headers keep 0xFFFFFFFF in fact.
  auto forced = header(1, 8000, 16, false, std::nullopt, false, 0, 3, true);
  EXPECT_EQ(id_at(*forced, 0), "RF64");
  // Three mono 16-bit frames are 6 bytes, on top of the same 72 bytes of header that the RIFF size
  // counts.
  EXPECT_EQ(u64_at(*forced, 20), 72u + 6u);
  // 2^33 frames don't fit in the 32-bit count of the fact chunk. In this layout fmt starts at 48
  // and fact at 96, so the count is at 104.
  auto float_big = header(1, 48000, 32, true, std::nullopt, false, 0, std::uint64_t{1} << 33, false);
  EXPECT_EQ(u32_at(*float_big, 56 + 48), 0xFFFFFFFFu);
}

TEST(WavHeader, Refusals) {
  struct Case {
    std::uint64_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint64_t frames;
    AudioError error;
  };
  // Each case just passes one limit. 2^62 channels of 4 bytes overflow 64 bits. 16384 * 4 = 65536
  // is one more than a 16-bit block align holds, while 16383 * 4 = 65532 fits but at 96000 Hz
  // gives a byte rate above 32 bits. In the last case the data size, 2^64 - 2, still fits, and
  // adding the header to it overflows.
  const Case cases[] = {
      {std::uint64_t{1} << 62, 48000, 32, 1, AudioError::too_large("block size overflow")},
      {16384, 48000, 32, 1, AudioError::encode("too many channels for WAV")},
      {16383, 96000, 32, 1, AudioError::encode("WAV byte rate overflow")},
      {2, 48000, 16, std::uint64_t{1} << 62, AudioError::too_large("data size overflow")},
      {1, 48000, 16, UINT64_MAX / 2, AudioError::too_large("WAV size overflow")},
  };
  for (const auto& c : cases) {
    auto h = header(c.channels, c.rate, c.bits, false, std::nullopt, false, 0, c.frames, false);
    ASSERT_FALSE(h) << c.error.text;
    EXPECT_EQ(h.error(), c.error);
  }
  // The other side of the byte rate limit: 65532 * 65535 = 4294639620 is just below 2^32, so this
  // header is accepted.
  EXPECT_TRUE(header(16383, 65535, 32, false, std::nullopt, false, 0, 1, false));
  EXPECT_EQ(wav_float_header(0, 48000, 0).error(), AudioError::encode("a WAV needs channels and a sample rate"));
  EXPECT_EQ(wav_float_header(2, 0, 0).error(), AudioError::encode("a WAV needs channels and a sample rate"));
  EXPECT_EQ(wav_float_header(2, 48000, 123)->size(), 116u);
}

// Texts in bext are fixed-width fields. A text that is too long is cut, but never inside a UTF-8
// character, and one that fills its field has no terminating zero. Both the raw bytes and the
// texts read back are checked.
TEST(WavHeader, BextTextsAreCutAtCharacterBoundaries) {
  BwfInfo info;
  info.description = std::string(300, 'a');
  // The field is 32 bytes wide and would take only the first byte of the last character. The cut
  // drops the whole character, so 31 letters and a zero remain.
  info.originator = std::string(31, 'o') + "\xC3\xA9";  // the 2-byte character would end at byte 33
  info.originator_reference = "ref";
  info.origination_date = "2024-05-06";
  info.origination_time = "07:08:09";
  info.time_reference = 0x0102030405060708ULL;
  auto h = header(2, 48000, 16, false, info, false, 0, 0, false);
  ASSERT_TRUE(h);
  const Bytes& b = *h;
  ASSERT_EQ(id_at(b, 48), "bext");
  EXPECT_EQ(u32_at(b, 52), 602u);
  const std::size_t body = 56;
  EXPECT_EQ(std::string(b.begin() + body, b.begin() + body + 256), std::string(256, 'a'));  // no terminating zero
  EXPECT_EQ(std::string(b.begin() + body + 256, b.begin() + body + 288), std::string(31, 'o') + '\0');
  // The offset is the sum of the fields before it: description 256, originator 32, reference 32,
  // date 10 and time 8 make 338.
  EXPECT_EQ(u64_at(b, body + 338), 0x0102030405060708ULL);
  // The version field follows the 8-byte time reference, at 338 + 8 = 346. The remaining 254 bytes
  // of the 602 must be zero.
  EXPECT_EQ(u16_at(b, body + 346), 1);
  EXPECT_EQ(Bytes(b.begin() + body + 348, b.begin() + body + 602), Bytes(254, 0));

  // Reading it back gives the cut texts.
  AudioBuffer buffer = signal_buffer(2, 10);
  auto file = encode(buffer, BitDepth::Int16, false, info, false, false, 0);
  auto parsed = parse(*file);
  ASSERT_TRUE(parsed);
  // std::get throws if parse chose the other alternative, so a file taken for some other encoding
  // fails the test here.
  const auto& pcm = std::get<ParsedPcm>(*parsed);
  ASSERT_TRUE(pcm.info.bwf);
  EXPECT_EQ(pcm.info.bwf->description, std::string(256, 'a'));
  EXPECT_EQ(pcm.info.bwf->originator, std::string(31, 'o'));
  EXPECT_EQ(pcm.info.bwf->originator_reference, "ref");
  EXPECT_EQ(pcm.info.bwf->origination_date, "2024-05-06");
  EXPECT_EQ(pcm.info.bwf->origination_time, "07:08:09");
  EXPECT_EQ(pcm.info.bwf->time_reference, 0x0102030405060708ULL);
}

TEST(WavChunks, PushChunkAndFixedStr) {
  Bytes list;
  // The size field says 3, the bytes of the body, although a pad byte makes the chunk 12 bytes
  // long. The empty chunk that follows is just its 8-byte header, hence 20 in total.
  push_chunk(list, {'a', 'b', 'c', 'd'}, Bytes{1, 2, 3});
  EXPECT_EQ(list, (Bytes{'a', 'b', 'c', 'd', 3, 0, 0, 0, 1, 2, 3, 0}));
  push_chunk(list, {'e', 'f', 'g', 'h'}, Bytes{});
  EXPECT_EQ(list.size(), 20u);

  struct Case {
    Bytes bytes;
    std::size_t width;
    std::string expected;
  };
  // fixed_str stops at the first zero byte or at the width, whichever comes first, and accepts a
  // width beyond the bytes it has. White space at the end goes, and bytes that aren't valid UTF-8,
  // a character cut short included, become U+FFFD (EF BF BD).
  const Case cases[] = {
      {{'a', 'b', 0, 'c'}, 4, "ab"},
      {{'a', 'b', 'c'}, 2, "ab"},
      {{'a', ' ', ' ', '\t'}, 4, "a"},
      {{'x', 0xFF, 'y'}, 3, "x\xEF\xBF\xBDy"},
      {{0xC3, 0xA9}, 2, "\xC3\xA9"},
      {{'z', 0xC3}, 2, "z\xEF\xBF\xBD"},
      {{'q', 0xE2, 0x80, 0xAF}, 4, "q"},  // U+202F narrow no-break space is white space
      {{'a'}, 10, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_str(c.bytes, c.width), c.expected);
}

// Every bit depth reads back the exact quantised samples, in memory.
TEST(WavRoundTrip, EveryBitDepthReadsBackExactly) {
  // `step` is the value of one integer unit, 2^-15 for 16 bits. A step of 0 marks float, where
  // samples must come back unchanged.
  struct Case {
    BitDepth depth;
    SampleKind kind;
    double step;
  };
  for (const Case c : {Case{BitDepth::Int16, SampleKind::Int16, 0x1p-15}, Case{BitDepth::Int24, SampleKind::Int24, 0x1p-23},
                       Case{BitDepth::Int32, SampleKind::Int32, 0x1p-31}, Case{BitDepth::Float32, SampleKind::Float32, 0}}) {
    for (std::size_t channels : {1u, 2u, 3u}) {
      // An odd frame count makes some 24-bit data odd as well: mono gives 5001 * 3 = 15003 bytes,
      // so the pad byte is covered too.
      const AudioBuffer buffer = signal_buffer(channels, 5001);
      auto file = encode(buffer, c.depth, false, std::nullopt, false, false, 0);
      ASSERT_TRUE(file);
      ASSERT_TRUE(is_wav(*file));
      auto parsed = parse(*file);
      ASSERT_TRUE(parsed);
      const auto& pcm = std::get<ParsedPcm>(*parsed);
      EXPECT_EQ(pcm.info.frames, 5001u);
      EXPECT_EQ(pcm.info.channels, channels);
      EXPECT_EQ(pcm.info.sample_rate, 48000u);
      EXPECT_EQ(pcm.info.sample_kind, c.kind);
      EXPECT_EQ(pcm.info.format, FileFormat::Wav);
      EXPECT_FALSE(pcm.info.bwf);
      auto decoded = decode(*file, pcm);
      ASSERT_TRUE(decoded);
      ASSERT_EQ(decoded->channels.size(), channels);
      for (std::size_t ch = 0; ch < channels; ++ch) {
        // One quantizer per channel, with dither off. The expected values come from the library's
        // own Quantizer, so this test checks how samples are stored and read, not the rounding
        // rule itself.
        auto q = pcm::Quantizer(bits_of(c.depth), false, 0);
        for (std::size_t t = 0; t < 5001; ++t) {
          const float in = buffer.channels[ch][t];
          // The product is formed in double and rounded to float once, at the end. This matters
          // for 32-bit samples, which have more digits than a float can hold.
          const float expected = c.step == 0 ? in : static_cast<float>(q.quantize(in) * c.step);
          ASSERT_EQ(decoded->channels[ch][t], expected) << ch << ":" << t;
        }
      }
    }
  }
}

TEST(WavRoundTrip, SizesOfSmallFiles) {
  struct Case {
    std::size_t channels, frames;
    BitDepth depth;
    std::size_t total;
    std::uint32_t riff_size, data_size;
  };
  // The total is the header length plus the data and its pad byte: 24-bit mono with one frame is
  // 104 + 3 + 1 = 108. The RIFF size is 8 less than the total, here 100.
  const Case cases[] = {
      {2, 3, BitDepth::Int16, 92, 84, 12},
      {2, 1, BitDepth::Int24, 110, 102, 6},
      {1, 1, BitDepth::Int24, 108, 100, 3},  // odd data: one pad byte, counted by RIFF only
      {1, 2, BitDepth::Float32, 124, 116, 8},
  };
  for (const auto& c : cases) {
    auto file = encode(signal_buffer(c.channels, c.frames), c.depth, false, std::nullopt, false, false, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), c.total);
    EXPECT_EQ(u32_at(*file, 4), c.riff_size);
    // Finds the size field of the data chunk from the end: back over the samples, the pad byte if
    // there is one, and the field's own 4 bytes. For the odd case that is 108 - 3 - 1 - 4 = 100.
    EXPECT_EQ(u32_at(*file, c.total - c.data_size - (c.data_size % 2) - 4), c.data_size);
  }
}

// Dither must come out the same on each encode of the same input, so files can be compared byte by
// byte. The comparison with `plain` shows that dither was applied at all.
TEST(WavRoundTrip, DitherRepeats) {
  const AudioBuffer buffer = signal_buffer(2, 3000);
  auto a = encode(buffer, BitDepth::Int16, true, std::nullopt, false, false, 0);
  auto b = encode(buffer, BitDepth::Int16, true, std::nullopt, false, false, 0);
  auto plain = encode(buffer, BitDepth::Int16, false, std::nullopt, false, false, 0);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *plain);
}

// Covers data sizes that are zero, wrong or given elsewhere. A size of 0 is ambiguous: it may be
// an empty chunk or a recording that was never finished. The reader decides by whether proper
// chunks follow up to the end and whether the RIFF size matches.
TEST(WavRead, DataSizeCorners) {
  const Bytes fmt = fmt_chunk(1, 1, 8000, 16);
  // The samples 1, 2, 3, 4 in 16 bits. The first decodes to 1/32768, the default of `first`, so
  // cases that start elsewhere in the file must give their own value.
  const Bytes samples = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t frames;
    float first = 1.0f / 32768.0f;
  };
  std::vector<Case> cases;
  {  // size 0, RIFF size right, sample bytes that are no chunk: all of it is data
    // Read as a chunk header, these bytes would declare a size of 0x00040003 = 262147, far past
    // the end, so they can't be a chunk.
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", samples, 0u);
    cases.push_back({"zero size, unfinished", riff(chunks), 4});
  }
  {  // size 0 followed by a LIST ending exactly at the end: empty data
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", {}, 0u);
    put_chunk(chunks, "LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x', 0});
    cases.push_back({"zero size, clean chain", riff(chunks), 0});
  }
  {  // the same chain but a RIFF size that does not match: all of it is data
    // The LIST chunk itself is then taken as audio: 8 header bytes and 4 of body are 12 bytes, or
    // 6 frames, the first made of the letters L and I.
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", {}, 0u);
    put_chunk(chunks, "LIST", {'I', 'N', 'F', 'O'});
    cases.push_back({"zero size, wrong RIFF size", riff(chunks, "RIFF", 4), 6, ('L' | ('I' << 8)) / 32768.0f});
  }
  {  // RF64 without ds64 and size 0xFFFFFFFF: everything after the header
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", samples, 0xFFFFFFFFu);
    cases.push_back({"rf64 without ds64", riff(chunks, "RF64", 0xFFFFFFFFu), 4});
  }
  {  // RF64 with ds64 naming 2 frames of data
    Bytes ds64(28, 0);
    // Byte 8 is the low byte of the 64-bit data size, after the 8 bytes of the RIFF size. It says
    // 4 bytes, so 2 frames are read although 8 bytes follow.
    ds64[8] = 4;
    Bytes chunks;
    put_chunk(chunks, "ds64", ds64);
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", samples, 0xFFFFFFFFu);
    cases.push_back({"rf64 with ds64", riff(chunks, "BW64", 0xFFFFFFFFu), 2});
  }
  {  // RF64 with size 0: empty
    // Unlike in a RIFF file, a zero here is taken at its word, even though sample bytes follow.
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", samples, 0u);
    cases.push_back({"rf64 zero size", riff(chunks, "RF64", 0xFFFFFFFFu), 0});
  }
  {  // declared larger than the file: what is there, whole frames only
    Bytes chunks;
    // Five bytes are present of the 1000 declared. They hold two whole 16-bit frames, and the
    // fifth byte is left out.
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", {1, 0, 2, 0, 3}, 1000u);
    cases.push_back({"oversized data", riff(chunks), 2});
  }
  {  // an odd-sized chunk is followed by its pad byte
    Bytes chunks;
    // Three bytes of body and one of padding: a reader that stepped over the size alone would look
    // for fmt one byte too early.
    put_chunk(chunks, "junk", {1, 2, 3});
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", samples);
    cases.push_back({"after an odd chunk", riff(chunks), 4});
  }
  {  // only the first data chunk counts
    Bytes chunks;
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", {1, 0});
    put_chunk(chunks, "data", samples);
    cases.push_back({"two data chunks", riff(chunks), 1});
  }
  for (const auto& c : cases) {
    auto parsed = parse(c.file);
    // The text after `<<` is evaluated only when the assertion fails, so error() isn't asked of a
    // good result.
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().display();
    const auto& pcm = std::get<ParsedPcm>(*parsed);
    EXPECT_EQ(pcm.info.frames, c.frames) << c.name;
    auto decoded = decode(c.file, pcm);
    ASSERT_TRUE(decoded) << c.name;
    // decode must produce as many frames as parse announced, also when that is 0.
    EXPECT_EQ(decoded->frames(), c.frames) << c.name;
    // With no frames the channel is empty and has no first sample to look at.
    if (c.frames > 0) {
      EXPECT_EQ(decoded->channels[0][0], c.first) << c.name;
    }
  }
}

TEST(WavRead, StoredForms) {
  struct Case {
    const char* name;
    Bytes fmt;
    Bytes data;
    SampleKind kind;
    std::uint64_t bytes_per_sample;
    float first;
  };
  // The extensible form by hand: 16 plain bytes, cbSize 22, valid bits, mask and the 16-byte
  // sub-format, whose first two bytes hold code 1 for PCM.
  Bytes extensible = fmt_chunk(0xFFFE, 1, 8000, 24);
  put_u16(extensible, 22);
  put_u16(extensible, 20);  // 20 valid bits in 24
  put_u32(extensible, 4);
  extensible.insert(extensible.end(), {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});
  Bytes ambisonic = fmt_chunk(0xFFFE, 1, 8000, 32);
  put_u16(ambisonic, 22);
  put_u16(ambisonic, 0);  // 0 valid bits count as 32
  put_u32(ambisonic, 0);
  // The sub-format starts with code 3 for float, but its tail differs from the one in
  // `extensible`. The file must still be read as float.
  ambisonic.insert(ambisonic.end(), {3, 0, 0, 0, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0, 0, 0});
  const double half = -0.5;
  Bytes f64(8);
  // Copies the host's own bytes, which match the order in the file on a little-endian machine.
  std::memcpy(f64.data(), &half, 8);
  // Integers are scaled by their container, not by their valid bits: 0x4000 in 2 bytes is 16384 /
  // 32768 = 0.5 even for 12-bit samples. 8-bit samples are unsigned around 128, so 0 becomes (0 -
  // 128) / 128 = -1. In the last case the declared 5 bytes per frame would leave no whole frame in
  // 4 bytes; the computed 4 give one.
  const Case cases[] = {
      {"8-bit offset binary", fmt_chunk(1, 1, 8000, 8), {0x00}, SampleKind::Int8, 1, -1.0f},
      {"12-bit in 2 bytes", fmt_chunk(1, 1, 8000, 12), {0x00, 0x40}, SampleKind::Int16, 2, 0.5f},
      {"20 valid of 24", extensible, {0x00, 0x00, 0x40}, SampleKind::Int24, 3, 0.5f},
      {"ambisonic float", ambisonic, {0, 0, 0x80, 0x3F}, SampleKind::Float32, 4, 1.0f},
      {"64-bit float", fmt_chunk(3, 1, 8000, 64), f64, SampleKind::Float64, 8, -0.5f},
      {"block align 5 for 16-bit stereo", fmt_chunk(1, 2, 8000, 16, 5), {0, 0x40, 0, 0xC0}, SampleKind::Int16, 2, 0.5f},
  };
  for (const auto& c : cases) {
    Bytes chunks;
    put_chunk(chunks, "fmt ", c.fmt);
    put_chunk(chunks, "data", c.data);
    const Bytes file = riff(chunks);
    auto parsed = parse(file);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().display();
    const auto& pcm = std::get<ParsedPcm>(*parsed);
    EXPECT_EQ(pcm.info.sample_kind, c.kind) << c.name;
    EXPECT_EQ(pcm.layout.bytes_per_sample, c.bytes_per_sample) << c.name;
    EXPECT_EQ(pcm.info.frames, 1u) << c.name;
    auto decoded = decode(file, pcm);
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(decoded->channels[0][0], c.first) << c.name;
  }
}

// parse logs through spdlog's default logger, so the test puts its own in that place and reads the
// message from a string stream.
TEST(WavRead, DisagreeingBlockAlignIsLoggedAndReplaced) {
  std::ostringstream lines;
  auto previous = spdlog::default_logger();
  auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(lines));
  // The level lets low-level messages through and the pattern prints the bare text without a time
  // stamp, so the line can be compared exactly.
  capture->set_level(spdlog::level::debug);
  capture->set_pattern("%v");
  spdlog::set_default_logger(capture);
  Bytes chunks;
  put_chunk(chunks, "fmt ", fmt_chunk(1, 2, 8000, 16, 5));
  put_chunk(chunks, "data", {0, 0x40, 0, 0xC0, 0, 0x20, 0, 0x10});
  auto parsed = parse(riff(chunks));
  // Restored before the first assertion: a failing ASSERT leaves the test at once, and the default
  // logger would go on writing to `lines` after it is gone.
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(parsed);
  // Eight bytes at the computed 4 per frame are 2 frames; at the declared 5 there would be just
  // one.
  EXPECT_EQ(std::get<ParsedPcm>(*parsed).info.frames, 2u);
  EXPECT_EQ(lines.str(), "[davud_audio_io::wav] WAV block_align 5 disagrees with computed 4; using computed\n");
}

// A file whose samples the parser doesn't decode isn't an error: parse returns the OtherEncoding
// alternative, which carries the bext metadata along.
TEST(WavRead, OtherEncodingsKeepTheirBext) {
  Bytes bext(602, 0);
  std::memcpy(bext.data(), "kept", 4);
  Bytes unknown_sub = fmt_chunk(0xFFFE, 1, 8000, 16);
  put_u16(unknown_sub, 22);
  put_u16(unknown_sub, 16);
  put_u32(unknown_sub, 4);
  // Sixteen equal bytes form a sub-format that is neither PCM nor float.
  unknown_sub.insert(unknown_sub.end(), 16, 0x42);
  for (const Bytes& fmt : {fmt_chunk(2, 1, 8000, 4), fmt_chunk(7, 1, 8000, 8), unknown_sub}) {
    Bytes chunks;
    put_chunk(chunks, "bext", bext);
    put_chunk(chunks, "fmt ", fmt);
    put_chunk(chunks, "data", {1, 2, 3, 4});
    auto parsed = parse(riff(chunks));
    ASSERT_TRUE(parsed);
    const auto* other = std::get_if<OtherEncoding>(&*parsed);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->bwf);
    EXPECT_EQ(other->bwf->description, "kept");
  }
  // A bext shorter than 346 bytes gives no metadata.
  Bytes chunks;
  // The fields up to the end of the time reference take 338 + 8 = 346 bytes, so 345 is one byte
  // short.
  put_chunk(chunks, "bext", Bytes(345, 'x'));
  put_chunk(chunks, "fmt ", fmt_chunk(2, 1, 8000, 4));
  put_chunk(chunks, "data", {1, 2, 3, 4});
  EXPECT_FALSE(std::get<OtherEncoding>(*parse(riff(chunks))).bwf);
}

// Each case breaks one thing and expects the exact error. Several have no data chunk either, yet
// must report the fault in fmt, so faults there take precedence over missing audio.
TEST(WavRead, BadInputGivesItsExactError) {
  const Bytes good_fmt = fmt_chunk(1, 2, 8000, 16);
  auto file_with = [](std::initializer_list<std::pair<const char*, Bytes>> list) {
    Bytes chunks;
    for (const auto& [id, body] : list) put_chunk(chunks, id, body);
    return riff(chunks);
  };
  Bytes short_ext = fmt_chunk(0xFFFE, 1, 8000, 16);
  // An extensible fmt body needs 16 + 2 + 22 = 40 bytes; 30 cover the plain part and stop inside
  // the extension.
  short_ext.resize(30);
  Bytes low_cb = fmt_chunk(0xFFFE, 1, 8000, 16);
  put_u16(low_cb, 21);
  // Filled up to the full 40 bytes, so cbSize is the one thing that can be refused before the
  // sub-format matters.
  low_cb.resize(40, 0);
  Bytes big_valid = fmt_chunk(0xFFFE, 1, 8000, 16);
  put_u16(big_valid, 22);
  put_u16(big_valid, 17);
  big_valid.resize(40, 0);
  Bytes oversized_fmt_claim;
  // The chunk claims far more than the file holds, so it counts as no fmt chunk rather than as a
  // short one.
  put_chunk(oversized_fmt_claim, "fmt ", good_fmt, 0xFFFFFFF0u);

  struct Case {
    const char* name;
    Bytes file;
    AudioError error;
  };
  // The case of 0 bits passes a block align of 2 itself, because the computed one would be (0 + 7)
  // / 8 = 0.
  const Case cases[] = {
      {"empty", {}, AudioError::malformed("not a RIFF/RF64 WAVE file")},
      {"11 bytes", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, AudioError::malformed("not a RIFF/RF64 WAVE file")},
      {"garbage", Bytes(64, 0x5A), AudioError::malformed("not a RIFF/RF64 WAVE file")},
      {"AVI", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, AudioError::malformed("not a RIFF/RF64 WAVE file")},
      {"header only", riff({}), AudioError::malformed("WAV has no fmt chunk")},
      {"zero-size fmt", file_with({{"fmt ", {}}, {"data", {}}}), AudioError::malformed("fmt chunk too short")},
      {"13-byte fmt", file_with({{"fmt ", Bytes(13, 1)}}), AudioError::malformed("fmt chunk too short")},
      {"oversized fmt claim", riff(oversized_fmt_claim), AudioError::malformed("WAV has no fmt chunk")},
      {"short extensible", file_with({{"fmt ", short_ext}}), AudioError::malformed("WAVE_FORMAT_EXTENSIBLE fmt chunk too short")},
      {"cbSize 21", file_with({{"fmt ", low_cb}}), AudioError::malformed("WAVE_FORMAT_EXTENSIBLE cbSize is below 22")},
      {"valid bits 17 of 16", file_with({{"fmt ", big_valid}}),
       AudioError::malformed("WAVE_FORMAT_EXTENSIBLE valid bits exceed the container size")},
      {"zero channels", file_with({{"fmt ", fmt_chunk(1, 0, 8000, 16)}, {"data", {}}}), AudioError::malformed("WAV declares zero channels")},
      {"zero rate", file_with({{"fmt ", fmt_chunk(1, 2, 0, 16)}, {"data", {}}}), AudioError::malformed("WAV declares a zero sample rate")},
      {"float 24", file_with({{"fmt ", fmt_chunk(3, 1, 8000, 24)}, {"data", {}}}), AudioError::unsupported("WAV format 3 with 24 bits per sample")},
      {"pcm 0 bits", file_with({{"fmt ", fmt_chunk(1, 1, 8000, 0, 2)}, {"data", {}}}), AudioError::unsupported("WAV format 1 with 0 bits per sample")},
      {"pcm 40 bits", file_with({{"fmt ", fmt_chunk(1, 1, 8000, 40)}, {"data", {}}}), AudioError::unsupported("WAV format 1 with 40 bits per sample")},
      {"no data", file_with({{"fmt ", good_fmt}}), AudioError::malformed("WAV has no data chunk")},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.file);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error(), c.error) << c.name << ": " << parsed.error().display();
  }
}

TEST(WavRead, TruncatedFilesGiveTheirExactError) {
  // 16-bit stereo: RIFF header 0-11, JUNK 12-47, fmt 48-71, data header 72-79.
  auto file = encode(signal_buffer(2, 100), BitDepth::Int16, false, std::nullopt, false, false, 0);
  ASSERT_TRUE(file);
  struct Case {
    std::size_t length;
    std::optional<AudioError> error;
    std::uint64_t frames;
  };
  // A chunk counts once it is there in full: 60 bytes end inside fmt, 72 end right after it, and
  // 79 miss the last byte of the data header. From 80 on the file is readable, and 80 + 4 * 37 + 3
  // bytes hold 37 whole frames and 3 bytes that are dropped.
  const Case cases[] = {
      {11, AudioError::malformed("not a RIFF/RF64 WAVE file"), 0},
      {12, AudioError::malformed("WAV has no fmt chunk"), 0},
      {30, AudioError::malformed("WAV has no fmt chunk"), 0},
      {60, AudioError::malformed("WAV has no fmt chunk"), 0},
      {72, AudioError::malformed("WAV has no data chunk"), 0},
      {79, AudioError::malformed("WAV has no data chunk"), 0},
      {80, std::nullopt, 0},
      {80 + 4 * 37 + 3, std::nullopt, 37},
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

// Feeds the parser damaged input in two ways, every possible cut and random changes in the header.
// Results of the second part are ignored, as changed bytes may still form a valid file.
TEST(WavRead, TruncatedAndMutatedFilesNeverCrash) {
  const AudioBuffer buffer = signal_buffer(2, 300);
  BwfInfo info;
  info.description = "mutations";
  auto file = encode(buffer, BitDepth::Int24, false, info, false, false, 0);
  ASSERT_TRUE(file);
  // Every prefix: an error or fewer frames, never more than written.
  for (std::size_t n = 0; n <= file->size(); ++n) {
    const std::span<const std::uint8_t> prefix(file->data(), n);
    auto parsed = parse(prefix);
    // An error is a fine answer for a cut file, so only prefixes that parse are looked at further.
    if (!parsed) continue;
    if (const auto* pcm = std::get_if<ParsedPcm>(&*parsed)) {
      EXPECT_LE(pcm->info.frames, 300u);
      // decode gets the same prefix as parse, since the frame count in `pcm` was worked out from
      // those bytes.
      auto decoded = decode(prefix, *pcm);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->frames(), pcm->info.frames);
    }
  }
  // Random byte changes in the header area.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // Starts again from the good file each round, so damage doesn't pile up. The fixed seed makes
    // a failing round repeatable.
    Bytes mutated = *file;
    const int changes = 1 + static_cast<int>(random() % 4);
    // The header is 104 + 610 = 714 bytes long here, so 760 covers all of it and the first 46
    // bytes of audio.
    for (int i = 0; i < changes; ++i) mutated[random() % 760] = static_cast<std::uint8_t>(random());
    auto parsed = parse(mutated);
    (void)check_chunks(mutated, 0);
    if (parsed) {
      if (const auto* pcm = std::get_if<ParsedPcm>(&*parsed)) (void)decode(mutated, *pcm);
    }
  }
}

// check_chunks walks the chunks and refuses those that claim more than the file holds, also inside
// INFO lists. Audio is the exception: a data chunk may run past the end, because a recording cut
// short is still worth reading.
TEST(WavCheckChunks, ChunksAndInfoEntriesMustFitTheFileBeforeTheAudioAndAfterIt) {
  Bytes huge_entry = {'I', 'N', 'A', 'M'};
  put_u32(huge_entry, 1000);
  // The entry claims 1000 bytes but is 168 long with its header. The LIST around it gets its true
  // size, so only a check of the entries can notice.
  huge_entry.resize(200 - 32, 'x');
  Bytes fine_entry = {'I', 'N', 'A', 'M'};
  put_u32(fine_entry, 3);
  fine_entry.insert(fine_entry.end(), {'a', 'b', 'c', 0});
  auto info = [](const Bytes& entries) {
    Bytes list = {'I', 'N', 'F', 'O'};
    list.insert(list.end(), entries.begin(), entries.end());
    return list;
  };
  const Bytes audio(16, 0);
  const Bytes four = {1, 2, 3, 4};
  const auto entry_too_large = AudioError::malformed("a WAV INFO entry is larger than the file");
  const auto list_too_large = AudioError::malformed("a WAV `LIST` chunk is larger than the file");

  struct Case {
    const char* name;
    std::function<Bytes()> file;
    std::optional<AudioError> error;
  };
  // The LIST with size 3 has no room for its 4-byte type, which ends the walk without an error, so
  // the bad entry inside goes unseen. In the same way, data of size 0 hides the LIST after it that
  // claims too much.
  const std::vector<Case> cases = {
      {"an INFO entry past the end", [&] { Bytes c; put_chunk(c, "LIST", info(huge_entry)); return riff(c); },
       entry_too_large},
      {"the same after the audio, which the library reads on to",
       [&] { Bytes c; put_chunk(c, "data", audio); put_chunk(c, "LIST", info(huge_entry)); return riff(c); },
       entry_too_large},
      {"entries that fit", [&] { Bytes c; put_chunk(c, "LIST", info(fine_entry)); put_chunk(c, "data", audio);
                                 return riff(c); },
       std::nullopt},
      {"a LIST below 4 bytes ends the check",
       [&] { Bytes c; put_chunk(c, "LIST", info(huge_entry), 3); return riff(c); }, std::nullopt},
      {"a LIST that claims more than the file",
       [&] { Bytes c; put_chunk(c, "LIST", info(fine_entry), 0xF4000000u); return riff(c); }, list_too_large},
      {"the same after the audio",
       [&] { Bytes c; put_chunk(c, "data", audio); put_chunk(c, "LIST", info(fine_entry), 0xF4000000u);
             return riff(c); },
       list_too_large},
      {"a chunk of unprintable id past the end",
       [&] { Bytes c; put_chunk(c, "\x01\x02\x03\x04", four, 1u << 30); return riff(c); },
       AudioError::malformed("a WAV chunk is larger than the file")},
      {"audio that runs past the end, as a recording cut short",
       [&] { Bytes c; put_chunk(c, "data", audio, 1u << 20); return riff(c); }, std::nullopt},
      {"audio of size 0 ends the walk, as a stream's does",
       [&] { Bytes c; put_chunk(c, "data", {}); put_chunk(c, "LIST", info(fine_entry), 0xF4000000u);
             return riff(c); },
       std::nullopt},
      {"RF64 audio skipped by its ds64 size",
       [&] {
         // RIFF size, data size, frames (64 bits each), then an empty table.
         Bytes ds64;
         // Seven 32-bit words, low half first, make the 28 bytes of ds64. Only the data size is
         // set, to 16.
         for (std::uint32_t half : {0u, 0u, static_cast<std::uint32_t>(audio.size()), 0u, 0u, 0u, 0u}) {
           put_u32(ds64, half);
         }
         Bytes c;
         put_chunk(c, "ds64", ds64);
         // The 32-bit size says to look in ds64. The walk must use the 16 from there to step over
         // the audio and reach the LIST behind it; otherwise the bad entry would be missed.
         c.insert(c.end(), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF});
         c.insert(c.end(), audio.begin(), audio.end());
         put_chunk(c, "LIST", info(huge_entry));
         return riff(c, "RF64", 0xFFFFFFFFu);
       },
       entry_too_large},
  };
  for (const Case& c : cases) {
    const auto checked = check_chunks(c.file(), 0);
    if (c.error) {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().display();
    }
  }
}

// Checks where the walk starts and how it steps over an ADPCM fmt. The LIST with an entry that is
// too large serves as a marker: an error means that the walk reached it.
TEST(WavCheckChunks, TheWalkStartsAtTheHeaderAndFollowsTheLibrarysCountOfAnAdpcmFormat) {
  Bytes huge_entry = {'I', 'N', 'A', 'M'};
  put_u32(huge_entry, 1000);
  huge_entry.resize(200 - 32, 'x');
  Bytes list = {'I', 'N', 'F', 'O'};
  list.insert(list.end(), huge_entry.begin(), huge_entry.end());
  Bytes chunks;
  put_chunk(chunks, "LIST", list);
  const Bytes bad = riff(chunks);

  // At an offset, with junk before the header, and offsets past the end.
  Bytes shifted(1000, 0xEE);
  shifted.insert(shifted.end(), bad.begin(), bad.end());
  // The offset points at the RIFF header itself. Where no header is found, as in the two checks
  // below, there is nothing to walk and the result is success.
  EXPECT_FALSE(check_chunks(shifted, 1000));
  EXPECT_TRUE(check_chunks(shifted, 0));         // no WAVE there
  EXPECT_TRUE(check_chunks(shifted, 1u << 30));  // beyond the bytes

  // A fmt of an ADPCM tag counts 18 + cbSize, not its declared size, when the
  // walk looks for the next chunk.
  Bytes adpcm = fmt_chunk(2, 1, 8000, 4);
  // cbSize 2 and two more bytes make a body of 18 + 2 = 20 bytes.
  put_u16(adpcm, 2);
  adpcm.insert(adpcm.end(), {0, 0});
  Bytes with_fmt;
  // The file is 12 + 28 + 180 = 220 bytes long, and stepping by the declared 200 would lead to 12
  // + 8 + 200 = 220, exactly the end. The walk would then miss the LIST and report success, so the
  // error below proves that it used 20.
  put_chunk(with_fmt, "fmt ", adpcm, 200);  // wrong size; the walk uses 20
  put_chunk(with_fmt, "LIST", list);
  EXPECT_FALSE(check_chunks(riff(with_fmt), 0));
}

// Writing block by block must give the same bytes as one encode call. That requires dither to run
// on across blocks, and the final header to land where the writer began, not at the start of the
// file. 10007 frames of 9 bytes are an odd 90063, so finish has to add the pad byte as well.
TEST(WavWriter, StreamingEqualsInMemoryAndRespectsTheStartOffset) {
  const AudioBuffer buffer = signal_buffer(3, 10007, 44100);
  BwfInfo info;
  info.originator = "davud";
  auto expected = encode(buffer, BitDepth::Int24, true, info, false, true, 0x107);
  ASSERT_TRUE(expected);

  const std::string path = test_tools::tmp_path("wav_stream.wav");
  auto file = Out::create_file(path);
  ASSERT_TRUE(file);
  const Bytes prefix = {'p', 'r', 'e'};
  // Three bytes already in the file shift the start of the WAV. They must survive the header
  // update.
  ASSERT_TRUE(file->write_all(prefix));
  auto writer = Writer::create(std::move(*file), 3, 44100, BitDepth::Int24, true, info, true, 0x107);
  ASSERT_TRUE(writer);
  const auto views = buffer.views();
  for (std::size_t at = 0; at < 10007; at += 1000) {
    // The last block is shorter: 10007 - 10000 = 7 frames.
    const std::size_t n = std::min<std::size_t>(1000, 10007 - at);
    std::vector<std::span<const float>> part;
    for (const auto& v : views) part.push_back(v.subspan(at, n));
    ASSERT_TRUE(writer->check_room(n));
    ASSERT_TRUE(writer->write(part, n));
  }
  auto out = std::move(*writer).finish();
  ASSERT_TRUE(out);
  // After the header update the position must be back at the end of the file, so that a caller can
  // go on writing behind it.
  EXPECT_EQ(out->position().value(), prefix.size() + expected->size());
  Bytes want = prefix;
  want.insert(want.end(), expected->begin(), expected->end());
  *out = Out::memory();  // closes the file
  EXPECT_EQ(test_tools::read_file(path), want);
}

// /dev/full is a Linux device that opens normally and refuses written bytes with "no space left".
// Output is buffered, so the error shows up only when the buffer has to be written out.
TEST(WavWriter, FailedOutputFailsForGoodButHeaderErrorsDoNot) {
  auto full = Out::create_file("/dev/full");
  ASSERT_TRUE(full);
  auto writer = Writer::create(std::move(*full), 2, 48000, BitDepth::Int16, false, std::nullopt, false, 0);
  ASSERT_TRUE(writer);  // the header is still in the buffer
  const std::vector<float> block(100000, 0.1f);
  const std::vector<std::span<const float>> channels = {block, block};

  // A header error writes nothing and leaves the writer healthy.
  auto too_big = writer->write(channels, std::uint64_t{1} << 62);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), AudioError::too_large("data size overflow"));
  EXPECT_FALSE(writer->failed());

  ASSERT_TRUE(writer->write(channels, 10));  // fits the buffer
  // 100000 stereo frames are 400000 bytes, too many for the buffer, and the device is reached for
  // the first time.
  auto second = writer->write(channels, 100000);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, AudioErrorKind::Io);
  EXPECT_EQ(second.error().io, std::errc::no_space_on_device);
  EXPECT_TRUE(writer->check_room(10));  // the header check ignores the failed flag
  // The first failure reports the system error; after it, writes and finish return this fixed
  // error instead, so a damaged file can't pass for a finished one.
  EXPECT_EQ(writer->write(channels, 10).error(), failed_write_error());
  EXPECT_EQ(std::move(*writer).finish().error(), failed_write_error());
}

TEST(WavWriter, AnUnfinishedFileReadsAllItsSamples) {
  Out memory = Out::memory();
  auto writer = Writer::create(std::move(memory), 1, 8000, BitDepth::Int16, false, std::nullopt, false, 0);
  ASSERT_TRUE(writer);
  // These values are exact in 16 bits (16384, -16384 and 8192), so the samples read back can be
  // compared with ==.
  const std::vector<float> samples = {0.5f, -0.5f, 0.25f};
  const std::vector<std::span<const float>> channels = {samples};
  ASSERT_TRUE(writer->write(channels, 3));
  // Take the bytes as they are, without finishing: the header says 0 frames.
  auto finished = std::move(*writer).finish();
  ASSERT_TRUE(finished);
  Bytes bytes = finished->take_bytes();
  auto placeholder = header(1, 8000, 16, false, std::nullopt, false, 0, 0, false);
  // A header for 0 frames has the same 80 bytes as the final one, so copying it over the start
  // gives the state before the sizes were filled in. Its data size is 0 and its RIFF size doesn't
  // match; the 6 bytes of audio are too few for a chunk header, so parse takes them all as
  // samples.
  std::copy(placeholder->begin(), placeholder->end(), bytes.begin());
  auto parsed = parse(bytes);
  ASSERT_TRUE(parsed);
  auto decoded = decode(bytes, std::get<ParsedPcm>(*parsed));
  EXPECT_EQ(decoded->channels[0], samples);
}

TEST(WavWriter, RefusesBadLayouts) {
  EXPECT_EQ(Writer::create(Out::memory(), 0, 48000, BitDepth::Int16, false, std::nullopt, false, 0).error(),
            AudioError::encode("buffer has no channels"));
  EXPECT_EQ(Writer::create(Out::memory(), 2, 0, BitDepth::Int16, false, std::nullopt, false, 0).error(),
            AudioError::encode("sample rate is 0"));
  // 20000 channels of 4 bytes are 80000 bytes per frame, more than the 16-bit block align can
  // hold.
  EXPECT_EQ(Writer::create(Out::memory(), 20000, 48000, BitDepth::Int32, false, std::nullopt, false, 0).error(),
            AudioError::encode("too many channels for WAV"));
  AudioBuffer empty;
  // With a valid rate set, the missing channels are the one thing left to refuse.
  empty.sample_rate = 48000;
  EXPECT_EQ(encode(empty, BitDepth::Int16, false, std::nullopt, false, false, 0).error(),
            AudioError::encode("buffer has no channels"));
}

}  // namespace wav_test_detail
}  // namespace davud_audio_io::wav
