// CAVLC residual blocks from hand-made bit strings: the worked block of the
// textbooks, each escape of the level codes, the growth of the level suffix
// and the refusals. Every case is read once from data that ends right after
// the block and once from data with a long tail, since a block far from the
// end of the slice is read without end checks.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "davud/video/h264/cavlc.hpp"

namespace h264_cavlc_test {
namespace {

using namespace davud_video::h264;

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

}  // namespace
}  // namespace h264_cavlc_test
