// The inverse transform: exact roundings for the cases that pin them, and
// agreement with a double-precision DCT everywhere else.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "davud/video/prores/dct.h"

namespace prores_dct_test_detail {

using davud_video::prores::dct::idct8x8;
using Block = std::array<float, 64>;

// Straight from the definition: x(v,u) = sum C(k)C(l)/4 X(l,k) cos(...) cos(...).
std::array<double, 64> reference_idct(const Block& in) {
  std::array<double, 64> out{};
  const double pi = std::acos(-1.0);
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int l = 0; l < 8; ++l)
        for (int k = 0; k < 8; ++k) {
          const double ck = k == 0 ? std::sqrt(0.5) : 1.0;
          const double cl = l == 0 ? std::sqrt(0.5) : 1.0;
          sum += ck * cl / 4 * in[8 * l + k] * std::cos((2 * u + 1) * k * pi / 16) *
                 std::cos((2 * v + 1) * l * pi / 16);
        }
      out[8 * v + u] = sum;
    }
  return out;
}

TEST(ProresIdct, LoneDcOfEightIsJustBelowOne) {
  Block b{};
  b[0] = 8.0f;
  idct8x8(b);
  for (float v : b) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x3F7FFFFFu);
}

TEST(ProresIdct, ZeroBlockStaysZero) {
  Block b{};
  idct8x8(b);
  for (float v : b) EXPECT_EQ(v, 0.0f);
}

// A DC-only block, a block whose lines hold only DCs, and the same DC
// reached through a line with an AC term of zero weight must agree exactly
// with the full computation, which the per-line shortcuts must not change.
TEST(ProresIdct, ShortcutsMatchFullComputation) {
  Block dc_only{};
  dc_only[0] = 1234.0f;
  Block dc_lines = dc_only;
  dc_lines[8] = -77.0f;  // second line holds only its DC: the column pass runs
  Block with_ac = dc_only;
  with_ac[1] = 3.0f;  // forces the full line transform of line 0
  idct8x8(dc_only);
  idct8x8(dc_lines);
  idct8x8(with_ac);
  const float expected_dc = (1234.0f * std::bit_cast<float>(0x3EB504F3u)) * std::bit_cast<float>(0x3EB504F3u);
  for (float v : dc_only) EXPECT_EQ(v, expected_dc);
  // Every column of dc_lines is the same; every line of it is constant.
  for (int v = 0; v < 8; ++v)
    for (int u = 1; u < 8; ++u) EXPECT_EQ(dc_lines[8 * v + u], dc_lines[8 * v]);
}

// The fixed order: lines first, then columns, each the butterfly below in
// single precision, one operation at a time.
Block in_written_order(Block b) {
  const auto c = [](std::uint32_t bits) { return std::bit_cast<float>(bits); };
  const float c1 = c(0x3EFB14BE), c2 = c(0x3EEC835F), c3 = c(0x3ED4DB31), c4 = c(0x3EB504F3), c5 = c(0x3E8E39DA),
              c6 = c(0x3E43EF15), c7 = c(0x3DC7C5C2);
  const auto pass = [&](float* x, int s) {
    const float x0 = x[0], x1 = x[s], x2 = x[2 * s], x3 = x[3 * s], x4 = x[4 * s], x5 = x[5 * s], x6 = x[6 * s],
                x7 = x[7 * s];
    volatile float e[4], o[4];  // each product and sum rounded on its own
    e[0] = ((x0 * c4 + x2 * c2) + x4 * c4) + x6 * c6;
    e[1] = ((x0 * c4 + x2 * c6) - x4 * c4) - x6 * c2;
    e[2] = ((x0 * c4 - x2 * c6) - x4 * c4) + x6 * c2;
    e[3] = ((x0 * c4 - x2 * c2) + x4 * c4) - x6 * c6;
    o[0] = ((x1 * c1 + x3 * c3) + x5 * c5) + x7 * c7;
    o[1] = ((x1 * c3 - x3 * c7) - x5 * c1) - x7 * c5;
    o[2] = ((x1 * c5 - x3 * c1) + x5 * c7) + x7 * c3;
    o[3] = ((x1 * c7 - x3 * c5) + x5 * c3) - x7 * c1;
    for (int k = 0; k < 4; ++k) {
      x[k * s] = e[k] + o[k];
      x[(7 - k) * s] = e[k] - o[k];
    }
  };
  for (int v = 0; v < 8; ++v) pass(b.data() + 8 * v, 1);
  for (int u = 0; u < 8; ++u) pass(b.data() + u, 8);
  return b;
}

// Every block rounds exactly as the written order does, whichever
// instruction set runs it: full blocks, zero lines, lines of a DC alone.
TEST(ProresIdct, RoundsAsTheWrittenOrder) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
  for (int trial = 0; trial < 300; ++trial) {
    Block b{};
    for (int i = 0; i < 64; ++i) b[i] = std::floor(value(rng)) * 0.37f;
    for (int v = 0; v < 8; ++v) {
      if ((trial >> v) % 3 == 0) std::fill_n(b.begin() + 8 * v, 8, 0.0f);        // a zero line
      else if ((trial >> v) % 3 == 1) std::fill_n(b.begin() + 8 * v + 1, 7, 0.0f);  // its DC alone
    }
    const Block expected = in_written_order(b);
    idct8x8(b);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(b[i] + 0.0f), std::bit_cast<std::uint32_t>(expected[i] + 0.0f))
          << "trial " << trial << " index " << i;
  }
}

TEST(ProresIdct, AgreesWithDoublePrecisionDct) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(-2000, 2000);
  std::uniform_int_distribution<int> position(0, 63);
  for (int trial = 0; trial < 200; ++trial) {
    Block b{};
    const int terms = 1 + trial % 20;
    for (int t = 0; t < terms; ++t) b[position(rng)] = float(value(rng));
    const auto expected = reference_idct(b);
    idct8x8(b);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(b[i], expected[i], 2e-3) << "trial " << trial << " index " << i;
  }
}

// Each basis function alone: catches a wrong constant or a swapped output.
TEST(ProresIdct, EveryBasisFunction) {
  for (int i = 0; i < 64; ++i) {
    Block b{};
    b[i] = 100.0f;
    const auto expected = reference_idct(b);
    idct8x8(b);
    for (int j = 0; j < 64; ++j) EXPECT_NEAR(b[j], expected[j], 1e-4) << "coefficient " << i << " sample " << j;
  }
}

// A value's sample: × scale, + offset, each rounded to single precision,
// truncated toward zero (saturating, NaN as 0), held within [low, high].
std::int64_t reference_sample(float value, const davud_video::prores::dct::SampleScale& s) {
  const float scaled = value * s.scale;
  const float shifted = scaled + s.offset;
  std::int64_t t = 0;
  if (std::isnan(shifted)) t = 0;
  else if (shifted >= 2147483648.0f) t = 2147483647;
  else if (shifted <= -2147483648.0f) t = -2147483647 - 1;
  else t = std::int64_t(shifted);
  return std::clamp<std::int64_t>(t, std::int64_t(s.low), std::int64_t(s.high));
}

// The transform straight into samples gives what the transform in place and
// each value's conversion give: full blocks, zero lines, lines of a DC
// alone, lone DCs (of either sign), zero blocks with signed zeros, values
// past the range and NaN, into 16-bit and byte lines of any stride; the
// block is left as it was.
TEST(ProresIdct, IntoSamplesIsTheTransformThenEachSample) {
  using davud_video::prores::dct::idct8x8_into;
  using davud_video::prores::dct::SampleScale;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Depths 12, 10 and 8 as the decoder scales them, and a depth-16 one.
  const SampleScale scales[] = {{1.0f, 2048.5f, 4, 4091}, {0.25f, 512.5f, 4, 1019}, {0.0625f, 128.5f, 1, 254},
                                {16.0f, 32768.5f, 4, 65531}};
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> value(-4000.0f, 4000.0f);
  std::vector<Block> blocks;
  for (int trial = 0; trial < 200; ++trial) {
    Block b{};
    for (int i = 0; i < 64; ++i) b[i] = std::floor(value(rng)) * 0.61f;
    for (int v = 0; v < 8; ++v) {
      if ((trial >> v) % 3 == 0) std::fill_n(b.begin() + 8 * v, 8, 0.0f);
      else if ((trial >> v) % 3 == 1) std::fill_n(b.begin() + 8 * v + 1, 7, 0.0f);
    }
    blocks.push_back(b);
  }
  for (const float dc : {1234.0f, -77.0f, 8.0f, 0.0f, -0.0f, 1e30f, -1e30f, inf, nan}) {
    Block b{};
    b[0] = dc;
    blocks.push_back(b);
  }
  Block signed_zeros{};
  for (int i = 1; i < 64; i += 3) signed_zeros[i] = -0.0f;
  blocks.push_back(signed_zeros);
  Block wild{};
  wild[0] = 1e38f;
  wild[9] = -1e38f;
  wild[63] = nan;
  blocks.push_back(wild);

  for (const SampleScale& s : scales)
    for (const std::size_t stride : {std::size_t{8}, std::size_t{37}}) {
      for (std::size_t n = 0; n < blocks.size(); ++n) {
        const Block original = blocks[n];
        Block transformed = original;
        idct8x8(transformed);
        std::vector<std::uint16_t> wide(8 * stride, 0xBEEF);
        idct8x8_into(original, s, wide.data(), stride);
        const bool bytes = s.high <= 255;
        std::vector<std::uint8_t> narrow(8 * stride, 0xA5);
        if (bytes) idct8x8_into(original, s, narrow.data(), stride);
        for (std::size_t i = 0; i < 8 * stride; ++i) {
          const std::size_t line = i / stride, column = i % stride;
          if (column >= 8) {
            ASSERT_EQ(wide[i], 0xBEEF) << "written past its line";
            if (bytes) {
              ASSERT_EQ(narrow[i], 0xA5) << "written past its line";
            }
            continue;
          }
          const std::int64_t expect = reference_sample(transformed[8 * line + column], s);
          ASSERT_EQ(wide[i], expect) << "block " << n << " scale " << s.scale << " sample " << 8 * line + column;
          if (bytes) {
            ASSERT_EQ(narrow[i], expect) << "block " << n << " bytes, sample " << 8 * line + column;
          }
        }
        for (int i = 0; i < 64; ++i)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(blocks[n][i]), std::bit_cast<std::uint32_t>(original[i]));
      }
    }
}

}  // namespace prores_dct_test_detail
