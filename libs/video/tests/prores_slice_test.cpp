// Pieces of slice decoding: quantisation scale, conversion to samples at
// every depth, block placement and the alpha channel.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/video/prores/decode.h"
#include "prores_builder.h"

namespace prores_slice_test_detail {

using namespace davud_video::prores::decode;
using prores_test::BitWriter;

TEST(ProresSlice, QuantisationScale) {
  const std::vector<std::pair<int, unsigned>> cases = {{0, 1}, {1, 1}, {2, 2}, {127, 127}, {128, 128},
                                                       {129, 132}, {130, 136}, {200, 416}, {255, 636}};
  for (const auto& [index, scale] : cases) EXPECT_EQ(quant_scale(std::uint8_t(index)), scale) << index;
}

TEST(ProresSlice, OutputScaleByDepth) {
  struct Case {
    unsigned depth;
    float scale, offset;
    std::int32_t low, high;
  };
  const std::vector<Case> cases = {
      {8, 0.0625f, 128.5f, 1, 254},      {9, 0.125f, 256.5f, 1, 510},      {10, 0.25f, 512.5f, 4, 1019},
      {11, 0.5f, 1024.5f, 4, 2043},      {12, 1.0f, 2048.5f, 4, 4091},     {14, 4.0f, 8192.5f, 4, 16379},
      {16, 16.0f, 32768.5f, 4, 65531},
  };
  for (const auto& c : cases) {
    const OutputScale s = OutputScale::for_depth(c.depth);
    EXPECT_EQ(s.scale, c.scale) << c.depth;
    EXPECT_EQ(s.offset, c.offset) << c.depth;
    EXPECT_EQ(s.low, c.low) << c.depth;
    EXPECT_EQ(s.high, c.high) << c.depth;
  }
}

// One value through put_block at a depth: the sample it becomes.
std::uint16_t one_sample(float value, unsigned depth) {
  Block block;
  block.fill(value);
  std::vector<std::uint16_t> plane(64, 0xDEAD);
  put_block(block, plane, 8, 0, 0, 8, 1, 0, OutputScale::for_depth(depth));
  for (auto v : plane) EXPECT_EQ(v, plane[0]);
  return plane[0];
}

TEST(ProresSlice, SamplesAtEveryDepth) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    unsigned depth;
    std::uint16_t sample;
  };
  const std::vector<Case> cases = {
      {0.0f, 12, 2048},    {0.5f, 12, 2049},    {0.49f, 12, 2048},   {-0.5f, 12, 2048},  {-0.51f, 12, 2047},
      {0.0f, 8, 128},      {8.0f, 8, 129},      {7.9f, 8, 128},      {-8.0f, 8, 128},     {-8.1f, 8, 127},    {0.0f, 10, 512},
      {2.0f, 10, 513},     {0.0f, 16, 32768},   {0.03125f, 16, 32769}, {100.0f, 9, 269}, {0.0f, 13, 4096},
      // clamped to the legal range of the depth
      {-3000.0f, 8, 1},    {3000.0f, 8, 254},   {-3000.0f, 10, 4},   {3000.0f, 10, 1019}, {-1e9f, 12, 4},
      {1e9f, 12, 4091},    {1e9f, 16, 65531},   {-1e30f, 16, 4},     {inf, 12, 4091},    {-inf, 12, 4},
      {nan, 12, 4},        {nan, 8, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(one_sample(c.value, c.depth), c.sample) << c.value << " at " << c.depth;
}

Block ramp() {
  Block b;
  for (int i = 0; i < 64; ++i) b[i] = float(i * 16);  // at depth 12: sample 2048 + 16 i
  return b;
}

TEST(ProresSlice, PutBlockPlacement) {
  const OutputScale s = OutputScale::for_depth(12);
  struct Case {
    const char* name;
    std::size_t row_length, x, y0, rows, pictures, line_offset;
  };
  const std::vector<Case> cases = {
      {"inside", 24, 8, 0, 16, 1, 0},          {"lower half", 24, 0, 8, 16, 1, 0},
      {"clipped right", 13, 8, 0, 16, 1, 0},   {"beyond the right edge", 16, 16, 0, 16, 1, 0},
      {"clipped bottom", 16, 0, 8, 11, 1, 0},  {"upper field", 16, 0, 0, 32, 2, 0},
      {"lower field", 16, 0, 8, 32, 2, 1},     {"lower field cut", 16, 8, 8, 23, 2, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::uint16_t> plane(c.row_length * 32, 7);
    const Block b = ramp();
    put_block(b, plane, c.row_length, c.x, c.y0, c.rows, c.pictures, c.line_offset, s);
    for (std::size_t line = 0; line < 32; ++line)
      for (std::size_t col = 0; col < c.row_length; ++col) {
        std::uint16_t expected = 7;
        const bool line_of_block = line >= c.line_offset && (line - c.line_offset) % c.pictures == 0 &&
                                   (line - c.line_offset) / c.pictures >= c.y0 &&
                                   (line - c.line_offset) / c.pictures < c.y0 + 8 && line < c.rows;
        if (line_of_block && col >= c.x && col < c.x + 8) {
          const std::size_t r = (line - c.line_offset) / c.pictures - c.y0;
          expected = std::uint16_t(2048 + 16 * (8 * r + (col - c.x)));
        }
        ASSERT_EQ(plane[line * c.row_length + col], expected) << c.name << " line " << line << " column " << col;
      }
  }
}

// --- Alpha ------------------------------------------------------------------

struct AlphaWriter {
  BitWriter w;
  unsigned n, m;
  explicit AlphaWriter(int type) : n(type == 1 ? 8 : 16), m(type == 1 ? 4 : 7) {}
  void absolute(std::uint32_t d) {
    w.bit(1);
    w.bits(d, n);
  }
  void small(int d) {  // 1 to 2^(m-1) in magnitude
    w.bit(0);
    w.bits(std::uint32_t((std::abs(d) - 1) << 1 | (d < 0)), m);
  }
  void more() { w.bit(1); }
  void run(unsigned r) {
    w.bit(0);
    if (r < 16 && r != 0) {
      w.bits(r, 4);
    } else {
      w.bits(0, 4);
      w.bits(r, 11);
    }
  }
};

std::vector<std::uint16_t> alpha_of(const prores_test::Bytes& data, int type, std::size_t mbs, bool* failed = nullptr) {
  std::vector<std::uint16_t> out(256 * mbs, 0xBEEF);
  const bool f = decode_slice_alpha(data, std::uint8_t(type), mbs, out);
  if (failed) *failed = f;
  return out;
}

TEST(ProresAlpha, RunsAndDifferences) {
  // 8-bit: start at 255; +1 wraps to 0; then a run of 9; then -3; then a
  // long run of 200 (11-bit form); then an absolute change of 100; the data
  // ends and the last value fills the slice.
  AlphaWriter a(1);
  a.small(1);       // 0
  a.run(9);         // 9 more zeros
  a.small(-3);      // 253
  a.run(200);       // 200 more
  a.absolute(100);  // 253 + 100 = 353 mod 256 = 97
  a.more();
  a.small(2);       // 99
  a.more();
  a.small(-1);      // 98; 52 bits in all, the last 4 of 7 bytes are padding: a run of 0
  const auto out = alpha_of(a.w.bytes(), 1, 1);
  std::vector<std::uint16_t> expected;
  expected.insert(expected.end(), 10, 0);
  expected.insert(expected.end(), 201, 253);
  expected.push_back(97);
  expected.push_back(99);
  expected.insert(expected.end(), 256 - expected.size(), 98);
  EXPECT_EQ(out, expected);
}

TEST(ProresAlpha, SixteenBitAndRunLimit) {
  AlphaWriter a(2);
  a.absolute(0x1234);  // 0xFFFF + 0x1234 wraps to 0x1233
  a.run(2047);         // longer than the slice: limited to it
  bool failed = true;
  const auto out = alpha_of(a.w.bytes(), 2, 2, &failed);
  EXPECT_FALSE(failed);
  for (auto v : out) EXPECT_EQ(v, 0x1233);
}

TEST(ProresAlpha, EmptyDataIsZero) {
  bool failed = true;
  const auto out = alpha_of({}, 1, 1, &failed);
  EXPECT_FALSE(failed);
  for (auto v : out) EXPECT_EQ(v, 0);
}

// Alpha data that ends inside a value: the missing bits read as 0, the
// slice is filled with the last value and it is not an error (the reader
// never goes on once the data is spent, so it cannot overrun by 64 bits).
TEST(ProresAlpha, DataEndingInsideAValue) {
  for (const int type : {1, 2}) {
    AlphaWriter a(type);
    a.absolute(type == 1 ? 0xC1 : 0xC123);
    const prores_test::Bytes cut(a.w.bytes().begin(), a.w.bytes().begin() + 1);  // "1" and 7 bits of the value
    bool failed = true;
    const auto out = alpha_of(cut, type, 8, &failed);
    EXPECT_FALSE(failed) << type;
    const std::uint16_t expected = type == 1 ? std::uint16_t(0xFF + 0xC0) & 0xFF : std::uint16_t(0xFFFF + 0xC000);
    for (auto v : out) ASSERT_EQ(v, expected) << type;
  }
}

TEST(ProresAlpha, DepthConversion) {
  struct Case {
    std::uint16_t value;
    int type;
    unsigned depth;
    std::uint16_t expected;
  };
  const std::vector<Case> cases = {
      {255, 1, 8, 255},     {255, 1, 10, 1023},   {255, 1, 12, 4095},     {255, 1, 16, 65535},
      {128, 1, 10, 514},    {128, 1, 12, 2056},   {1, 1, 16, 257},        {0, 1, 12, 0},
      {0x5A, 1, 9, 0xB4},   {65535, 2, 10, 1023}, {65535, 2, 16, 65535},  {0x8000, 2, 12, 0x800},
      {0x00FF, 2, 8, 0},    {0xABCD, 2, 8, 0xAB},
  };
  for (const auto& c : cases)
    EXPECT_EQ(alpha_to_depth(c.value, std::uint8_t(c.type), c.depth), c.expected)
        << c.value << " type " << c.type << " depth " << c.depth;
}

}  // namespace prores_slice_test_detail
