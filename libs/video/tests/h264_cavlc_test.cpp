// CAVLC residual blocks from hand-made bit strings: the worked block of the
// textbooks, each escape of the level codes, the growth of the level suffix
// and the refusals. Every case is read once from data that ends right after
// the block and once from data with a long tail, since a block far from the
// end of the slice is read without end checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "davud/video/h264/cavlc.hpp"

namespace h264_cavlc_test {
namespace h264_cavlc_test_detail {

using namespace davud_video::h264;
using davud_video::simd_path_available;
using davud_video::SimdPath;

// Bytes of a string of '0' and '1' (spaces ignored), the last byte padded
// with zeros, then `tail` zero bytes.
std::vector<uint8_t> bytes_of(const std::string& bits, size_t tail) {
  h264_test::BitWriter w;
  for (const char c : bits)
    if (c != ' ') w.bit(c == '1');
  w.bytes.resize(w.bytes.size() + tail, 0);
  return w.bytes;
}

size_t bit_count(const std::string& bits) {
  size_t n = 0;
  for (const char c : bits) n += c != ' ';
  return n;
}

struct BlockCase {
  const char* name;
  const char* bits;
  int nc, max_num_coeff;
  std::vector<int> levels;  // expected coeff_level[0..], as read without a scan
};

const BlockCase kBlocks[] = {
    // 0 3 0 1 -1 -1 0 1 in scan order: three trailing ones, two levels,
    // three zeros, runs 1, 0, 0, 1.
    {"worked_block", "0000100 011 1 0010 111 10 1 1 01", 0, 16, {0, 3, 0, 1, -1, -1, 0, 1}},
    // One coefficient, no trailing one: the prefix 14 of an empty suffix
    // takes 4 suffix bits (code 14 + 5, two more for the first level: -11).
    {"prefix_14_four_bit_suffix", "000101 000000000000001 0101 1", 0, 16, {-11}},
    // Prefix 15 of an empty suffix: 12 suffix bits and 15 more (code 15 + 10 + 15 + 2: 22).
    {"prefix_15_empty_suffix", "000101 0000000000000001 000000001010 1", 0, 16, {22}},
    // Prefix 16: 13 suffix bits and 4096 more (code 15 + 1 + 15 + 4096 + 2: -2065).
    {"prefix_16_escape", "000101 00000000000000001 0000000000001 1", 0, 16, {-2065}},
    // Two levels: +2 (code 0 and two), then with a one-bit suffix the
    // prefix 15 takes 12 bits (code 30 + 3: -17); no zeros.
    {"prefix_15_one_bit_suffix", "00000111 1 0000000000000001 000000000011 111", 0, 16, {-17, 2}},
    // Four levels, the suffix growing after 4 (to 2 bits) and -7 (to 3):
    // 4, -7, 1, -13 from the highest position down.
    {"suffix_growth", "0000000111 00001 0001 01 1000 0001 001 00011", 0, 16, {-13, 1, -7, 4}},
    // More than ten coefficients and fewer than three trailing ones start
    // with a one-bit suffix: 11 coefficients under nC 8 (6-bit tokens), one
    // trailing one (-1), "11" the first level (code 1, two more: -2), then
    // nine of "10" (+1); no zeros.
    {"many_coefficients_start_with_a_suffix",
     "101001 1 11 10 10 10 10 10 10 10 10 10 0000",
     8,
     16,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, -2, -1}},
    // Two trailing ones (+1, -1) under nC 3, then "1": the first level after
    // fewer than three trailing ones is read two more (+2); no zeros.
    {"two_trailing_ones_then_a_level", "001001 01 1 0101", 3, 16, {2, -1, 1}},
    // nC 7 still takes the table of 4 <= nC < 8: one coefficient (+2).
    {"nc_7", "001111 1 1", 7, 16, {2}},
    // Chroma DC (nC -1): a trailing one (+1) and "01" (code 1, two more:
    // -2), one zero, the run of 1 before the trailing one.
    {"chroma_dc", "000110 0 01 01 0", -1, 4, {-2, 0, 1}},
    // 4:2:2 chroma DC (nC -2, 8 coefficients): one (+2) after two zeros.
    {"chroma_dc_2x4", "0001111 1 011", -2, 8, {0, 0, 2}},
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Blocks : public ::testing::TestWithParam<std::tuple<BlockCase, bool>> {};

TEST_P(Blocks, LevelsLandAtTheirPositions) {
  const auto& [c, long_tail] = GetParam();
  const auto data = bytes_of(c.bits, long_tail ? 512 : 0);
  bits::Reader r(data);
  std::array<int32_t, 16> coeff{};
  const int end_idx = c.max_num_coeff - 1;
  auto n = cavlc::residual_block(r, coeff.data(), 0, end_idx, c.max_num_coeff, c.nc);
  ASSERT_TRUE(n.has_value()) << n.error().to_string();
  std::array<int32_t, 16> expected{};
  int nonzero = 0;
  for (size_t i = 0; i < c.levels.size(); ++i) {
    expected[i] = c.levels[i];
    nonzero += c.levels[i] != 0;
  }
  EXPECT_EQ(*n, nonzero);
  EXPECT_EQ(coeff, expected);
  EXPECT_EQ(r.pos(), bit_count(c.bits));
  EXPECT_FALSE(r.failed());
}

INSTANTIATE_TEST_SUITE_P(H264Cavlc, Blocks, ::testing::Combine(::testing::ValuesIn(kBlocks), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_long_tail" : "_at_the_end");
                         });

// A block reads the same far from the end of the data (through the reader
// without end checks) as near it (through the checked one) on random bits,
// denser or sparser in ones, for every kind of block: the same count,
// levels at the same positions, the same refusal, the same bits taken. A
// block takes under 1000 bits, so that neither reaches the end of the 1216
// given. Every TotalCoeff and total_zeros of a 4x4 block turns up on the way.
TEST(H264Cavlc, BlockReadsTheSameFarFromTheEndAndNearIt) {
  struct Kind {
    int nc, max_num_coeff, trials;
  };
  const Kind kinds[] = {{0, 16, 20000}, {2, 16, 20000}, {4, 16, 20000}, {8, 16, 300000},
                        {8, 15, 20000}, {-1, 4, 20000}, {-2, 8, 20000}};
  std::mt19937 rng(5);
  bool seen[17][17] = {};
  for (const Kind& kind : kinds) {
    for (int trial = 0; trial < kind.trials; ++trial) {
      // A quarter, a half or three quarters of the bits ones.
      const uint32_t density = rng() % 3;
      std::vector<uint8_t> near(152);
      for (size_t i = 0; i < near.size(); i += 4) {
        const uint32_t a = rng(), b = rng();
        const uint32_t word = density == 0 ? a & b : density == 1 ? a : a | b;
        std::memcpy(near.data() + i, &word, 4);
      }
      std::vector<uint8_t> far = near;
      far.resize(near.size() + 200, 0);
      bits::Reader r_near(near), r_far(far);
      std::array<int32_t, 16> c_near{}, c_far{};
      const int end_idx = kind.max_num_coeff - 1;
      const auto n_near = cavlc::residual_block(r_near, c_near.data(), 0, end_idx, kind.max_num_coeff, kind.nc);
      const auto n_far = cavlc::residual_block(r_far, c_far.data(), 0, end_idx, kind.max_num_coeff, kind.nc);
      ASSERT_EQ(n_near.has_value(), n_far.has_value()) << "nC " << kind.nc << " trial " << trial;
      if (!n_near) {
        EXPECT_EQ(n_near.error(), n_far.error()) << "nC " << kind.nc << " trial " << trial;
        continue;
      }
      ASSERT_EQ(*n_near, *n_far) << "nC " << kind.nc << " trial " << trial;
      ASSERT_EQ(c_near, c_far) << "nC " << kind.nc << " trial " << trial;
      ASSERT_EQ(r_near.pos(), r_far.pos()) << "nC " << kind.nc << " trial " << trial;
      EXPECT_FALSE(r_near.failed());
      if (kind.max_num_coeff == 16 && *n_near > 0) {
        // The highest level sits at TotalCoeff + total_zeros - 1.
        int highest = 15;
        while (c_near[static_cast<size_t>(highest)] == 0) --highest;
        seen[*n_near][highest + 1 - *n_near] = true;
      }
    }
  }
  for (int total = 1; total <= 16; ++total)
    for (int zeros = 0; total + zeros <= 16; ++zeros)
      EXPECT_TRUE(seen[total][zeros]) << "TotalCoeff " << total << " total_zeros " << zeros;
}

// The run_before codes read from three bits at once agree with the full
// code table for every zerosLeft and every look, the bits after the look
// all ones or all zeros; looks the short table leaves out start a longer
// code. With no zeros left every look is a run of 0 from no bits.
TEST(H264Cavlc, RunBeforeFromThreeBitsMatchesTheFullTable) {
  const auto& t = cavlc::tables();
  for (unsigned look = 0; look < 8; ++look) EXPECT_EQ(t.run_before_short[0][look], 128u) << "look " << look;
  for (int zeros_left = 1; zeros_left <= 14; ++zeros_left) {
    const int table = std::min(zeros_left, 7);
    for (unsigned look = 0; look < 8; ++look) {
      for (const uint8_t after : {uint8_t{0x00}, uint8_t{0x1F}}) {
        const std::vector<uint8_t> data = {static_cast<uint8_t>(look << 5 | after), 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
        bits::Reader r(data);
        const int run = t.run_before[table - 1].decode(r);
        const unsigned short_code = t.run_before_short[table][look];
        if (short_code == 0) {
          EXPECT_GT(zeros_left, 6) << "zerosLeft " << zeros_left << " look " << look;
          EXPECT_GT(r.pos(), 3u) << "zerosLeft " << zeros_left << " look " << look;
          continue;
        }
        EXPECT_EQ(static_cast<int>(short_code & 15), run) << "zerosLeft " << zeros_left << " look " << look;
        EXPECT_EQ(short_code >> 7, 1u) << "zerosLeft " << zeros_left << " look " << look;
        EXPECT_EQ((short_code >> 4) & 7, r.pos()) << "zerosLeft " << zeros_left << " look " << look;
        EXPECT_LE(run, zeros_left);
      }
    }
  }
}

TEST(H264Cavlc, ScanAndScalingPlaceTheWorkedBlockInRaster) {
  // The worked block through the 4x4 zigzag scan, scaled by a flat 16 at qP
  // 28, where the scaling is the level times the scale alone.
  static constexpr uint8_t kZigzag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
  std::array<int32_t, 16> scale;
  scale.fill(16);
  const auto dequant = transform::Dequant::for_4x4(scale, 28);
  for (const size_t tail : {size_t{0}, size_t{512}}) {
    const auto data = bytes_of(kBlocks[0].bits, tail);
    bits::Reader r(data);
    std::array<int32_t, 16> coeff{};
    auto n = cavlc::residual_block(r, coeff.data(), 0, 15, 16, 0, {kZigzag, &dequant});
    ASSERT_TRUE(n.has_value());
    const std::array<int32_t, 16> raster = {0, 3, -1, 0, 0, -1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(coeff[k], raster[k] * 16) << "position " << k << " tail " << tail;
  }
}

TEST(H264Cavlc, DamagedBlocksAreRefused) {
  struct Refusal {
    const char* name;
    const char* bits;
    int nc, max_num_coeff;
  };
  const Refusal cases[] = {
      {"no_coeff_token_of_sixteen_zeros", "0000000000000000 1", 0, 16},
      // 16 coefficients (nC 8, token 111111) in a block of 15.
      {"more_coefficients_than_the_block", "111111 111", 8, 15},
      // A level prefix of 26 zeros.
      {"level_prefix_too_long", "000101 00000000000000000000000000 1", 0, 16},
      // Three coefficients and 13 zeros in a block of 15.
      {"total_zeros_past_the_block", "000000111 1 10 10 000000", 0, 15},
      // Two coefficients, 7 zeros, then a run of 8.
      {"run_before_past_the_zeros_left", "00000111 1 10 0011 00001", 0, 16},
      {"truncated_inside_the_levels", "00000111 1", 0, 16},
  };
  for (const auto& c : cases) {
    for (const size_t tail : {size_t{0}, size_t{512}}) {
      const auto data = bytes_of(c.bits, tail);
      bits::Reader r(data);
      std::array<int32_t, 16> coeff{};
      auto n = cavlc::residual_block(r, coeff.data(), 0, c.max_num_coeff - 1, c.max_num_coeff, c.nc);
      EXPECT_FALSE(n.has_value()) << c.name << " tail " << tail;
      EXPECT_LE(r.pos(), data.size() * 8) << c.name;
    }
  }
}

// A macroblock's blocks read in one go against the same blocks read one by
// one, each with its nC worked out here from the counts of the blocks left
// of and above it (in the macroblock, or in a neighbour when there is one).
// The bits are random, dense in ones or not, so that most macroblocks read
// whole and many fail somewhere; both have to agree on every level, count,
// position and refusal, far from the end of the data and near it.
struct MacroblockCase {
  bool intra16 = false, transform_8x8 = false;
  uint8_t luma_quarters = 0, chroma_coded = 0;
  bool has_left = false, has_top = false;
  uint8_t left_luma[16] = {}, top_luma[16] = {}, left_chroma[2][4] = {}, top_chroma[2][4] = {};
};

struct MacroblockOut {
  std::array<int32_t, 16> dc{};
  int32_t luma[16][16] = {};
  int32_t luma8[4][64] = {};
  int32_t chroma_dc[2][4] = {};
  int32_t chroma[2][4][16] = {};
  uint8_t luma_counts[16] = {};
  uint8_t chroma_counts[2][4] = {};
  bool operator==(const MacroblockOut& o) const {
    return std::memcmp(this, &o, sizeof *this) == 0;
  }
};

constexpr uint8_t kZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};

// nC of a block from the counts of its neighbours, -1 for one not available.
int nc_of(int a, int b) {
  if (a >= 0 && b >= 0) return (a + b + 1) >> 1;
  return a >= 0 ? a : b >= 0 ? b : 0;
}

struct Scales {
  std::array<int32_t, 16> s4;
  std::array<int32_t, 64> s8;
  transform::Dequant luma4x4, luma8x8, cb, cr;
  uint8_t scan8[4][16];
  const uint8_t* scan8_quarters[4];
  Scales()
      : s4(flat<16>(16)), s8(flat<64>(16)), luma4x4(transform::Dequant::for_4x4(s4, 20)),
        luma8x8(transform::Dequant::for_8x8(s8, 40)), cb(transform::Dequant::for_4x4(s4, 30)),
        cr(transform::Dequant::for_4x4(s4, 31)) {
    // Any four disjoint scans do: each quarter's levels land at its own positions.
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < 16; ++i) scan8[k][i] = static_cast<uint8_t>(63 - (4 * i + k));
      scan8_quarters[k] = scan8[k];
    }
  }
  template <size_t N>
  static std::array<int32_t, N> flat(int32_t v) {
    std::array<int32_t, N> a;
    a.fill(v);
    return a;
  }
};

// The blocks one by one, as the syntax orders them.
error::Result<void> blocks_one_by_one(bits::Reader& r, const MacroblockCase& c, const Scales& s, MacroblockOut& o) {
  auto luma_count = [&](int x, int y) -> int {
    if (x < 0) return c.has_left ? c.left_luma[y * 4 + 3] : -1;
    if (y < 0) return c.has_top ? c.top_luma[12 + x] : -1;
    return o.luma_counts[y * 4 + x];
  };
  auto chroma_count = [&](int ch, int x, int y) -> int {
    if (x < 0) return c.has_left ? c.left_chroma[ch][y * 2 + 1] : -1;
    if (y < 0) return c.has_top ? c.top_chroma[ch][2 + x] : -1;
    return o.chroma_counts[ch][y * 2 + x];
  };
  if (c.intra16) {
    auto n = cavlc::residual_block(r, o.dc.data(), 0, 15, 16, nc_of(luma_count(-1, 0), luma_count(0, -1)),
                                   {kZigzag4x4, nullptr});
    if (!n) return std::unexpected(n.error());
  }
  for (int q = 0; q < 4; ++q) {
    if (!(c.luma_quarters & (1 << q))) continue;
    for (int k = 0; k < 4; ++k) {
      const int x = 2 * (q % 2) + k % 2, y = 2 * (q / 2) + k / 2;
      const int nc = nc_of(luma_count(x - 1, y), luma_count(x, y - 1));
      auto n = c.transform_8x8 ? cavlc::residual_block(r, o.luma8[q], 0, 15, 16, nc, {s.scan8[k], &s.luma8x8})
               : c.intra16     ? cavlc::residual_block(r, o.luma[y * 4 + x], 0, 14, 15, nc, {kZigzag4x4 + 1, &s.luma4x4})
                               : cavlc::residual_block(r, o.luma[y * 4 + x], 0, 15, 16, nc, {kZigzag4x4, &s.luma4x4});
      if (!n) return std::unexpected(n.error());
      o.luma_counts[y * 4 + x] = static_cast<uint8_t>(*n);
    }
  }
  if (c.chroma_coded == 0) return {};
  for (int ch = 0; ch < 2; ++ch) {
    auto n = cavlc::residual_block(r, o.chroma_dc[ch], 0, 3, 4, -1);
    if (!n) return std::unexpected(n.error());
  }
  if (c.chroma_coded < 2) return {};
  for (int ch = 0; ch < 2; ++ch) {
    for (int blk = 0; blk < 4; ++blk) {
      const int x = blk % 2, y = blk / 2;
      const int nc = nc_of(chroma_count(ch, x - 1, y), chroma_count(ch, x, y - 1));
      auto n = cavlc::residual_block(r, o.chroma[ch][blk], 0, 14, 15, nc, {kZigzag4x4 + 1, ch ? &s.cr : &s.cb});
      if (!n) return std::unexpected(n.error());
      o.chroma_counts[ch][blk] = static_cast<uint8_t>(*n);
    }
  }
  return {};
}

error::Result<void> blocks_at_once(bits::Reader& r, const MacroblockCase& c, const Scales& s, MacroblockOut& o,
                                   SimdPath path) {
  cavlc::MacroblockBlocks mb;
  mb.luma_quarters = c.luma_quarters;
  mb.chroma_coded = c.chroma_coded;
  mb.intra16 = c.intra16;
  mb.transform_8x8 = c.transform_8x8;
  mb.left_luma = c.has_left ? c.left_luma : nullptr;
  mb.top_luma = c.has_top ? c.top_luma : nullptr;
  mb.left_chroma = c.has_left ? c.left_chroma : nullptr;
  mb.top_chroma = c.has_top ? c.top_chroma : nullptr;
  mb.scan4x4 = kZigzag4x4;
  mb.scan8x8_quarters = s.scan8_quarters;
  mb.luma4x4 = &s.luma4x4;
  mb.luma8x8 = &s.luma8x8;
  mb.chroma_ac[0] = &s.cb;
  mb.chroma_ac[1] = &s.cr;
  mb.luma_dc = o.dc.data();
  mb.luma = o.luma;
  mb.luma8 = o.luma8;
  mb.chroma_dc = o.chroma_dc;
  mb.chroma = o.chroma;
  mb.luma_counts = o.luma_counts;
  mb.chroma_counts = o.chroma_counts;
  return cavlc::macroblock_blocks(r, mb, path);
}

void macroblock_reads_as_its_blocks_one_by_one(SimdPath path) {
  const Scales scales;
  std::mt19937 rng(87);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  int whole = 0, refused = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    MacroblockCase c;
    c.intra16 = pick(4) == 0;
    c.transform_8x8 = !c.intra16 && pick(2) == 0;
    c.luma_quarters = static_cast<uint8_t>(c.intra16 ? (pick(2) ? 15 : 0) : pick(16));
    c.chroma_coded = static_cast<uint8_t>(pick(3));
    c.has_left = pick(3) != 0;
    c.has_top = pick(3) != 0;
    for (auto& v : c.left_luma) v = static_cast<uint8_t>(pick(17));
    for (auto& v : c.top_luma) v = static_cast<uint8_t>(pick(17));
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 4; ++i) {
        c.left_chroma[ch][i] = static_cast<uint8_t>(pick(16));
        c.top_chroma[ch][i] = static_cast<uint8_t>(pick(16));
      }
    // Far from the end (read without end checks), close to it, or where
    // the room left decides between the two.
    const size_t size = pick(3) == 0 ? 8192 : 16 + static_cast<size_t>(pick(3500));
    const uint32_t ones_per_8 = 4 + static_cast<uint32_t>(pick(4));
    std::vector<uint8_t> data(size);
    for (auto& byte : data)
      for (int b = 0; b < 8; ++b) byte = static_cast<uint8_t>(byte << 1 | (rng() % 8 < ones_per_8));
    MacroblockOut one, all;
    // Counts of blocks not coded stay as the macroblock had them.
    for (int i = 0; i < 16; ++i) one.luma_counts[i] = all.luma_counts[i] = static_cast<uint8_t>(pick(2) * pick(17));
    bits::Reader r1(data), r2(data);
    const auto e1 = blocks_one_by_one(r1, c, scales, one);
    const auto e2 = blocks_at_once(r2, c, scales, all, path);
    ASSERT_EQ(e1.has_value(), e2.has_value()) << "trial " << trial;
    if (!e1) {
      EXPECT_EQ(e1.error(), e2.error()) << "trial " << trial;
      ++refused;
      continue;
    }
    ++whole;
    EXPECT_EQ(r1.pos(), r2.pos()) << "trial " << trial;
    EXPECT_EQ(r1.failed(), r2.failed()) << "trial " << trial;
    EXPECT_TRUE(one == all) << "trial " << trial;
  }
  // Both outcomes are well represented.
  EXPECT_GT(whole, 1000);
  EXPECT_GT(refused, 1000);
}

// On each path the processor has (the baseline one everywhere).
TEST(H264Cavlc, MacroblockReadsAsItsBlocksOneByOne) {
  for (const SimdPath path : {SimdPath::kBaseline, SimdPath::kAvx2})
    if (simd_path_available(path)) {
      SCOPED_TRACE(path == SimdPath::kAvx2 ? "avx2 path" : "baseline path");
      macroblock_reads_as_its_blocks_one_by_one(path);
    }
}

}  // namespace h264_cavlc_test_detail
}  // namespace h264_cavlc_test
