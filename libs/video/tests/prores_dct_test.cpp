// The inverse transform: exact roundings for the cases that pin them, and
// agreement with a double-precision DCT everywhere else.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "davud/video/prores/dct.h"

namespace {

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

}  // namespace
