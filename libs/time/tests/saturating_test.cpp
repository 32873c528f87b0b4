/*
 * Checks 64-bit integer arithmetic that clamps to the limits instead of wrapping, and the
 * conversions from 128-bit integers and doubles that follow the same rule. The cases are mostly
 * tables of inputs with exact results, many of them placed at the limits or one step from them.
 */
#include "davud/time/saturating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace davud_time {
namespace saturating_test_detail {

constexpr std::int64_t kMax = kInt64Max;
constexpr std::int64_t kMin = kInt64Min;

struct BinaryCase {
  std::int64_t a, b, expected;
};

TEST(Saturating, AddClampsAtBothLimits) {
  const BinaryCase cases[] = {
      {1, 2, 3},       {kMax, 1, kMax},        {kMax, kMax, kMax}, {kMin, -1, kMin},
      {kMin, kMin, kMin}, {kMax, kMin, -1},    {-5, 3, -2},        {kMax - 1, 1, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(sat_add(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(Saturating, SubClampsAtBothLimits) {
  // -1 - kMin is exactly kMax, so it fits; 0 - kMin is 2^63, one too many, and clamps. Likewise -2
  // - kMax falls one below kMin.
  const BinaryCase cases[] = {
      {3, 2, 1},         {kMin, 1, kMin},    {kMax, -1, kMax}, {0, kMin, kMax},
      {-1, kMin, kMax},  {-2, kMax, kMin},   {kMin, kMin, 0},  {kMax, kMax, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sat_sub(c.a, c.b), c.expected) << c.a << " - " << c.b;
}

TEST(Saturating, MulTakesTheSignOfTheExactProduct) {
  const BinaryCase cases[] = {
      {6, 7, 42},           {kMax, 2, kMax},   {kMax, -2, kMin}, {kMin, -1, kMax},
      {kMin, 1, kMin},      {-1, kMin, kMax},  {kMin, 0, 0},     {std::int64_t{1} << 32, std::int64_t{1} << 31, kMax},
      {-(std::int64_t{1} << 32), std::int64_t{1} << 31, std::int64_t{-1} << 63},  // exactly the smallest value
  };
  for (const auto& c : cases) EXPECT_EQ(sat_mul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(Saturating, NegationMagnitudeAndNarrowing) {
  EXPECT_EQ(sat_neg(kMin), kMax);
  EXPECT_EQ(sat_neg(kMax), kMin + 1);
  EXPECT_EQ(magnitude(kMin), std::uint64_t{1} << 63);
  EXPECT_EQ(magnitude(-7), 7u);
  EXPECT_EQ(saturate(Int128{kMax} + 1), kMax);
  EXPECT_EQ(saturate(Int128{kMin} - 1), kMin);
  EXPECT_EQ(saturate(Int128{-12}), -12);
  EXPECT_EQ(saturate(UInt128{1} << 100), kMax);
  EXPECT_EQ(saturate(UInt128{12}), 12);
}

TEST(Saturating, RoundingRule) {
  // kMax has no exact double: 2^63 is the next one above it and 2^63 - 1024 = 9223372036854774784
  // the last one below, so two63 must clamp while the latter converts exactly.
  const double two63 = 9223372036854775808.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    std::int64_t expected;
  };
  // 0.49999999999999994 is the last double below 0.5. Adding 0.5 and taking the floor would give
  // 1, because the sum itself rounds up to 1.0.
  const Case cases[] = {
      {0.5, 1},   {-0.5, -1},  {2.5, 3},  {-2.5, -3}, {1.4999999999999998, 1}, {0.49999999999999994, 0},
      {22.96875, 23}, {-0.0, 0}, {nan, 0}, {inf, kMax}, {-inf, kMin}, {two63, kMax}, {-two63, kMin},
      {1e300, kMax}, {-1e300, kMin}, {9223372036854774784.0, 9223372036854774784}, {-9223372036854774784.0, -9223372036854774784},
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_i64(c.v), c.expected) << c.v;
  EXPECT_EQ(trunc_to_i64(-2.7), -2);
  EXPECT_EQ(floor_to_i64(-2.2), -3);
  EXPECT_EQ(floor_to_i64(nan), 0);
  EXPECT_EQ(floor_to_i64(-inf), kMin);
}

TEST(Saturating, FloorDivisionAndModulo) {
  struct Case {
    std::int64_t a, b, q, r;
  };
  // The quotient rounds down and the remainder takes the divisor's sign, with q * b + r = a: -17 =
  // -2 * 16 + 15 and 17 = -2 * -16 - 15. The exception is kMin / -1, whose exact quotient 2^63
  // clamps to kMax.
  const Case cases[] = {
      {7, 16, 0, 7},   {-1, 16, -1, 15}, {-16, 16, -1, 0}, {-17, 16, -2, 15},
      {17, -16, -2, -15}, {kMin, 16, kMin / 16, 0}, {kMin, -1, kMax, 0}, {kMax, 16, kMax / 16, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(floor_div(c.a, c.b), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(floor_mod(c.a, c.b), c.r) << c.a << " % " << c.b;
  }
}

}  // namespace saturating_test_detail
}  // namespace davud_time
