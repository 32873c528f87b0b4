/*
 * Checks how floating point numbers are laid out as text and that the text reads back to the same
 * bits. Tables fix the layout for each width, including where plain digits give way to an
 * exponent, and a template then sends random bit patterns through the formatter and
 * std::from_chars.
 */
#include "davud/json/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace davud_json {
namespace float_text_test_detail {

// Plain digits run up to 1e15 and down to 0.00001; 1e16 and 1e-6 take an exponent. Near
// 1234567890123456.7 doubles lie 0.25 apart, so the stored value is .75 and .8 is the shortest
// text that leads back to it.
TEST(FloatText, SixtyFourBitLayout) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {48000.0, "48000.0"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e20, "1e+20"},
      {1.5e300, "1.5e+300"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.3499999940395355, "0.3499999940395355"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(f64_text(c.value), c.text) << c.text;
}

// The switch to an exponent comes earlier for large values, at 1e13, and later for small ones, at
// 1e-7.
TEST(FloatText, ThirtyTwoBitLayoutUsesItsOwnWidthAndThresholds) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.35F, "0.35"},
      {16777216.0F, "16777216.0"},
      {1.0F, "1.0"},
      {-0.0F, "-0.0"},
      {0.1F, "0.1"},
      {1e12F, "1000000000000.0"},
      {1e13F, "1e+13"},
      {1e-5F, "0.00001"},
      {1e-6F, "0.000001"},
      {1e-7F, "1e-7"},
      {-144.0F, "-144.0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const Case& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

// Every finite value, written and read back at its own width, is the same bits.
template <class F, class Bits>
void expect_round_trips(std::size_t count, std::uint64_t seed) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(seed);
  char text[max_float_text];
  for (std::size_t i = 0; i < count; ++i) {
    // For 32 bits the cast keeps the low half of the random number. Drawing bits instead of values
    // reaches subnormals and extreme exponents as readily as ordinary numbers.
    const auto bits = static_cast<Bits>(random());
    const F value = std::bit_cast<F>(bits);
    // "NaN" does not carry the payload bits, so a bit comparison could not hold for it.
    if (!std::isfinite(value)) continue;
    std::size_t length = 0;
    if constexpr (sizeof(F) == 8) {
      length = format_f64(value, text);
    } else {
      length = format_f32(value, text);
    }
    F back = 0;
    const auto result = std::from_chars(text, text + length, back);
    ASSERT_EQ(result.ec, std::errc()) << std::string_view(text, length);
    // A match of the end pointer proves that the whole text was used, not just a valid beginning.
    ASSERT_EQ(result.ptr, text + length) << std::string_view(text, length);
    // Comparing bits tells -0.0 from 0.0, which compare equal as values.
    ASSERT_EQ(std::bit_cast<Bits>(back), bits) << std::string_view(text, length);
  }
}

TEST(FloatText, RandomSixtyFourBitValuesRoundTrip) { expect_round_trips<double, std::uint64_t>(300000, 1); }

TEST(FloatText, RandomThirtyTwoBitValuesRoundTrip) { expect_round_trips<float, std::uint32_t>(300000, 2); }

TEST(FloatText, IsShortest) {
  // A 32-bit value written at 64 bits shows the widened digits; at its own
  // width it needs far fewer.
  EXPECT_EQ(f64_text(static_cast<double>(0.35F)), "0.3499999940395355");
  EXPECT_EQ(f32_text(0.35F), "0.35");
}

}  // namespace float_text_test_detail
}  // namespace davud_json
