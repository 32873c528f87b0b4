// The tape saturator's vector tanh must give std::tanh's bits for every
// float on every instruction set it is built for: a strided sweep of all bit
// patterns, every branch boundary of the algorithm with its neighbours, the
// special values, with and without denormals flushed. The saturator around
// it must give the scalar formula's bits at every block length.

#include "davud/dsp/plugins/tape_saturation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "davud/dsp/flush_denormals.h"

namespace davud_dsp::plugins::tape::saturation {
namespace tape_saturation_test_detail {

std::vector<Path> paths() {
  std::vector<Path> out{Path::kBaseline};
  if (path_available(Path::kAvx2)) out.push_back(Path::kAvx2);
  return out;
}

const char* path_name(Path path) { return path == Path::kAvx2 ? "avx2" : "baseline"; }

void add_around(std::vector<std::uint32_t>& bits, std::uint32_t centre, std::uint32_t reach) {
  for (std::uint32_t d = 0; d <= 2 * reach; ++d) {
    const std::uint32_t b = centre - reach + d;
    bits.push_back(b);
    bits.push_back(b ^ 0x80000000u);
  }
}

// Bit patterns of both signs: a stride through all of them, and the
// neighbourhoods of every place where the algorithm changes its course.
std::vector<float> probes() {
  std::vector<std::uint32_t> bits;
  for (std::uint64_t b = 0; b < (1ull << 32); b += 4099) bits.push_back(static_cast<std::uint32_t>(b));
  // 0, denormals, the smallest normal, infinity, NaN.
  for (std::uint32_t b : {0x00000000u, 0x00000001u, 0x00400000u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x7f800000u, 0x7f800001u,
                          0x7fc00000u, 0x7fffffffu, 0x7fa12345u}) {
    add_around(bits, b, 0);
  }
  // tanh: |x| < 2^-55, |x| < 1, |x| < 22; expm1 of 2|x|: |2x| < 2^-25,
  // |2x| <= ln2 / 2, |2x| < 1.5 ln2 (as tanh's argument, one binade lower).
  for (std::uint32_t b : {0x24000000u, 0x3f800000u, 0x41b00000u, 0x32800000u, 0x3e317218u, 0x3f051592u}) add_around(bits, b, 64);
  // Where expm1's k = (int)(2|x| / ln2 + 1/2) steps, for every k reached
  // (1 to 63), which takes in its branches at k = 2, 23, 56 and 57.
  for (int k = 1; k <= 64; ++k) {
    const float x = static_cast<float>((k - 0.5) * std::numbers::ln2 / 2);
    add_around(bits, std::bit_cast<std::uint32_t>(x), 64);
  }
  std::vector<float> out;
  out.reserve(bits.size());
  for (std::uint32_t b : bits) out.push_back(std::bit_cast<float>(b));
  return out;
}

void expect_same_bits(const std::vector<float>& in, const std::vector<float>& want, const std::vector<float>& got, const char* what) {
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(want[i]) != std::bit_cast<std::uint32_t>(got[i]) && ++wrong <= 5) {
      ADD_FAILURE() << what << ": x = " << std::hexfloat << in[i] << " gives " << got[i] << ", std::tanh " << want[i];
    }
  }
  EXPECT_EQ(wrong, 0u) << what << " of " << in.size();
}

TEST(TapeSaturation, TanhGivesTheBitsOfStdTanhOnEveryPath) {
  const std::vector<float> in = probes();
  for (const bool flushed : {false, true}) {
    std::optional<FlushDenormals> flush_mode;
    if (flushed) flush_mode.emplace();
    std::vector<float> want(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) want[i] = std::tanh(in[i]);
    for (Path path : paths()) {
      std::vector<float> got(in.size());
      tanh_block(path, in.data(), got.data(), in.size());
      expect_same_bits(in, want, got, flushed ? "flushed" : path_name(path));
    }
  }
}

TEST(TapeSaturation, SaturatorGivesTheScalarBitsAtEveryLength) {
  std::vector<float> in;
  for (std::uint32_t i = 0; i < 200; ++i) in.push_back(std::ldexp(static_cast<float>(i * 2654435761u % 2001) / 1000.0f - 1.0f, static_cast<int>(i % 9) - 2));
  in[17] = std::numeric_limits<float>::infinity();
  in[18] = -in[17];
  in[19] = std::numeric_limits<float>::quiet_NaN();
  in[20] = 1e-40f;
  for (const float bias : {0.08f, 0.16f, 0.05f}) {
    const float offset = std::tanh(bias);
    for (Path path : paths()) {
      // Every length around the vector widths, from every start, so that
      // every tail and every lane sees values.
      for (std::size_t start = 0; start < 9; ++start) {
        for (std::size_t count = 0; count <= 41; ++count) {
          std::vector<float> got(in.begin() + start, in.begin() + start + count + 3);
          saturate_block(path, got.data(), count, bias, offset);
          for (std::size_t i = 0; i < count + 3; ++i) {
            float want = in[start + i];
            if (i < count) {
              const float s = std::tanh(want + bias) - offset;
              want = s / (0.12f * s * s + 1.0f);
            }
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want))
                << path_name(path) << " bias " << bias << " start " << start << " count " << count << " at " << i;
          }
        }
      }
    }
  }
}

}  // namespace tape_saturation_test_detail
}  // namespace davud_dsp::plugins::tape::saturation
