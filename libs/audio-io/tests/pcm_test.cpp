// Sample conversion: reading every stored form, quantising with the shared
// rounding rule, reproducible dither, interleaved writing.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "davud/audio-io/out.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io::pcm {
namespace pcm_test_detail {

using Bytes = std::vector<std::uint8_t>;

// Checks the path samples take in both directions: stored bytes through deinterleave into one
// float vector per channel, and floats through a Quantizer per output channel into
// write_interleaved. Expected values come from literal tables, from a second decoder written out
// in the test, or from the Quantizer itself used as reference for the writer. A Quantizer carries
// dither state from one sample to the next, so the dither tests depend on which object is reused
// and in what order. The remaining tests cover size limits, error values and the order in which a
// layout is validated.
struct ReadCase {
  const char* name;
  Bytes bytes;
  SampleLayout layout;
  float expected;
};

// Each case is one channel holding one sample, so a failure names a single layout. The layout
// fields are, in order, is_float, big_endian, offset_binary and bytes_per_sample.
TEST(Deinterleave, OneSampleOfEveryLayout) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bytes nan_bytes(4);
  // The memcpy patterns are in host byte order while their cases say big_endian false, so these
  // rows assume a little-endian host.
  std::memcpy(nan_bytes.data(), &nan, 4);
  Bytes huge(8);
  // Finite as a double but far beyond float range. The expected 0 means the finiteness check must
  // come after narrowing, not before.
  const double big = 1e300;
  std::memcpy(huge.data(), &big, 8);
  Bytes f64_half(8);
  const double half = 0.5;
  std::memcpy(f64_half.data(), &half, 8);
  // Integers are divided by half their range: bytes 00 80 read little-endian are 0x8000, or
  // -32768, and -32768 / 32768 is -1. Offset binary subtracts the midpoint first, so 0xFF is (255
  // - 128) / 128. The last two rows use widths with no decoder and still expect one silent sample,
  // not an error.
  const ReadCase cases[] = {
      {"16-bit 0x8000", {0x00, 0x80}, {false, false, false, 2}, -1.0f},
      {"16-bit 0x7FFF", {0xFF, 0x7F}, {false, false, false, 2}, 32767.0f / 32768.0f},
      {"8-bit offset 0x80", {0x80}, {false, false, true, 1}, 0.0f},
      {"8-bit offset 0x00", {0x00}, {false, false, true, 1}, -1.0f},
      {"8-bit offset 0xFF", {0xFF}, {false, false, true, 1}, 127.0f / 128.0f},
      {"24-bit BE 0x7FFFFF", {0x7F, 0xFF, 0xFF}, {false, true, false, 3}, 8388607.0f / 8388608.0f},
      {"24-bit LE -1", {0xFF, 0xFF, 0xFF}, {false, false, false, 3}, -1.0f / 8388608.0f},
      {"32-bit LE min", {0x00, 0x00, 0x00, 0x80}, {false, false, false, 4}, -1.0f},
      {"32-bit BE 1", {0x00, 0x00, 0x00, 0x01}, {false, true, false, 4}, static_cast<float>(0x1p-31)},
      {"16-bit BE 0x4000", {0x40, 0x00}, {false, true, false, 2}, 0.5f},
      {"float NaN", nan_bytes, {true, false, false, 4}, 0.0f},
      {"double 1e300", huge, {true, false, false, 8}, 0.0f},
      {"double 0.5", f64_half, {true, false, false, 8}, 0.5f},
      {"float BE 0.5", {0x3F, 0x00, 0x00, 0x00}, {true, true, false, 4}, 0.5f},
      {"float width 3", {1, 2, 3}, {true, false, false, 3}, 0.0f},
      {"int width 5", {1, 2, 3, 4, 5}, {false, false, false, 5}, 0.0f},
  };
  for (const auto& c : cases) {
    // UINT64_MAX as the frame limit leaves the byte count alone to decide the length.
    auto channels = deinterleave(c.bytes, c.layout, 1, UINT64_MAX);
    ASSERT_TRUE(channels) << c.name;
    ASSERT_EQ(channels->size(), 1u) << c.name;
    ASSERT_EQ((*channels)[0].size(), 1u) << c.name;
    // Exact comparison is right here: each expected value fits a float's 24-bit significand, even
    // 8388607 / 8388608.
    EXPECT_EQ((*channels)[0][0], c.expected) << c.name;
  }
}


// Long runs in every stored form and several channel counts, each sample
// judged by its bit pattern (so -0, subnormals and the NaN/infinity to 0 rule
// all count), with frame counts that leave remainders after any block size.
TEST(Deinterleave, LongRunsOfEveryLayoutKeepEverySampleBit) {
  struct Form {
    const char* name;
    SampleLayout layout;
  };
  const Form forms[] = {
      {"u8", {false, false, true, 1}},   {"s16le", {false, false, false, 2}}, {"s16be", {false, true, false, 2}},
      {"s24le", {false, false, false, 3}}, {"s24be", {false, true, false, 3}}, {"s32le", {false, false, false, 4}},
      {"s32be", {false, true, false, 4}}, {"f32le", {true, false, false, 4}},  {"f32be", {true, true, false, 4}},
      {"f64le", {true, false, false, 8}}, {"f64be", {true, true, false, 8}},
  };
  // One of each class a float can hold: NaN, both infinities, negative zero, a subnormal, the
  // largest magnitude and a plain value.
  const float specials32[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::max(), 1.0f};
  // 1e300 and -3.5e38 are finite doubles that overflow a float and must become 0, while 1e-310
  // underflows to zero.
  const double specials64[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                               1e300, -0.0, 1e-310, -3.5e38, 0.25};
  std::mt19937_64 random(24);
  for (const Form& form : forms) {
    for (const std::size_t channels : {1u, 2u, 3u, 6u}) {
      const std::size_t frames = 1037;
      const std::size_t n = form.layout.bytes_per_sample;
      // n / 2 is less than one sample, so the extra bytes can never complete a frame. For the
      // 1-byte form it is 0 and nothing is appended.
      Bytes bytes(frames * channels * n + n / 2);  // a partial frame at the end is ignored
      std::vector<std::vector<std::uint32_t>> expected(channels, std::vector<std::uint32_t>(frames));
      for (std::size_t i = 0; i < frames * channels; ++i) {
        std::uint64_t raw = random();
        // Puts a special at samples 5, 102, 199 and so on. Even the mono run of 1037 samples has
        // 11 such places, so each of the seven specials appears at least once.
        if (i % 97 == 5) {
          const std::size_t k = (i / 97) % 7;
          // For integer forms the pattern is only more raw bits. The double NaN has zero low bits,
          // which the integer branch below turns into the most negative value.
          raw = n == 4 ? std::bit_cast<std::uint32_t>(specials32[k]) : std::bit_cast<std::uint64_t>(specials64[k]);
        }
        float value = 0.0f;
        if (form.layout.is_float && n == 4) {
          const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
          value = std::isfinite(f) ? f : 0.0f;
        } else if (form.layout.is_float) {
          // Narrow first, then test: 1e300 becomes infinity as a float and so 0.
          const auto f = static_cast<float>(std::bit_cast<double>(raw));
          value = std::isfinite(f) ? f : 0.0f;
        } else {
          const int bits = static_cast<int>(8 * n);
          // Maps the low bits evenly onto the signed range. For 16 bits, 0x0000 gives -32768 and
          // 0xFFFF gives 32767.
          const std::int64_t v =
              static_cast<std::int64_t>(raw & ((std::uint64_t{1} << bits) - 1)) - (std::int64_t{1} << (bits - 1));
          // A double holds even a 32-bit integer exactly, so the only rounding is the final cast
          // to float. Scaling in float could round differently and break the bit comparison.
          value = static_cast<float>(std::ldexp(static_cast<double>(v), 1 - bits));
          // Re-encodes v as the bytes to store. Offset binary is two's complement with the top bit
          // flipped: for 8 bits, -128 is 0x80 and becomes 0x00. Bits above the sample width are
          // dropped by the byte loop.
          raw = static_cast<std::uint64_t>(v) ^ (form.layout.offset_binary ? std::uint64_t{1} << (bits - 1) : 0);
        }
        // i counts interleaved samples, so the remainder is the channel and the quotient the
        // frame: with 3 channels, sample 7 is channel 1 of frame 2.
        expected[i % channels][i / channels] = std::bit_cast<std::uint32_t>(value);
        for (std::size_t b = 0; b < n; ++b) {
          const auto byte = static_cast<std::uint8_t>(raw >> (8 * b));
          // b counts from the least significant byte; big-endian forms mirror the position, so for
          // n = 3 byte 0 lands at offset 2.
          bytes[i * n + (form.layout.big_endian ? n - 1 - b : b)] = byte;
        }
      }
      auto decoded = deinterleave(bytes, form.layout, channels, UINT64_MAX);
      ASSERT_TRUE(decoded) << form.name;
      ASSERT_EQ(decoded->size(), channels) << form.name;
      for (std::size_t c = 0; c < channels; ++c) {
        ASSERT_EQ((*decoded)[c].size(), frames) << form.name << " x" << channels;
        for (std::size_t t = 0; t < frames; ++t) {
          // Compares bits because == would accept 0 in place of -0.
          ASSERT_EQ(std::bit_cast<std::uint32_t>((*decoded)[c][t]), expected[c][t])
              << form.name << " x" << channels << " channel " << c << " frame " << t;
        }
      }
      // A frame limit below the data keeps the first frames only.
      auto limited = deinterleave(bytes, form.layout, channels, 10);
      ASSERT_TRUE(limited) << form.name;
      EXPECT_EQ((*limited)[channels - 1].size(), 10u) << form.name;
    }
  }
}
TEST(Deinterleave, FramesLimitsAndErrors) {
  const Bytes ten(10, 0);
  const SampleLayout s16{false, false, false, 2};
  auto two = deinterleave(ten, s16, 2, UINT64_MAX);
  ASSERT_TRUE(two);
  EXPECT_EQ((*two)[0].size(), 2u);  // 10 bytes of 4-byte frames: the partial frame is ignored
  // The bytes hold two whole frames; the limit of 1 cuts the result to one.
  EXPECT_EQ((*deinterleave(ten, s16, 2, 1))[1].size(), 1u);

  EXPECT_EQ(deinterleave(ten, s16, 0, 10).error(), AudioError::malformed("zero-sized sample frame"));
  EXPECT_EQ(deinterleave(ten, SampleLayout{false, false, false, 0}, 2, 10).error(),
            AudioError::malformed("zero-sized sample frame"));
  // The frame size, about 2^63 times 4, does not fit in 64 bits. It must be caught and reported
  // like a zero size, because a wrapped product would give a wrong frame count.
  EXPECT_EQ(deinterleave(ten, SampleLayout{false, false, false, UINT64_MAX / 2}, 4, 10).error(),
            AudioError::malformed("zero-sized sample frame"));

  // The decode limit is checked before anything is allocated: 2^30 + 1
  // samples of 1-byte frames need a view, not real bytes.
  static const std::uint8_t one = 0;
  // Only the length is real. Reading any element after the first would leave the object, so
  // deinterleave has to reject this span from its size alone.
  const std::span<const std::uint8_t> pretend(&one, (std::size_t{1} << 30) + 1);
  EXPECT_EQ(deinterleave(pretend, SampleLayout{false, false, true, 1}, 1, UINT64_MAX).error(),
            AudioError::too_large("1073741825 samples exceeds the 1073741824-sample decode limit"));
}

// The rule under test: scale by 2^(bits-1), round halves away from zero, then clamp. At 16 bits
// 1.0 scales to 32768 and clamps to 32767, while -1.0 reaches -32768 exactly; 1.5 steps give 2 and
// -0.5 steps give -1. NaN gives 0, and infinities clamp to the ends of the range.
TEST(Quantizer, RoundingAndClamping) {
  struct Case {
    float in;
    std::uint32_t bits;
    std::int32_t out;
  };
  const Case cases[] = {
      {1.0f, 16, 32767},
      {-1.0f, 16, -32768},
      {2.0f, 16, 32767},
      {-7.0f, 16, -32768},
      {0.49999f / 32768.0f, 16, 0},
      {1.5f / 32768.0f, 16, 2},
      {-1.5f / 32768.0f, 16, -2},
      {0.5f / 32768.0f, 16, 1},
      {-0.5f / 32768.0f, 16, -1},
      {std::numeric_limits<float>::quiet_NaN(), 16, 0},
      {std::numeric_limits<float>::infinity(), 24, 8388607},
      {-std::numeric_limits<float>::infinity(), 24, -8388608},
      {1.0f, 32, 2147483647},
      {-1.0f, 32, std::numeric_limits<std::int32_t>::min()},
      {0.25f, 1, 1},   // bits below 2 become 2: scale 2, 0.5 rounds away from zero
      {1.0f, 2, 1},
      {-1.0f, 99, std::numeric_limits<std::int32_t>::min()},  // bits above 32 become 32
  };
  for (const auto& c : cases) {
    Quantizer q(c.bits, false, 0);
    EXPECT_EQ(q.quantize(c.in), c.out) << c.in << " at " << c.bits;
  }
  // The limited width is stored in the object, so code that reads bits sees 2 or 32 and not the
  // number passed in.
  EXPECT_EQ(Quantizer(1, false, 0).bits, 2u);
  EXPECT_EQ(Quantizer(40, false, 0).bits, 32u);
}

TEST(Quantizer, DitherIsReproducibleTriangularAndPerChannel) {
  // Builds fresh quantizers on each call, so two runs of one channel start from the same state.
  // The input steps through 0 to 1.8 quantisation steps in units of 0.3.
  auto run = [](std::size_t channel) {
    auto qs = Quantizer::per_channel(16, true, 2);
    std::vector<std::int32_t> out;
    for (int i = 0; i < 20000; ++i) out.push_back(qs[channel].quantize(0.3f / 32768.0f * static_cast<float>(i % 7)));
    return out;
  };
  EXPECT_EQ(run(0), run(0));
  // Channels need different noise, or the same dither would be added to each of them.
  EXPECT_NE(run(0), run(1));

  // Noise of at most one step either side, centred: a constant input of a
  // quarter step gives only -1, 0 and 1, averaging to the input.
  Quantizer q(16, true, 5);
  double sum = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t v = q.quantize(0.25f / 32768.0f);
    // With noise within one step, 0.25 moves between -0.75 and 1.25, which round to -1 and 1. A
    // wider noise range would soon produce a 2 or a -2.
    ASSERT_GE(v, -1);
    ASSERT_LE(v, 1);
    sum += v;
  }
  // Without dither each output would be 0 and so would the average. The rounding error has a
  // deviation of about half a step, so the mean of 200,000 values strays by roughly 0.001, well
  // inside the tolerance.
  EXPECT_NEAR(sum / 200000.0, 0.25, 0.01);

  // The state follows the published seeding and step exactly.
  Quantizer seeded(16, true, 0);
  EXPECT_EQ(seeded.state, (1ULL * 0xD1B54A32D192ED03ULL) ^ 0x9E3779B97F4A7C15ULL);
  std::uint64_t s = seeded.state;
  // One quantize call advances the generator twice, and does so for silent input too. Changing the
  // number of draws per sample would change the output for every later sample.
  for (int i = 0; i < 2; ++i) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
  }
  seeded.quantize(0.0f);
  EXPECT_EQ(seeded.state, s);
}

TEST(WriteInterleaved, IntegerFloatEndiannessAndPadding) {
  const std::vector<float> left = {1.0f, -1.0f, 0.5f};
  const std::vector<float> right = {0.25f};  // short: padded with silence
  const std::vector<std::span<const float>> channels = {left, right};
  std::vector<std::uint8_t> scratch;

  auto qs = Quantizer::per_channel(16, false, 2);
  Out le = Out::memory();
  ASSERT_TRUE(write_interleaved(le, scratch, channels, 3, qs, 16, false, false));
  // Frame by frame, left then right: 1.0 is 32767 (FF 7F), 0.25 is 8192 (00 20), -1.0 is -32768
  // (00 80), and right has run out, so it writes 00 00.
  EXPECT_EQ(le.bytes(), (Bytes{0xFF, 0x7F, 0x00, 0x20, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}));

  auto q24 = Quantizer::per_channel(24, false, 1);
  Out be = Out::memory();
  // The number of quantizers sets the number of output channels. One quantizer with two inputs
  // writes the first input only, here as 7FFFFF and 800000.
  ASSERT_TRUE(write_interleaved(be, scratch, channels, 2, q24, 24, false, true));
  EXPECT_EQ(be.bytes(), (Bytes{0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00}));

  // Three output channels from two given: the third is silence.
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> special = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 2.5f};
  const std::vector<std::span<const float>> one = {special};
  auto q3 = Quantizer::per_channel(32, false, 1);
  Out floats = Out::memory();
  ASSERT_TRUE(write_interleaved(floats, scratch, one, 4, q3, 32, true, false));
  std::vector<float> written(4);
  std::memcpy(written.data(), floats.bytes().data(), 16);
  // Float output does not clamp finite values, so 2.5 survives. Infinities become full scale and
  // NaN becomes 0.
  EXPECT_EQ(written, (std::vector<float>{1.0f, -1.0f, 0.0f, 2.5f}));

  Out nothing = Out::memory();
  // No quantizers means no output channels: the call succeeds and writes nothing.
  ASSERT_TRUE(write_interleaved(nothing, scratch, one, 4, std::span<Quantizer>{}, 16, false, false));
  EXPECT_TRUE(nothing.bytes().empty());

  auto q2 = Quantizer::per_channel(16, false, 3);
  Out padded = Out::memory();
  ASSERT_TRUE(write_interleaved(padded, scratch, one, 1, q2, 16, false, false));
  // Three quantizers but one input: the infinity clamps to 32767 and the other two channels are
  // filled with zeros.
  EXPECT_EQ(padded.bytes(), (Bytes{0xFF, 0x7F, 0, 0, 0, 0}));
}

// The integer writer has its own loop for undithered output; it must give
// exactly what the quantizer gives, at the halves and the edges above all.
TEST(WriteInterleaved, UnditheredOutputEqualsTheQuantizer) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -3.0f, 1e-30f, -1e-30f,
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
  for (const int bits : {16, 24, 32}) {
    for (int k = -40; k <= 40; ++k) {
      // A value exactly halfway between two output steps; the two nextafter calls add its nearest
      // neighbours. Adding 0.5 in float and truncating would fail here, since the float just below
      // 0.5 plus 0.5 rounds up to 1.
      const float half = (static_cast<float>(k) + 0.5f) / static_cast<float>(std::uint64_t{1} << (bits - 1));
      values.push_back(half);
      values.push_back(std::nextafter(half, 2.0f));
      values.push_back(std::nextafter(half, -2.0f));
    }
  }
  std::mt19937 random(17);
  // The range passes full scale on both sides, so about one value in eleven has to be clamped.
  std::uniform_real_distribution<float> uniform(-1.1f, 1.1f);
  for (int i = 0; i < 20000; ++i) values.push_back(uniform(random));
  const std::vector<std::span<const float>> channels = {values};
  std::vector<std::uint8_t> scratch;
  for (const std::uint16_t bits : {16, 24, 32}) {
    auto qs = Quantizer::per_channel(bits, false, 1);
    Out out = Out::memory();
    ASSERT_TRUE(write_interleaved(out, scratch, channels, values.size(), qs, bits, false, true));
    const std::size_t width = bits / 8;
    Quantizer reference(bits, false, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::uint32_t got = 0;
      // The output was written big-endian, so shifting in one byte at a time rebuilds the sample
      // from its top byte down.
      for (std::size_t b = 0; b < width; ++b) got = (got << 8) | out.bytes()[i * width + b];
      // Keeps the low bits of the signed result to match the unsigned read: at 24 bits, -1 becomes
      // 0xFFFFFF. At 32 bits the shift is 0 and the mask keeps everything.
      const auto want = static_cast<std::uint32_t>(reference.quantize(values[i])) & (0xFFFFFFFFu >> (32 - bits));
      ASSERT_EQ(got, want) << values[i] << " at " << bits << " bits";
    }
  }
}

TEST(WriteInterleaved, BlocksMatchOneLongWrite) {
  // 10,000 frames span three 4096-frame blocks; the dither state runs on
  // across blocks and calls exactly as in one pass.
  std::vector<float> signal(10000);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.7f;
  const std::vector<std::span<const float>> whole = {signal};
  std::vector<std::uint8_t> scratch;
  auto qa = Quantizer::per_channel(16, true, 1);
  Out a = Out::memory();
  ASSERT_TRUE(write_interleaved(a, scratch, whole, signal.size(), qa, 16, false, false));

  // Created once, outside the loop. Fresh quantizers for each part would restart the noise at
  // frame 999 and the outputs would differ.
  auto qb = Quantizer::per_channel(16, true, 1);
  Out b = Out::memory();
  const std::span<const float> all(signal);
  for (std::size_t at = 0; at < signal.size(); at += 999) {
    // Ten parts of 999 frames leave a last one of 10.
    const std::size_t n = std::min<std::size_t>(999, signal.size() - at);
    const std::vector<std::span<const float>> part = {all.subspan(at, n)};
    ASSERT_TRUE(write_interleaved(b, scratch, part, n, qb, 16, false, false));
  }
  EXPECT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(a.bytes().size(), 20000u);
}

TEST(ValidateLayout, ChecksInOrder) {
  // Both arguments are invalid, so the message shows that the channel count is checked before the
  // rate.
  EXPECT_EQ(validate_layout(0, 0).error(), AudioError::encode("buffer has no channels"));
  EXPECT_EQ(validate_layout(70000, 0).error(), AudioError::encode("too many channels"));
  // 65536 is the first count refused; 65535 is accepted below, with the lowest valid rate.
  EXPECT_EQ(validate_layout(65536, 48000).error(), AudioError::encode("too many channels"));
  EXPECT_EQ(validate_layout(2, 0).error(), AudioError::encode("sample rate is 0"));
  EXPECT_TRUE(validate_layout(65535, 1));
  AudioBuffer empty;
  empty.sample_rate = 44100;
  // The rate is valid, so the missing channels alone cause the error.
  EXPECT_EQ(validate_buffer(empty).error(), AudioError::encode("buffer has no channels"));
}

}  // namespace pcm_test_detail
}  // namespace davud_audio_io::pcm
