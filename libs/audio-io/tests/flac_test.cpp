// The FLAC encoder's pieces and its byte layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "davud/audio-io/flac.h"
#include "davud/audio-io/flac_check.h"
#include "davud/audio-io/flac_frame.h"
#include "tools.h"

namespace davud_audio_io::flac_test {

using Bytes = std::vector<std::uint8_t>;

// Each pair is a value and a bit count, written in order to one writer. `into_bytes` is called on
// an rvalue and uses the writer up, hence the move.
Bytes bits_of_writer(std::initializer_list<std::pair<std::uint64_t, std::uint32_t>> writes) {
  flac::BitWriter w;
  for (auto [value, n] : writes) w.write(value, n);
  return std::move(w).into_bytes();
}

TEST(FlacBitWriter, MostSignificantBitFirstWithPadding) {
  EXPECT_EQ(bits_of_writer({{0b101, 3}}), (Bytes{0b1010'0000}));
  // A count of 0 adds nothing: the nine one bits fill 0xFF and leave a single 1 at the top of the
  // second byte.
  EXPECT_EQ(bits_of_writer({{0b1, 1}, {0xFF, 8}, {0, 0}}), (Bytes{0xFF, 0x80}));
  // The low bits of the value are the ones kept, so 0xDEAD above them is dropped.
  EXPECT_EQ(bits_of_writer({{0xDEADBEEFCAFEull, 32}}), (Bytes{0xBE, 0xEF, 0xCA, 0xFE}));  // n capped at 32
  // The 14-bit frame sync code and two zero bits, as a fixed-block-size frame begins. Neither
  // write ends on its own byte, so this also covers joining fields inside a byte.
  EXPECT_EQ(bits_of_writer({{0x3FFE, 14}, {0, 2}}), (Bytes{0xFF, 0xF8}));
  EXPECT_EQ(bits_of_writer({}), Bytes{});
}

// Bits packed most significant first, the last byte padded with zeros.
Bytes pack_bits(const std::vector<bool>& bits) {
  // The size rounds up, so 9 bits take 2 bytes. Starting from zeros is what pads the last byte.
  Bytes bytes((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Bit 0 lands on 0x80 of byte 0, and bit 9 on 0x40 of byte 1.
    if (bits[i]) bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

// The writer's output is held against a plain list of bits built alongside it, one bool per bit,
// so a fault in the packing cannot hide in the expected side.
TEST(FlacBitWriter, RiceCodesBitByBit) {
  // Codes of every length, long runs of zeros included, after a lead of 0 to
  // 7 bits and across several calls on one writer.
  std::mt19937_64 rng(11);
  // 0 has no low bits at all, 14 is the largest parameter a 4-bit field can hold beside its escape
  // code, and 30 is the largest for a 5-bit field.
  for (const std::uint32_t k : {0u, 1u, 5u, 14u, 20u, 30u}) {
    for (std::uint32_t lead = 0; lead < 8; ++lead) {
      flac::BitWriter w;
      std::vector<bool> expected;
      // Takes the low `lead` bits of 0x5A, so a lead of 3 writes 010. The Rice codes then start at
      // that offset within a byte.
      w.write(0x5A, lead);
      // The test comes before the decrement, so the unsigned counter runs from lead - 1 down to 0
      // and the loop is skipped for a lead of 0.
      for (std::uint32_t b = lead; b-- > 0;) expected.push_back((0x5A >> b) & 1);
      for (int call = 0; call < 3; ++call) {
        std::vector<std::uint32_t> values(300 + call * 7);
        // Quotients mostly small, some past 32 and up to the largest value.
        const std::uint64_t top_quotient = std::min<std::uint64_t>(100, 0xFFFF'FFFFull >> k);
        for (auto& u : values) {
          // Three draws in four give a quotient of 0 to 3; the rest go up to `top_quotient`, which
          // is 100 for small k but 3 for k = 30, where a larger one would not fit 32 bits.
          const std::uint64_t q = rng() % 4 != 0 ? rng() % 4 : rng() % (top_quotient + 1);
          // k = 0 is kept apart because shifting a 64-bit value by 64 is undefined.
          const std::uint64_t low = k == 0 ? 0 : rng() >> (64 - k);
          u = static_cast<std::uint32_t>(std::min<std::uint64_t>((q << k) | low, 0xFFFF'FFFFull));
        }
        // At k = 20 the largest value has a quotient of 4,095. At k = 0 its run of zeros would be
        // over four billion bits long, so the small parameters go without it.
        if (k >= 20) values.push_back(0xFFFF'FFFFu);  // the largest value, 4,096 zeros or fewer
        w.write_rice(values, k);
        for (const std::uint32_t u : values) {
          // A Rice code is the quotient as that many zeros, a one to end them, then the k low
          // bits. For u = 5 and k = 1 that is 00, 1, 1.
          expected.insert(expected.end(), u >> k, false);
          expected.push_back(true);
          for (std::uint32_t b = k; b-- > 0;) expected.push_back((u >> b) & 1);
        }
      }
      // Must be read before `into_bytes`, which consumes the writer. These are the bits that do
      // not yet make up a whole byte.
      EXPECT_EQ(w.pending_bits(), expected.size() % 8) << k << " " << lead;
      EXPECT_EQ(std::move(w).into_bytes(), pack_bits(expected)) << k << " " << lead;
    }
  }
}

TEST(FlacCrc, KnownCheckValues) {
  // The customary check string for CRCs. The expected values belong to polynomials 0x07 and
  // 0x8005, both starting from 0 with no bit reflection and no final XOR.
  const std::string check = "123456789";
  const Bytes bytes(check.begin(), check.end());
  EXPECT_EQ(flac::crc8(bytes), 0xF4);
  EXPECT_EQ(flac::crc16(bytes), 0xFEE8);
  // With no input the result is the starting value.
  EXPECT_EQ(flac::crc8({}), 0);
}

TEST(FlacFrameNumber, ExtendedUtf8) {
  // The numbers sit mostly where the code grows by a byte. 128 is the first to need two: its top
  // five bits, 00010, go into 0xC2 and its low six into 0x80. In the seven-byte form the lead byte
  // 0xFE carries no bits of the number, and six continuation bytes of 6 bits give the limit of 36.
  const std::vector<std::pair<std::uint64_t, Bytes>> cases = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0xC2, 0x80}},
      {0x7FF, {0xDF, 0xBF}},
      {0x800, {0xE0, 0xA0, 0x80}},
      {0xFFFF, {0xEF, 0xBF, 0xBF}},
      {0x10000, {0xF0, 0x90, 0x80, 0x80}},
      {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x80000000, {0xFE, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {(std::uint64_t{1} << 36) - 1, {0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
  };
  for (const auto& [number, expected] : cases) {
    flac::BitWriter w;
    flac::write_utf8_number(w, number);
    EXPECT_EQ(std::move(w).into_bytes(), expected) << number;
  }
}

Bytes subframe(const std::vector<std::int32_t>& samples, std::uint32_t bits) {
  flac::BitWriter w;
  // `bits` is the sample depth, which sets the width of raw samples. A subframe that does not end
  // on a byte comes back padded with zeros.
  flac::write_subframe(w, samples, bits);
  return std::move(w).into_bytes();
}

TEST(FlacSubframe, ConstantVerbatimAndFixed) {
  // Silence: a CONSTANT of value 0.
  EXPECT_EQ(subframe(std::vector<std::int32_t>(4096, 0), 16), (Bytes{0x00, 0x00, 0x00}));
  // A single sample is always CONSTANT, negative values in two's complement.
  EXPECT_EQ(subframe({-2}, 24), (Bytes{0x00, 0xFF, 0xFF, 0xFE}));

  // Full-scale white noise: no FIXED order beats the raw samples.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::int32_t> full(-32768, 32767);
  std::vector<std::int32_t> noise(4096);
  for (auto& s : noise) s = full(rng);
  const Bytes verbatim = subframe(noise, 16);
  // One header byte and two bytes per raw sample. It is an ASSERT because the bytes are indexed
  // next.
  ASSERT_EQ(verbatim.size(), 1 + 4096 * 2u);
  // The header byte is a zero bit, six bits of type and a flag for wasted bits, so VERBATIM, type
  // 1, reads as 0x02.
  EXPECT_EQ(verbatim[0], 0x02);
  EXPECT_EQ(verbatim[1], static_cast<std::uint8_t>(static_cast<std::uint16_t>(noise[0]) >> 8));

  // A straight ramp: order 2 leaves all-zero residuals and ties keep the lowest order.
  std::vector<std::int32_t> ramp(1000);
  // The samples run from -1500 to 1497. First differences are 3 throughout and second differences
  // 0, so orders 3 and 4 would leave zeros as well.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int32_t>(i) * 3 - 1500;
  const Bytes fixed = subframe(ramp, 16);
  // FIXED types are 8 plus the order, shifted past the wasted-bits flag: (8 + 2) << 1 = 0x14.
  EXPECT_EQ(fixed[0], (0x08 | 2) << 1);
  // 8 header bits, 32 for two warm-up samples, 10 for the residual's header and parameter, and one
  // bit for each of 998 zeros make 1,048 bits, or 131 bytes. Raw samples would take 2,001.
  EXPECT_LT(fixed.size(), 200u);
}

TEST(FlacSubframe, OrdersWhoseResidualsOverflowAreSkipped) {
  // Order 1 and above overflow 32 bits on this square wave; order 0 is dearer
  // than the raw samples, so the 32-bit block stays VERBATIM and exact.
  std::vector<std::int32_t> square(64);
  // Two samples at the top of the range, then two at the bottom. The step between them is 2^32 - 1
  // in size, which no 32-bit residual can hold.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 2 ? -2147483648LL : 2147483647LL;
  const Bytes out = subframe(square, 32);
  ASSERT_EQ(out.size(), 1 + 64 * 4u);
  EXPECT_EQ(out[0], 0x02);
}

TEST(FlacRicePlan, PartitionOrdersFollowTheBlockLength) {
  // Residuals alternating between silent and loud eighths of the block.
  std::vector<std::uint32_t> residuals;
  for (int part = 0; part < 8; ++part) {
    for (int i = 0; i < 125; ++i) residuals.push_back(part % 2 ? 4096 : 0);
  }
  // The arguments are the residuals, the block length and the predictor order. With order 0 there
  // are no warm-up samples, so the 1,000 residuals fill the block and the eight partitions match
  // the changes in loudness.
  const flac::RicePlan plan = flac::best_rice_plan(residuals, 1000, 0);
  EXPECT_EQ(plan.partition_order, 3u);  // 1000 is divisible by 8, not by 16
  ASSERT_EQ(plan.parameters.size(), 8u);
  EXPECT_EQ(plan.parameters[0], 0u);
  // A residual of 4096 costs 2 + 1 + 11, 1 + 1 + 12 or 0 + 1 + 13 bits, 14 each way; with 10 it
  // would cost 4 + 1 + 10 = 15.
  EXPECT_EQ(plan.parameters[1], 11u);  // 11, 12 and 13 cost the same: the smallest wins
  EXPECT_FALSE(plan.wide_parameters);

  // An odd length cannot be halved, which leaves a single partition.
  const std::vector<std::uint32_t> odd(999, 5);
  EXPECT_EQ(flac::best_rice_plan(odd, 999, 0).partition_order, 0u);

  // Huge residuals need 5-bit parameters.
  const std::vector<std::uint32_t> huge(16, std::uint32_t{1} << 31);
  const flac::RicePlan wide = flac::best_rice_plan(huge, 16, 0);
  EXPECT_TRUE(wide.wide_parameters);
  EXPECT_GT(wide.parameters[0], 14u);
}

// The Rice plan by its plain definition, to hold the encoder's faster search to.
flac::RicePlan plain_rice_plan(const std::vector<std::uint32_t>& u, std::size_t n, std::size_t order) {
  flac::RicePlan best;
  for (std::uint32_t p = 0; p <= 6; ++p) {
    // Partitions must be equal in length, and the first must keep at least one residual after its
    // warm-up samples. Once either fails it fails for higher orders too, so the search can stop: n
    // = 8 with order 4 ends at p = 1, where 4 <= 4.
    if (p > 0 && (n % (std::size_t{1} << p) != 0 || (n >> p) <= order)) break;
    flac::RicePlan plan;
    plan.partition_order = p;
    std::uint64_t cost = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < (std::size_t{1} << p); ++i) {
      // The warm-up samples count towards the first partition's length but have no residuals. For
      // n = 4096, order 2 and p = 3 it holds 510, the others 512.
      const std::size_t c = (n >> p) - (i == 0 ? order : 0);
      std::uint64_t sum = 0;
      for (std::size_t j = 0; j < c; ++j) sum += u[at + j];
      std::uint32_t k0 = 0;
      // `k0` becomes the base-2 logarithm of the mean, rounded down: a mean of 5 gives 2. A mean
      // below 1 leaves it at 0.
      if (sum >= c) while ((sum / c) >> (k0 + 1)) ++k0;
      std::uint32_t best_k = 0;
      std::uint64_t best_cost = ~std::uint64_t{0};
      // Tries the neighbours of `k0` too, stopping at 30 because 31 is the escape code of a 5-bit
      // field. With `k0` = 31 just 30 is tried. The encoder's search must cover the same
      // candidates, or the two plans could differ.
      for (std::uint32_t k = k0 > 0 ? k0 - 1 : 0; k <= std::min<std::uint32_t>(k0, 29) + 1; ++k) {
        // The stop bit and k low bits of each residual; the loop below adds the quotients' zeros.
        std::uint64_t kc = c * (k + 1);
        for (std::size_t j = 0; j < c; ++j) kc += u[at + j] >> k;
        // The strict comparison lets the smallest parameter win a tie.
        if (kc < best_cost) best_cost = kc, best_k = k;
      }
      at += c;
      plan.parameters.push_back(best_k);
      // A single parameter above 14 makes the whole plan wide, which costs each partition a fifth
      // parameter bit.
      plan.wide_parameters = plan.wide_parameters || best_k > 14;
      cost += best_cost;
    }
    // The 6 is the residual's own header: 2 bits for the coding method and 4 for the partition
    // order.
    plan.cost_bits = cost + (plan.wide_parameters ? 5 : 4) * (std::uint64_t{1} << p) + 6;
    // p = 0 is taken whatever cost a fresh plan holds. After that a tie keeps the lower order.
    if (p == 0 || plan.cost_bits < best.cost_bits) best = plan;
  }
  return best;
}

TEST(FlacRicePlan, AgreesWithThePlainDefinition) {
  std::mt19937_64 rng(9);
  // 4096 can reach 64 partitions, 1000 stops at 8 and 999 at one. The short blocks run into the
  // rule that the first partition keeps a residual.
  for (std::size_t n : {4096u, 1000u, 999u, 64u, 8u, 2u}) {
    // The order stays below n so that at least one residual is left; a block of 2 is tried with
    // orders 0 and 1.
    for (std::size_t order = 0; order <= std::min<std::size_t>(4, n - 1); ++order) {
      for (int shape = 0; shape < 4; ++shape) {
        // Quiet, loud, mixed-by-eighths and wildly spread residual sizes.
        std::vector<std::uint32_t> u(n - order);
        for (std::size_t i = 0; i < u.size(); ++i) {
          // The third shape gives the eighths of the block 0, 4, 8 and so on up to 28 bits, so
          // that splitting pays. The last draws 0 to 32 bits for each residual.
          const std::uint32_t bits = shape == 0 ? 3 : shape == 1 ? 20 : shape == 2 ? (i * 8 / n) * 4 : rng() % 33;
          u[i] = bits == 0 ? 0 : static_cast<std::uint32_t>(rng() >> (64 - bits));
        }
        const flac::RicePlan fast = flac::best_rice_plan(u, n, order);
        const flac::RicePlan plain = plain_rice_plan(u, n, order);
        EXPECT_EQ(fast.partition_order, plain.partition_order) << n << " " << order << " " << shape;
        EXPECT_EQ(fast.parameters, plain.parameters) << n << " " << order << " " << shape;
        EXPECT_EQ(fast.wide_parameters, plain.wide_parameters);
        // Equal costs matter beyond equal choices, since the cost is a figure of the plan in its
        // own right and could be wrong while the parameters agree.
        EXPECT_EQ(fast.cost_bits, plain.cost_bits) << n << " " << order << " " << shape;
      }
    }
  }
}

TEST(FlacCheck, RefusesWhatFlacCannotHold) {
  // An empty `error` marks a case that must be accepted, and `bits` is looked at for those alone.
  struct Case {
    std::size_t channels;
    std::uint32_t rate;
    BitDepth depth;
    std::string error;
    std::uint16_t bits = 0;
  };
  // Where several limits are broken, the expected message fixes which is reported: nine channels
  // are named before the rate of 700,000 and the float samples.
  const std::vector<Case> cases = {
      {2, 44'100, BitDepth::Int16, "", 16},
      {8, 655'350, BitDepth::Int24, "", 24},
      {1, 1, BitDepth::Int32, "", 32},
      {0, 0, BitDepth::Int16, "audio encode failed: buffer has no channels"},
      {9, 48'000, BitDepth::Int16, "unsupported audio: FLAC supports at most 8 channels, got 9"},
      {2, 700'000, BitDepth::Int16, "unsupported audio: FLAC sample rate 700000 exceeds 655350 Hz"},
      {9, 700'000, BitDepth::Float32, "unsupported audio: FLAC supports at most 8 channels, got 9"},
      {2, 48'000, BitDepth::Float32, "unsupported audio: FLAC cannot store 32-bit float samples"},
  };
  for (const Case& c : cases) {
    const auto r = flac::check(c.channels, c.rate, c.depth);
    if (c.error.empty()) {
      EXPECT_EQ(r, c.bits);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), c.error);
    }
    // `encode` has to accept and refuse the same formats as `check`, so each case goes through
    // both.
    const auto encoded = flac::encode(AudioBuffer::make(c.rate, c.channels, 10), c.depth, false);
    EXPECT_EQ(encoded.has_value(), c.error.empty());
  }
}

TEST(FlacStreamInfo, FieldLayout) {
  // The frame count needs 33 bits, so it reaches into the byte shared with the sample depth: in
  // 0xF1 the F is the low four bits of 15 and the 1 is the top of the 36-bit count.
  const auto info = flac::stream_info(2, 44'100, 16, 0x123456789ull);
  const Bytes expected = {0x80, 0x00, 0x00, 0x22,  // last block, STREAMINFO, 34 bytes
                          0x10, 0x00, 0x10, 0x00,  // block sizes 4096
                          0, 0, 0, 0, 0, 0,        // frame sizes unknown
                          0x0A, 0xC4, 0x42,        // 44100 << 4 | (channels - 1) << 1 | bits-1 top bit
                          0xF1, 0x23, 0x45, 0x67, 0x89};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), info.begin()));
  // The last 16 bytes are the MD5 of the samples, where zeros mean that none was computed.
  EXPECT_TRUE(std::all_of(info.begin() + 22, info.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(FlacEncode, EmptyBufferIsTheStreamHeaderOnly) {
  const auto bytes = flac::encode(AudioBuffer::make(48'000, 2, 0), BitDepth::Int24, false);
  ASSERT_TRUE(bytes);
  // 4 bytes of marker, 4 of block header and 34 of STREAMINFO make 42.
  ASSERT_EQ(bytes->size(), flac::STREAM_HEADER_BYTES);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "fLaC");
  const auto info = flac::stream_info(2, 48'000, 24, 0);
  EXPECT_TRUE(std::equal(info.begin(), info.end(), bytes->begin() + 4));
  EXPECT_TRUE(flac::check_metadata(*bytes, 0));
  const auto empty = flac::empty_stream_info(*bytes, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->channels, 2u);
  EXPECT_EQ(empty->sample_rate, 48'000u);
  EXPECT_EQ(empty->sample_kind, SampleKind::Int24);
  EXPECT_EQ(empty->frames, 0u);
}

// The first frame header of an encoded stream (at byte 42).
struct FrameHeader {
  std::uint32_t rate_code = 0;
  std::uint32_t channel_code = 0;
  std::uint32_t size_code = 0;
  std::uint32_t rate_value = 0;
};

FrameHeader first_frame(const Bytes& stream) {
  // The stream must hold at least one frame, since nothing here checks its length.
  const std::uint8_t* f = stream.data() + flac::STREAM_HEADER_BYTES;
  FrameHeader h;
  h.rate_code = f[2] & 0x0F;
  h.channel_code = f[3] >> 4;
  h.size_code = (f[3] >> 1) & 0x7;
  // Holds only for a one-byte frame number and a block size stored in 16 bits; a different size
  // code would move the rate bytes.
  const std::uint8_t* after = f + 4 + 1 + 2;  // frame number 0, block size - 1
  if (h.rate_code == 12) h.rate_value = after[0];
  // Code 13 gives the rate in Hz and code 14 in tens of Hz, high byte first: 11,025 is 0x2B, 0x11.
  if (h.rate_code == 13 || h.rate_code == 14) h.rate_value = (after[0] << 8) | after[1];
  return h;
}

TEST(FlacEncode, FrameHeaderCodes) {
  struct Case {
    std::uint32_t rate;
    std::size_t channels;
    BitDepth depth;
    FrameHeader expected;
  };
  // 256 kHz is too large for the one-byte kHz form, so it is stored as 25,600 tens. 100,001 fits
  // none of the forms and gets code 0, which refers the reader to STREAMINFO, as size code 0 does
  // for 32-bit samples.
  const std::vector<Case> cases = {
      {44'100, 2, BitDepth::Int16, {9, 1, 4, 0}},
      {48'000, 1, BitDepth::Int24, {10, 0, 6, 0}},
      {96'000, 8, BitDepth::Int32, {11, 7, 0, 0}},
      {8'000, 1, BitDepth::Int16, {4, 0, 4, 0}},
      {11'025, 1, BitDepth::Int16, {13, 0, 4, 11'025}},
      {50'000, 1, BitDepth::Int16, {12, 0, 4, 50}},
      {256'000, 1, BitDepth::Int16, {14, 0, 4, 25'600}},
      {655'350, 1, BitDepth::Int16, {14, 0, 4, 65'535}},
      {100'001, 1, BitDepth::Int16, {0, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    const auto bytes = flac::encode(AudioBuffer::make(c.rate, c.channels, 100), c.depth, false);
    ASSERT_TRUE(bytes);
    const FrameHeader h = first_frame(*bytes);
    EXPECT_EQ(h.rate_code, c.expected.rate_code) << c.rate;
    EXPECT_EQ(h.channel_code, c.expected.channel_code) << c.rate;
    EXPECT_EQ(h.size_code, c.expected.size_code) << c.rate;
    EXPECT_EQ(h.rate_value, c.expected.rate_value) << c.rate;
    // STREAMINFO: bits - 1 in the 5-bit field.
    const std::uint32_t bits_field = (((*bytes)[20] & 0x01) << 4) | ((*bytes)[21] >> 4);
    // The field straddles bytes 20 and 21 of the stream. For 24 bits it holds 23, or 10111: the 1
    // ends byte 20 and 0111 starts byte 21.
    EXPECT_EQ(bits_field + 1, *flac::check(c.channels, c.rate, c.depth));
  }
}

TEST(FlacWriter, FramesOfFourThousandNinetySix) {
  // One full block, one sample more, and two exact blocks, after which no empty frame may follow.
  for (const auto& [frames, expected_frames] : {std::pair{4096u, 1u}, std::pair{4097u, 2u}, std::pair{8192u, 2u}}) {
    const AudioBuffer buffer{test_tools::test_signal(2, frames), 44'100};
    auto writer = flac::Writer::create(Out::memory(), 2, 44'100, BitDepth::Int16, false);
    ASSERT_TRUE(writer);
    // Blocks of odd sizes fill the pending lists across calls.
    std::size_t done = 0;
    // The steps of 1000, 1077, 1154 and so on do not line up with 4096, so a call can end one
    // block and begin the next.
    for (std::size_t step = 1000; done < frames; step += 77) {
      const std::size_t n = std::min<std::size_t>(step, frames - done);
      std::vector<std::span<const float>> views;
      for (const auto& ch : buffer.channels) views.emplace_back(ch.data() + done, n);
      ASSERT_TRUE(writer->write(views, n));
      done += n;
    }
    EXPECT_EQ(writer->total_frames(), frames);
    // Finishing consumes the writer and hands back its sink, so the total is checked before it.
    auto out = std::move(*writer).finish();
    ASSERT_TRUE(out);
    const Bytes streamed = out->take_bytes();
    EXPECT_EQ(streamed, *flac::encode(buffer, BitDepth::Int16, false)) << frames;
  }
  // The 4097th sample is a one-sample frame of CONSTANT subframes.
  const AudioBuffer buffer{test_tools::test_signal(2, 4097), 44'100};
  const Bytes bytes = *flac::encode(buffer, BitDepth::Int16, false);
  // Header of 4 bytes + frame number 1 + 16-bit block size, CRC-8, then two 3-byte subframes, CRC-16.
  const std::size_t last = bytes.size() - (4 + 1 + 2 + 1 + 3 + 3 + 2);
  EXPECT_EQ(bytes[last], 0xFF);
  EXPECT_EQ(bytes[last + 4], 1);  // frame number
  EXPECT_EQ(bytes[last + 5], 0);  // block size - 1 = 0
  EXPECT_EQ(bytes[last + 6], 0);
  // Byte 7 of the frame is the header's CRC-8, so the first subframe starts at byte 8.
  EXPECT_EQ(bytes[last + 8], 0x00);  // CONSTANT
}

TEST(FlacWriter, StreamStartsWhereTheSinkStood) {
  const AudioBuffer buffer{test_tools::test_signal(1, 5000), 48'000};
  Out sink = Out::memory();
  // Seven bytes put the stream at an odd offset. Any position the writer kept from the start of
  // the sink instead of the stream would spoil the prefix or the comparison below.
  const Bytes prefix = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(sink.write_all(prefix));
  auto writer = flac::Writer::create(std::move(sink), 1, 48'000, BitDepth::Int24, true);
  ASSERT_TRUE(writer);
  const auto views = buffer.views();
  ASSERT_TRUE(writer->write(views, 5000));
  const Bytes bytes = std::move(*writer).finish()->take_bytes();
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin()));
  EXPECT_EQ(Bytes(bytes.begin() + 7, bytes.end()), *flac::encode(buffer, BitDepth::Int24, true));
}

TEST(FlacWriter, FileAndMemoryGiveTheSameBytes) {
  const AudioBuffer buffer{test_tools::test_signal(2, 10'000), 44'100};
  const std::string path = test_tools::tmp_path("flac_writer_file.flac");
  auto sink = Out::create_file(path);
  ASSERT_TRUE(sink);
  auto writer = flac::Writer::create(std::move(*sink), 2, 44'100, BitDepth::Int16, true);
  ASSERT_TRUE(writer);
  const auto views = buffer.views();
  ASSERT_TRUE(writer->write(views, 10'000));
  {
    // `out` owns the sink, so the block has to end before the file is read back.
    auto out = std::move(*writer).finish();
    ASSERT_TRUE(out);
  }  // closes the file
  const auto dithered = flac::encode(buffer, BitDepth::Int16, true);
  EXPECT_EQ(test_tools::read_file(path), *dithered);
  EXPECT_EQ(*flac::encode(buffer, BitDepth::Int16, true), *dithered);  // dither repeats
  // Shows that dither alters the output; otherwise the equalities above would also hold if the
  // flag were ignored.
  EXPECT_NE(*flac::encode(buffer, BitDepth::Int16, false), *dithered);
}

TEST(FlacWriter, RoomForTwoToTheThirtySixFrames) {
  auto writer = flac::Writer::create(Out::memory(), 1, 48'000, BitDepth::Int16, false);
  ASSERT_TRUE(writer);
  const std::uint64_t limit = flac::TOTAL_LIMIT;
  // Nothing has been written yet, so the total after such a write equals the count asked for. One
  // less than the limit is the largest that fits the 36-bit field.
  EXPECT_EQ(writer->check_room(limit - 1), limit - 1);
  EXPECT_EQ(writer->check_room(limit).error().display(), "audio too large: too many frames for FLAC");
  EXPECT_EQ(writer->check_room(~std::uint64_t{0}).error().display(), "audio too large: too many frames for FLAC");
  // A refused write changes nothing.
  const std::vector<float> one(1, 0.5f);
  const std::vector<std::span<const float>> views = {one};
  // The view holds a single sample, so the count must be refused before any sample is read.
  EXPECT_FALSE(writer->write(views, limit));
  EXPECT_EQ(writer->total_frames(), 0u);
  // A refusal is not a sink error: the writer stays usable, as the write after this shows.
  EXPECT_FALSE(writer->failed());
  EXPECT_TRUE(writer->write(views, 1));
}

TEST(FlacWriter, AfterASinkErrorEverythingFails) {
  // On Linux this device opens normally but fails each write as if the disk were full.
  auto sink = Out::create_file("/dev/full");
  ASSERT_TRUE(sink);
  auto writer = flac::Writer::create(std::move(*sink), 2, 48'000, BitDepth::Int24, false);
  ASSERT_TRUE(writer);
  // Noise that stays VERBATIM soon fills the output buffer, whose flush fails.
  const AudioBuffer noise{{std::vector<float>(200'000), std::vector<float>(200'000)}, 48'000};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> full(-1.0f, 1.0f);
  // `noise` is const, so the samples are filled in a copy. The views point into that copy, which
  // has to outlive the writes.
  auto channels = noise.channels;
  for (auto& ch : channels) for (float& s : ch) s = full(rng);
  const std::vector<std::span<const float>> views = {channels[0], channels[1]};
  const auto first = writer->write(views, 200'000);
  ASSERT_FALSE(first);
  // The first failure reports its own cause; the calls after it get the general error.
  EXPECT_EQ(first.error().kind, AudioErrorKind::Io);
  EXPECT_TRUE(writer->failed());
  // Ten frames would not fill a block, yet they are refused at once instead of waiting for the
  // sink to be used again.
  EXPECT_EQ(writer->write(views, 10).error(), failed_write_error());
  // Finishing must fail too, or a stream cut short would pass for a whole one.
  EXPECT_EQ(std::move(*writer).finish().error(), failed_write_error());
}

}  // namespace davud_audio_io::flac_test
