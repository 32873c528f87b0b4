// Dequantisation scales and the inverse transforms on small known blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "davud/video/h264/transform.hpp"

namespace transform_test_detail {

using namespace davud_video::h264;

TEST(H264Transform, FlatScalesAtKnownPositions) {
  const auto ls = transform::LevelScale::build(params::ScalingMatrices::flat());
  // 16 x normAdjust: (0,0) uses v0, (1,1) v1, mixed positions v2.
  struct Case {
    int qp_mod, pos, scale;
  };
  const Case cases[] = {{0, 0, 160}, {0, 5, 256}, {0, 1, 208}, {0, 4, 208}, {5, 0, 288}, {5, 5, 464}, {5, 2, 288}};
  for (const auto& c : cases) EXPECT_EQ(ls.s4[0][c.qp_mod][c.pos], c.scale) << c.qp_mod << " " << c.pos;
  // 8x8: positions (0,0) v0, (1,1) v1, (2,2) v2, (0,1) v3, (0,2) v4, (1,2) v5 at qP % 6 = 0.
  const std::array<int, 6> pos8 = {0, 9, 18, 1, 2, 10};
  const std::array<int, 6> v8 = {20, 18, 32, 19, 25, 24};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(ls.s8[0][0][pos8[i]], 16 * v8[i]) << i;
}

TEST(H264Transform, DcOnlyBlocksAddAConstant) {
  // A 4x4 block with only a DC coefficient d adds (d + 32) >> 6 everywhere.
  int32_t c[16] = {};
  c[0] = 640;
  uint8_t block[4 * 4];
  std::memset(block, 100, sizeof block);
  transform::add4x4(block, 4, c);
  for (uint8_t v : block) EXPECT_EQ(v, 110);
  int32_t c8[64] = {};
  c8[0] = -640;
  uint8_t block8[8 * 8];
  std::memset(block8, 100, sizeof block8);
  transform::add8x8(block8, 8, c8);
  for (uint8_t v : block8) EXPECT_EQ(v, 90);
}

// The 4x4 inverse transform as the standard writes it, one sample at a time.
void add4x4_as_written(uint8_t* dst, int stride, const int32_t* c) {
  int32_t f[16], h[16];
  for (int i = 0; i < 4; ++i) {
    const int32_t* r = c + 4 * i;
    const int32_t e0 = r[0] + r[2], e1 = r[0] - r[2], e2 = (r[1] >> 1) - r[3], e3 = r[1] + (r[3] >> 1);
    f[4 * i] = e0 + e3, f[4 * i + 1] = e1 + e2, f[4 * i + 2] = e1 - e2, f[4 * i + 3] = e0 - e3;
  }
  for (int j = 0; j < 4; ++j) {
    const int32_t g0 = f[j] + f[8 + j], g1 = f[j] - f[8 + j];
    const int32_t g2 = (f[4 + j] >> 1) - f[12 + j], g3 = f[4 + j] + (f[12 + j] >> 1);
    h[j] = g0 + g3, h[4 + j] = g1 + g2, h[8 + j] = g1 - g2, h[12 + j] = g0 - g3;
  }
  for (int i = 0; i < 16; ++i) {
    uint8_t& p = dst[(i / 4) * stride + i % 4];
    p = static_cast<uint8_t>(std::clamp(p + ((h[i] + 32) >> 6), 0, 255));
  }
}

// The 8x8 inverse transform as the standard writes it, one sample at a time.
void add8x8_as_written(uint8_t* dst, int stride, const int32_t* c) {
  int32_t g[64], m[64];
  // One-dimensional transform of d[0], d[s], ..., d[7 s] into o[0], o[s], ....
  const auto one = [](const int32_t* d, int32_t* o, int s) {
    const int32_t e0 = d[0] + d[4 * s], e1 = -d[3 * s] + d[5 * s] - d[7 * s] - (d[7 * s] >> 1);
    const int32_t e2 = d[0] - d[4 * s], e3 = d[1 * s] + d[7 * s] - d[3 * s] - (d[3 * s] >> 1);
    const int32_t e4 = (d[2 * s] >> 1) - d[6 * s], e5 = -d[1 * s] + d[7 * s] + d[5 * s] + (d[5 * s] >> 1);
    const int32_t e6 = d[2 * s] + (d[6 * s] >> 1), e7 = d[3 * s] + d[5 * s] + d[1 * s] + (d[1 * s] >> 1);
    const int32_t f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
    const int32_t f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
    o[0] = f0 + f7, o[s] = f2 + f5, o[2 * s] = f4 + f3, o[3 * s] = f6 + f1;
    o[4 * s] = f6 - f1, o[5 * s] = f4 - f3, o[6 * s] = f2 - f5, o[7 * s] = f0 - f7;
  };
  for (int i = 0; i < 8; ++i) one(c + 8 * i, g + 8 * i, 1);  // each row
  for (int j = 0; j < 8; ++j) one(g + j, m + j, 8);          // then each column
  for (int i = 0; i < 64; ++i) {
    uint8_t& p = dst[(i / 8) * stride + i % 8];
    p = static_cast<uint8_t>(std::clamp(p + ((m[i] + 32) >> 6), 0, 255));
  }
}

// Blocks of random levels over the whole range that dequantisation leaves
// (extremes included), onto random samples in a wider picture.
TEST(H264Transform, FourByFourAddsWhatTheStandardWrites) {
  std::mt19937 random(65);
  for (int round = 0; round < 2000; ++round) {
    int32_t c[16];
    const int spread = round % 4 == 0 ? 32768 : round % 4 == 1 ? 2048 : 64;
    for (auto& v : c) {
      const int pick = static_cast<int>(random() % 8);
      v = pick == 0 ? -32768 : pick == 1 ? 32767 : pick == 2 ? 0 : static_cast<int>(random() % (2 * spread)) - spread;
    }
    uint8_t picture[6 * 8], expected[6 * 8];
    for (auto& v : picture) v = static_cast<uint8_t>(random() % 4 == 0 ? (random() % 2) * 255 : random() % 256);
    std::memcpy(expected, picture, sizeof picture);
    int32_t copy[16];
    std::memcpy(copy, c, sizeof c);
    transform::add4x4(picture + 8 + 1, 8, copy);
    add4x4_as_written(expected + 8 + 1, 8, c);
    ASSERT_EQ(0, std::memcmp(picture, expected, sizeof picture)) << "round " << round;
  }
}

// add4x4_dc with the block's DC given apart, and a value in its place
// that must not be read.
void add4x4_dc_apart(uint8_t* dst, int stride, int32_t* c) {
  const int32_t dc = c[0];
  c[0] = 0x5A5A5A5A;
  transform::add4x4_dc(dst, stride, c, dc);
}

// As above for 8x8 blocks, for blocks of a DC level alone (which take a
// shortcut) of both sizes, and for 4x4 blocks whose DC is given apart.
TEST(H264Transform, EightByEightAndDcOnlyBlocksAddWhatTheStandardWrites) {
  struct Case {
    int n;
    bool dc_only;
    void (*ours)(uint8_t*, int, int32_t*);
    void (*as_written)(uint8_t*, int, const int32_t*);
  };
  const Case cases[] = {{4, true, transform::add4x4, add4x4_as_written},
                        {8, false, transform::add8x8, add8x8_as_written},
                        {8, true, transform::add8x8, add8x8_as_written},
                        {4, false, add4x4_dc_apart, add4x4_as_written},
                        {4, true, add4x4_dc_apart, add4x4_as_written}};
  std::mt19937 random(66);
  for (const Case& size : cases) {
    const int n = size.n, stride = n + 4, count = n * n;
    for (int round = 0; round < 2000; ++round) {
      int32_t c[64];
      const int spread = round % 4 == 0 ? 32768 : round % 4 == 1 ? 2048 : 64;
      const bool dc_only = size.dc_only;
      for (int k = 0; k < count; ++k) {
        const int pick = static_cast<int>(random() % 8);
        c[k] = pick == 0 ? -32768 : pick == 1 ? 32767 : pick == 2 ? 0 : static_cast<int>(random() % (2 * spread)) - spread;
        if (dc_only && k > 0) c[k] = 0;
      }
      uint8_t picture[12 * 12], expected[12 * 12];
      for (auto& v : picture) v = static_cast<uint8_t>(random() % 4 == 0 ? (random() % 2) * 255 : random() % 256);
      std::memcpy(expected, picture, sizeof picture);
      int32_t copy[64];
      std::memcpy(copy, c, sizeof c);
      size.ours(picture + 2 * stride + 1, stride, copy);
      size.as_written(expected + 2 * stride + 1, stride, c);
      ASSERT_EQ(0, std::memcmp(picture, expected, sizeof picture)) << n << "x" << n << (dc_only ? " DC only" : "") << " round " << round;
    }
  }
}

// The scaling a reader applies level by level against the two cases the
// scaling has, below and above the qP where the rounding goes: every qP,
// every position of a matrix far from flat, levels of every size a damaged
// block can give.
TEST(H264Transform, LevelByLevelScalingMatchesBothRoundingCases) {
  params::ScalingMatrices m = params::ScalingMatrices::flat();
  for (int k = 0; k < 16; ++k) m.m4[0][k] = static_cast<uint8_t>(1 + (k * 37) % 255);
  for (int k = 0; k < 64; ++k) m.m8[0][k] = static_cast<uint8_t>(255 - (k * 29) % 250);
  const auto ls = transform::LevelScale::build(m);
  const int64_t levels[] = {0, 1, -1, 2, -3, 17, -40, 255, -1000, 4095, -32768, 1 << 20, -(1 << 22) - 5};
  const auto expect = [](int64_t level, int64_t scale, int qp, int flat_from) {
    const int shift = qp / 6, down = flat_from / 6 - shift;
    const int64_t v = qp >= flat_from ? level * scale * (int64_t{1} << (shift - flat_from / 6))
                                      : (level * scale + (int64_t{1} << (down - 1))) >> down;
    return transform::coefficient(v);
  };
  for (int qp = 0; qp <= 51; ++qp) {
    const auto d4 = transform::Dequant::for_4x4(ls.s4[0][qp % 6], qp);
    const auto d8 = transform::Dequant::for_8x8(ls.s8[0][qp % 6], qp);
    for (const int64_t level : levels) {
      for (int k = 0; k < 16; ++k)
        ASSERT_EQ(d4(level, k), expect(level, ls.s4[0][qp % 6][k], qp, 24)) << "4x4 qp " << qp << " k " << k << " level " << level;
      for (int k = 0; k < 64; ++k)
        ASSERT_EQ(d8(level, k), expect(level, ls.s8[0][qp % 6][k], qp, 36)) << "8x8 qp " << qp << " k " << k << " level " << level;
    }
  }
}

TEST(H264Transform, DamagedLevelsStayInTheRangeOfConformingStreams) {
  const auto ls = transform::LevelScale::build(params::ScalingMatrices::flat());
  int32_t c[16] = {};
  c[1] = 30000;
  c[2] = -30000;
  transform::dequant4x4(c, ls.s4[0][51 % 6], 51, false);
  EXPECT_EQ(c[1], 32767);
  EXPECT_EQ(c[2], -32768);
  int32_t dc[16];
  for (auto& v : dc) v = 1 << 20;
  transform::luma_dc(dc, ls.s4[0][51 % 6][0], 51);
  for (int32_t v : dc) EXPECT_TRUE(v >= -32768 && v <= 32767);
}

}  // namespace transform_test_detail
