// The logarithm and power lanes against the C library itself, bit for bit:
// a strided sweep over every float bit pattern, every special value and
// the edges of every branch of the library's algorithms, in calls of many
// lengths. The build the library runs is the one compared (ctest runs these
// once more with the library's FMA build hidden, which takes the plain one).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "davud/dsp/libm_lanes.h"

namespace davud_dsp::libm_lanes {
namespace libm_lanes_test_detail {

bool same_bits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every stride-th bit pattern, then the special values and branch edges,
// each edge with its neighbours two ulps either side.
std::vector<float> inputs() {
  std::vector<float> x;
  for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 2039) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  std::vector<float> edges = {0.0f, 1.0f, 10.0f, 0.1f, 0.5f, 2.0f, 0.25f, 1e-30f, 1e30f,
                              std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
                              std::bit_cast<float>(0x007fffffu),  // the largest subnormal
                              // 10^y: |y log2(10)| reaching 126, the overflow at 128 and the underflow at 149 and 150
                              37.9297f, 38.5318f, 38.5318f, -37.9297f, -44.8534f, -45.1545f, -38.5318f,
                              // levels in dB the processors take: -144 dB / 20 and the 80 dB range
                              -7.2f, -4.0f, 7.2f};
  // The logarithm's table: the edges of its 16 intervals in each binade near 1.
  for (std::uint32_t j = 0; j < 32; ++j) edges.push_back(std::bit_cast<float>(0x3f330000u + (j << 19)));
  // Every power of two: the exponent-only path of log10.
  for (int e = -149; e < 128; ++e) edges.push_back(std::ldexp(1.0f, e));
  // 10^y at k/32 steps of y log2(10): the 2^x table's edges.
  for (int k = -64; k <= 64; ++k) edges.push_back(static_cast<float>(k / 32.0 / 3.3219280948873623));
  for (float e : edges) {
    for (const float sign : {1.0f, -1.0f}) {
      const auto bits = std::bit_cast<std::uint32_t>(sign * e);
      for (std::uint32_t d = 0; d < 5; ++d) x.push_back(std::bit_cast<float>(bits + d - 2));
    }
  }
  return x;
}

struct Function {
  const char* name;
  void (*lanes)(const float*, float*, std::size_t) noexcept;
  float (*library)(float);
};

class LibmLanes : public ::testing::TestWithParam<Function> {};

TEST_P(LibmLanes, EqualTheLibraryToTheBit) {
  RecordProperty("build", fused() ? "fused" : "plain");
  const std::vector<float> x = inputs();
  std::vector<float> got(x.size());
  // Calls of 1 to 67 values, so every tail length and lane position is taken.
  for (std::size_t at = 0, length = 1; at < x.size(); at += length, length = length % 67 + 1) {
    const std::size_t n = std::min(length, x.size() - at);
    GetParam().lanes(x.data() + at, got.data() + at, n);
  }
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float want = GetParam().library(x[i]);
    if (!same_bits(got[i], want) && ++wrong <= 5) {
      ADD_FAILURE() << GetParam().name << "(" << std::hexfloat << x[i] << ") gave " << got[i] << ", the library " << want;
    }
  }
  EXPECT_EQ(wrong, 0u) << "of " << x.size();
}

TEST_P(LibmLanes, WorkInPlace) {
  std::vector<float> x = {0.3f, 3.0f, -2.5f, 1e-3f, 17.0f, 0.0f, 1.0f};
  const std::vector<float> in = x;
  GetParam().lanes(x.data(), x.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_TRUE(same_bits(x[i], GetParam().library(in[i]))) << in[i];
}

float library_log10(float x) { return std::log10(x); }
float library_exp10(float y) { return std::pow(10.0f, y); }

INSTANTIATE_TEST_SUITE_P(Functions, LibmLanes,
                         ::testing::Values(Function{"log10", &log10_each, &library_log10},
                                           Function{"exp10", &exp10_each, &library_exp10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace libm_lanes_test_detail
}  // namespace davud_dsp::libm_lanes
