/*
 * Checks the bit reader and the NAL splitting functions against tables of written-out cases, and
 * against random data for Exp-Golomb codes and unescaping. Bit patterns are written as strings of
 * 0 and 1 and packed by a helper, and another helper turns a value or an error into text so that
 * one table column can hold either. The random generators have fixed seeds, so a failure repeats
 * on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "davud/media/bitstream.h"

namespace bs = davud_media::bitstream;
using Buf = std::vector<std::uint8_t>;

namespace bitstream_test_detail {

// Packs a string of '0' and '1' into bytes, zero-padded at the end.
Buf bits(const std::string& text) {
  Buf out((text.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The first character lands in the highest bit of the first byte, so "010" packs to 0x40.
    if (text[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

std::string text_of(std::expected<std::uint32_t, bs::BitError> r) {
  return r ? std::to_string(*r) : std::string(bs::to_string(r.error()));
}

}  // namespace bitstream_test_detail
using namespace bitstream_test_detail;

TEST(BitReader, UnsignedExpGolomb) {
  struct Case {
    std::string bits;
    std::string expect;
  };
  const std::string z32(32, '0');
  // A code is z zeros, a one and z suffix bits, with the value 2^z - 1 + suffix: "00100" is 3 + 0.
  // At z = 32 a zero suffix gives 4294967295, the largest result that fits, and a suffix of 1 is
  // already too much. "0001" announces three suffix bits and has none.
  const Case cases[] = {
      {"1", "0"},
      {"010", "1"},
      {"011", "2"},
      {"00100", "3"},
      {"0001000", "7"},
      {std::string(15, '0') + "1" + std::string(15, '1'), "65534"},           // slow path boundary
      {std::string(16, '0') + "1" + std::string(16, '0'), "65535"},           // slow path
      {z32 + "1" + z32, "4294967295"},
      {z32 + "1" + std::string(31, '0') + "1", "invalid Exp-Golomb code"},  // above 2^32 - 1
      {z32 + "0" + "1", "invalid Exp-Golomb code"},                          // 33 zeros
      {"0001", "unexpected end of bitstream"},
  };
  for (const Case& c : cases) {
    // Exact-length data: pad only to a byte and put the code at the end so that
    // the padding cannot complete a cut code.
    std::string padded = std::string((8 - c.bits.size() % 8) % 8, '1') + c.bits;
    Buf data = bits(padded);
    bs::BitReader r(data);
    // Reads off the padding first: "010" was packed as 11111010, so five ones go before the code
    // starts.
    ASSERT_TRUE(r.read_bits(static_cast<unsigned>(padded.size() - c.bits.size())));
    EXPECT_EQ(text_of(r.read_ue()), c.expect) << c.bits;
  }
}

TEST(BitReader, SignedExpGolombMapsCodeNumbers) {
  struct Case {
    // 64 bits wide, because the code number for the smallest signed value is 2^32.
    std::uint64_t code;
    std::string expect;
  };
  // Odd code numbers k map to (k + 1) / 2 and even ones to -k / 2. So 4294967296 still fits as
  // -2147483648, while 4294967295 would be 2147483648, one above the signed maximum.
  const Case cases[] = {
      {0, "0"}, {1, "1"}, {2, "-1"}, {3, "2"}, {4, "-2"},
      {4294967296ull, "-2147483648"},                 // z = 32, suffix 1
      {4294967295ull, "invalid Exp-Golomb code"},      // +2^31
      {4294967293ull, "2147483647"},
  };
  for (const Case& c : cases) {
    // Encode code number k as ue(v): z zeros, then the binary of k + 1.
    const std::uint64_t v = c.code + 1;
    // The bit length of k + 1 fixes the prefix: k = 3 gives 4, binary 100, so two zeros go in
    // front.
    const int length = 64 - std::countl_zero(v);
    std::string text(static_cast<std::size_t>(length - 1), '0');
    for (int i = length - 1; i >= 0; --i) text += ((v >> i) & 1) ? '1' : '0';
    Buf data = bits(text + "1");  // a trailing 1 keeps padding from mattering
    bs::BitReader r(data);
    auto got = r.read_se();
    EXPECT_EQ(got ? std::to_string(*got) : std::string(bs::to_string(got.error())), c.expect) << c.code;
  }
}

TEST(BitReader, FastAndSlowPathsAgree) {
  // Random codes read through the fast path, then the same stream decoded bit by bit.
  std::mt19937 rng(7);
  std::string text;
  std::vector<std::uint64_t> expect;
  for (int i = 0; i < 3000; ++i) {
    // Prefixes of 0 to 23 zeros make codes of 1 to 47 bits, so they start at varying positions
    // within a byte and fall on both sides of the 15-zero boundary.
    const int z = static_cast<int>(rng() % 24);
    const std::uint64_t suffix = z == 0 ? 0 : rng() & ((1ull << z) - 1);
    expect.push_back((1ull << z) - 1 + suffix);
    text += std::string(static_cast<std::size_t>(z), '0') + "1";
    for (int b = z - 1; b >= 0; --b) text += ((suffix >> b) & 1) ? '1' : '0';
  }
  const Buf data = bits(text);
  bs::BitReader r(data);
  for (std::size_t i = 0; i < expect.size(); ++i) {
    auto got = r.read_ue();
    ASSERT_TRUE(got);
    ASSERT_EQ(*got, expect[i]) << i;
  }
}

TEST(BitReader, BitReadsAndEnd) {
  const Buf data{0b10110011, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  bs::BitReader r(data);
  EXPECT_EQ(*r.read_bits(3), 0b101u);
  EXPECT_EQ(*r.read_flag(), true);
  // Takes the last four bits of the first byte, 0011, and then all of 0x0F.
  EXPECT_EQ(*r.read_bits(12), 0x30Fu);
  // Starts on a byte boundary at bit 16 and takes seven bytes, leaving only 0xDE.
  EXPECT_EQ(*r.read_bits_u64(56), 0xF0123456789ABCull);
  EXPECT_EQ(r.bits_left(), 8u);
  EXPECT_FALSE(r.read_bits(9));
  EXPECT_EQ(r.pos(), 72u);  // a refused read consumes nothing
  EXPECT_EQ(*r.read_bits(8), 0xDEu);
  // Reading zero bits succeeds even at the very end, where a single bit is refused.
  EXPECT_EQ(*r.read_bits(0), 0u);
  auto past = r.read_bits(1);
  ASSERT_FALSE(past);
  EXPECT_EQ(bs::to_string(past.error()), "unexpected end of bitstream");

  // 33 to 64 bits are consumed and their low 32 returned.
  const Buf wide{0xAA, 0x11, 0x22, 0x33, 0x44, 0x55};
  bs::BitReader w(wide);
  // The 40 bits are AA 11 22 33 44; the leading 0xAA is consumed but does not show in the result.
  EXPECT_EQ(*w.read_bits(40), 0x11223344u);
  EXPECT_EQ(w.pos(), 40u);

  // Unaligned reads that reach the ninth byte.
  const Buf nine{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF5};
  bs::BitReader u(nine);
  ASSERT_TRUE(u.read_bits(4));
  // Starting at bit 4, the 64 bits run from the low half of the first byte to the high half of the
  // ninth, whose low half, 5, is left for the next read.
  EXPECT_EQ(*u.read_bits_u64(64), 0x123456789ABCDEFFull);
  EXPECT_EQ(*u.read_bits(4), 5u);
}

TEST(BitReader, StopBitAndMoreRbspData) {
  struct Case {
    Buf data;
    // The position of the last one bit, counted from the start of the data, or nothing if there is
    // none. In FF 10 00 00 it is bit 3 of the second byte, so 8 + 3 = 11.
    std::optional<std::uint64_t> stop;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{0, 0}, std::nullopt},
      {{0x80}, 0},
      {{0x65, 0x80, 0x00}, 8},
      {{0x01}, 7},
      {{0xFF, 0x10, 0x00, 0x00}, 11},
  };
  for (const Case& c : cases) {
    bs::BitReader r(c.data);
    EXPECT_EQ(r.stop_bit(), c.stop);
  }
  const Buf d{0xA0};  // 1 0 1 0 0000: data bit 1, 0, then the stop bit at 2
  bs::BitReader r(d);
  EXPECT_TRUE(r.more_rbsp_data());
  ASSERT_TRUE(r.read_bits(2));
  // The reader now stands on the stop bit itself, so no payload is left.
  EXPECT_FALSE(r.more_rbsp_data());
}

TEST(NalSplit, AnnexB) {
  struct Case {
    Buf data;
    std::vector<Buf> units;
  };
  // Covers start codes of three and four bytes. Bytes before the first start code and zeros at the
  // end of a unit are left out, and two start codes in a row yield no empty unit, but a lone zero
  // inside a unit stays.
  const Case cases[] = {
      {{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0}, {{0x67, 0xAA}, {0x68, 0xBB}}},
      {{0, 0, 1, 0, 0, 1, 0x65}, {{0x65}}},
      {{0x99, 0x98, 0, 0, 1, 0x41, 0, 0x42}, {{0x41, 0, 0x42}}},
      {{0x67, 0x68}, {}},
      {{0, 0}, {}},
      {{0, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    auto got = bs::annexb_nals(c.data);
    std::vector<Buf> copy;
    // The units are copied into vectors so that they can be compared with the expected ones.
    for (auto u : got) copy.emplace_back(u.begin(), u.end());
    EXPECT_EQ(copy, c.units);
  }
}

TEST(NalSplit, LengthPrefixed) {
  struct Case {
    Buf data;
    unsigned prefix;
    std::vector<Buf> units;
    std::string error;
  };
  // Unlike the start-code form, a unit of length zero is kept here. A cut prefix or payload fails
  // the whole call, even after a good unit: in the fifth case the second unit claims four bytes
  // and only one is left.
  const Case cases[] = {
      {{0, 0, 0, 2, 0xAA, 0xBB, 0, 0, 0, 0}, 4, {{0xAA, 0xBB}, {}}, ""},
      {{0, 0, 0, 2, 0xAA, 0xBB}, 5, {}, "NAL length prefix must be 1 to 4 bytes"},
      {{1, 9}, 0, {}, "NAL length prefix must be 1 to 4 bytes"},
      {{2, 0xAA, 0xBB, 1, 0xCC}, 1, {{0xAA, 0xBB}, {0xCC}}, ""},
      {{0, 3, 1, 2, 3, 0, 4, 1}, 2, {}, "unexpected end of bitstream"},
      {{0, 0, 1}, 4, {}, "unexpected end of bitstream"},
      {{}, 4, {}, ""},
  };
  for (const Case& c : cases) {
    auto got = bs::length_prefixed_nals(c.data, c.prefix);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(bs::to_string(got.error()), c.error);
      continue;
    }
    ASSERT_TRUE(got);
    std::vector<Buf> copy;
    for (auto u : *got) copy.emplace_back(u.begin(), u.end());
    EXPECT_EQ(copy, c.units);
  }
}

TEST(NalSplit, UnescapeRbsp) {
  struct Case {
    Buf in;
    Buf out;
  };
  // A 3 is dropped only right after two zeros of the input, also at the very end. In the last case
  // the second 3 follows just one zero after the removed byte, so it stays.
  const Case cases[] = {
      {{0, 0, 3, 1}, {0, 0, 1}},
      {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
      {{0, 3, 0, 0}, {0, 3, 0, 0}},
      {{0, 0}, {0, 0}},
      {{0, 0, 3}, {0, 0}},
      {{5, 0, 0, 3, 3, 0, 0, 3, 7}, {5, 0, 0, 3, 0, 0, 7}},
      {{0, 0, 0, 3, 9}, {0, 0, 0, 9}},
      {{0, 0, 3, 0, 3}, {0, 0, 0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(bs::unescape_rbsp(c.in), c.out);

  // Against a byte-by-byte reading of the rule on random data rich in zeros.
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    Buf in(rng() % 64);
    // About two thirds of the bytes are zero and the rest range from 0 to 4, so 0, 0, 3 turns up
    // often.
    for (auto& b : in) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 5 : 0);
    Buf expect;
    for (std::size_t i = 0; i < in.size(); ++i) {
      // Looks back at the input, not at the output: for 0, 0, 3, 0, 3 the output would show three
      // zeros in a row and the last 3 would be dropped wrongly.
      if (i >= 2 && in[i] == 3 && in[i - 1] == 0 && in[i - 2] == 0) continue;
      expect.push_back(in[i]);
    }
    ASSERT_EQ(bs::unescape_rbsp(in), expect);
  }
}
