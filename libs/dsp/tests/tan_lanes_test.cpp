// The vector tanf must give the C library's bits: on a dense strided sweep
// from 2^-13 to 1.5 (where it works the library's kernel) and a sparser one
// below (where tan(x) is x), on every float around each edge of its rules,
// and on the arguments it leaves to the library (signs, larger values,
// infinities, NaN). DAVUD_TAN_LANES_EVERY_FLOAT=1 makes both sweeps take
// every float (some twenty seconds a path).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "../src/plugins/tan_lanes.h"

namespace davud_dsp::plugins::tan_lanes {
namespace tan_lanes_test_detail {

constexpr Path kPaths[] = {Path::kBaseline, Path::kAvx2};
const char* name_of(Path path) { return path == Path::kAvx2 ? "avx2" : "baseline"; }

float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// Counts the arguments whose result differs from the library's (NaN equal
// to NaN), naming the first few.
std::size_t count_differences(Path path, const std::vector<float>& x) {
  std::vector<float> got(x.size());
  tan_block(x.data(), got.data(), x.size(), path);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float want = std::tan(x[i]);
    const bool same = bits_of(got[i]) == bits_of(want) || (std::isnan(got[i]) && std::isnan(want));
    if (!same && ++wrong <= 3) {
      ADD_FAILURE() << name_of(path) << " tan(" << std::hexfloat << x[i] << ") gave " << got[i] << ", the library " << want;
    }
  }
  return wrong;
}

// Every bit pattern in [first, last], `step` apart, a chunk at a time.
std::size_t count_range(Path path, std::uint32_t first, std::uint32_t last, std::uint32_t step) {
  std::size_t wrong = 0;
  std::vector<float> x;
  for (std::uint64_t b = first; b <= last; b += step) {
    x.push_back(float_of(static_cast<std::uint32_t>(b)));
    if (x.size() == (1u << 16)) {
      wrong += count_differences(path, x);
      x.clear();
    }
  }
  return wrong + count_differences(path, x);
}

// Patterns around a value (both signs), 64 either side.
void add_neighbours(std::vector<float>& x, float centre) {
  for (const float signed_centre : {centre, -centre}) {
    const auto bits = static_cast<std::int64_t>(bits_of(signed_centre));
    for (std::int64_t d = -64; d <= 64; ++d) {
      const std::int64_t b = bits + d;
      if (b >= 0 && b <= 0xffffffffll) x.push_back(float_of(static_cast<std::uint32_t>(b)));
    }
  }
}

class TanLanes : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!path_available(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run on this processor";
  }
};

bool every_float() { return std::getenv("DAVUD_TAN_LANES_EVERY_FLOAT") != nullptr; }

// A stride prime to every power of two, so that each sweep meets all low bit patterns.
TEST_P(TanLanes, TheKernelsDomain) { EXPECT_EQ(count_range(GetParam(), 0x39000000u, 0x3fc00000u, every_float() ? 1u : 13u), 0u); }

TEST_P(TanLanes, BelowTheKernelTanIsTheArgument) {
  EXPECT_EQ(count_range(GetParam(), 0u, 0x38ffffffu, every_float() ? 1u : 4099u), 0u);
}

TEST_P(TanLanes, EdgesAndWhatTheLibraryKeeps) {
  std::vector<float> x;
  const float quarter = std::numbers::pi_v<float> / 4;
  const float half = std::numbers::pi_v<float> / 2;
  // The kernel's own edges, its reduction's, the fast domain's, and the
  // synth's arguments at its extremes (20 Hz at high rates, 0.45 of the rate).
  for (const float edge : {0x1p-13f, float_of(0x3f2ca140u), quarter, half - float_of(0x3f2ca140u), 1.5f, half, 0.0f,
                           std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0f,
                           std::numbers::pi_v<float> * 20.0f / 192000.0f, std::numbers::pi_v<float> * 0.45f,
                           std::numbers::pi_v<float> * 20.0f / 44100.0f * 0.45f, 3.0f, 120.0f, 1e10f,
                           std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()}) {
    add_neighbours(x, edge);
  }
  // Within 2^-13 of pi/4 on either side the kernel takes a short form.
  for (std::uint32_t b = bits_of(quarter - 0x1p-12f); b <= bits_of(quarter + 0x1p-12f); ++b) x.push_back(float_of(b));
  x.push_back(std::numeric_limits<float>::quiet_NaN());
  x.push_back(-std::numeric_limits<float>::quiet_NaN());
  // Odd counts reach the padded last call, and a block in place gives the same.
  for (std::size_t n : {1u, 3u, 5u, 7u, 9u}) {
    std::vector<float> part(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(count_differences(GetParam(), part), 0u) << n;
  }
  EXPECT_EQ(count_differences(GetParam(), x), 0u);
  std::vector<float> in_place = x;
  tan_block(in_place.data(), in_place.data(), in_place.size(), GetParam());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float want = std::tan(x[i]);
    if (!std::isnan(want)) {
      ASSERT_EQ(bits_of(in_place[i]), bits_of(want)) << std::hexfloat << x[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, TanLanes, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(name_of(info.param)); });

}  // namespace tan_lanes_test_detail
}  // namespace davud_dsp::plugins::tan_lanes
