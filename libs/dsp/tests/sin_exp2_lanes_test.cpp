// The vector sinf and exp2f must give the C library's bits for every float:
// a strided sweep over all bit patterns, then every edge of the library's
// rules with its neighbours (the fast rules' limits, the quadrant and table
// steps, zeros, subnormals, infinities and NaN).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "../src/plugins/block_math.h"
#include "../src/plugins/sin_exp2_lanes.h"
#include "../src/plugins/phaser_sweep.h"

namespace davud_dsp::plugins::sin_exp2_lanes {
namespace sin_exp2_lanes_test_detail {

using Block = void (*)(const float*, float*, std::size_t);

struct Function {
  const char* name;
  Block lanes;
  float (*library)(float);
};

const Function kFunctions[] = {
    {"sin", &sin_block, [](float x) { return std::sin(x); }},
    {"exp2", &exp2_block, [](float x) { return std::exp2(x); }},
};

// Counts the arguments whose result differs from the library's (NaN equal
// to NaN), naming the first few.
std::size_t count_differences(const Function& f, const std::vector<float>& x) {
  std::vector<float> got(x.size());
  f.lanes(x.data(), got.data(), x.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float want = f.library(x[i]);
    const bool same = std::bit_cast<std::uint32_t>(got[i]) == std::bit_cast<std::uint32_t>(want) || (std::isnan(got[i]) && std::isnan(want));
    if (!same && ++wrong <= 3) ADD_FAILURE() << f.name << "(" << std::hexfloat << x[i] << ") gave " << got[i] << ", the library " << want;
  }
  return wrong;
}

// Patterns around a value (both signs), 48 either side.
void add_neighbours(std::vector<float>& x, float centre) {
  for (const float signed_centre : {centre, -centre}) {
    const auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(signed_centre));
    for (std::int64_t d = -48; d <= 48; ++d) {
      const std::int64_t b = bits + d;
      if (b >= 0 && b <= 0xffffffffll) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
    }
  }
}

TEST(SinExp2Lanes, EveryStridedBitPatternGivesTheLibrarysBits) {
  std::vector<float> x;
  for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 997) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  for (const auto& f : kFunctions) EXPECT_EQ(count_differences(f, x), 0u) << f.name << " over " << x.size() << " patterns";
}

TEST(SinExp2Lanes, TheEdgesOfTheLibrarysRulesGiveItsBits) {
  constexpr float kPi = std::numbers::pi_v<float>;
  std::vector<float> x = {0.0f,
                          -0.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN()};
  // sinf: the argument itself below 2^-12, the polynomial below pi/4, one
  // reduction below 120; exp2f: the table rule below 128 in size, with
  // underflow from -149 and overflow at 128.
  for (const float edge : {0x1p-126f, 0x1p-12f, 0x1p-11f, kPi / 4, 120.0f, 128.0f, 0x1.fffffep127f, 149.0f, 150.0f, 127.0f}) {
    add_neighbours(x, edge);
  }
  // Where the quadrant steps (odd multiples of pi/4) and where the sweep of
  // a phaser turns (multiples of pi/2 up to 2 pi).
  for (int k = 1; k <= 12; ++k) add_neighbours(x, static_cast<float>(k) * kPi / 4);
  // Where exp2f's table index steps: every 1/64 between -2 and 2.
  for (int k = -128; k <= 128; ++k) add_neighbours(x, static_cast<float>(k) / 64.0f);
  // The only arguments (with their negatives) where the library's fused
  // and plain builds of sinf differ: its reduction's multiply-subtract.
  for (const std::uint32_t bits : {0x42a35c07u, 0x42a35d44u, 0x42a97360u, 0x42cf5854u, 0x4255b0a9u, 0x42e87a55u}) {
    x.push_back(std::bit_cast<float>(bits));
    x.push_back(-std::bit_cast<float>(bits));
  }
  for (const auto& f : kFunctions) EXPECT_EQ(count_differences(f, x), 0u) << f.name;
}

// The synth's oscillators take the sine of 2 pi times a phase in [0, 1):
// a dense sweep of every argument from 0 to 2 pi. With
// DAVUD_SIN_LANES_EVERY_FLOAT=1 the sweep takes every float there (some ten
// seconds).
TEST(SinExp2Lanes, EveryOscillatorArgumentGivesTheLibrarysBits) {
  const std::uint32_t stride = std::getenv("DAVUD_SIN_LANES_EVERY_FLOAT") != nullptr ? 1u : 211u;
  const std::uint32_t last = std::bit_cast<std::uint32_t>(6.283185307179586f);
  std::vector<float> x;
  std::size_t wrong = 0;
  for (std::uint64_t bits = 0; bits <= last; bits += stride) {
    x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    if (x.size() == (1u << 16) || bits + stride > last) {
      wrong += count_differences(kFunctions[0], x);
      x.clear();
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(SinExp2Lanes, BlocksOfAnyLengthFillExactlyTheirValues) {
  for (std::size_t n = 0; n <= 9; ++n) {
    std::vector<float> x(n + 1), out(n + 1, -7.0f);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.37f * static_cast<float>(i + 1);
    sin_block(x.data(), out.data(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], std::sin(x[i])) << n;
    EXPECT_EQ(out[n], -7.0f) << "written past the end at length " << n;
  }
}

// The phaser's coefficients in lanes against the rule frame by frame with
// the library calls, at lengths that leave 0 to 3 frames over, with a
// quarter turn on and off; phases outside a turn and NaN take the rule
// itself for the whole chunk.
TEST(SinExp2Lanes, PhaserCoefficientsGiveTheBitsOfTheFrameRule) {
  const auto frame_rule = [](float phase, float depth, float centre, bool ahead, float top, float pi_over_rate) {
    float p = phase;
    if (ahead) p = phase + 0.25f >= 1.0f ? phase + 0.25f - 1.0f : phase + 0.25f;
    const float s = std::sin(2.0f * std::numbers::pi_v<float> * p);
    float f = centre * std::exp2(2.0f * depth * s);
    f = std::isfinite(f) ? std::clamp(f, 20.0f, top) : 20.0f;
    const float t = block_math::tan_of(f * pi_over_rate);
    return (t - 1.0f) / (t + 1.0f);
  };
  std::uint32_t r = 5;
  const auto uniform = [&r] {
    r ^= r << 13, r ^= r >> 17, r ^= r << 5;
    return static_cast<float>(r >> 8) * 0x1p-24f;
  };
  for (const bool outside : {false, true}) {
    for (const std::size_t count : {253u, 254u, 255u, 256u}) {
      std::vector<float> phase(count), depth(count), centre(count), out(count);
      for (std::size_t i = 0; i < count; ++i) {
        phase[i] = uniform();
        depth[i] = uniform();
        centre[i] = 100.0f + 3900.0f * uniform();
      }
      if (outside) {
        phase[count / 2] = 5.5f;
        phase[count / 3] = std::numeric_limits<float>::quiet_NaN();
      }
      for (const bool ahead : {false, true}) {
        const float top = 0.45f * 8000.0f, pi_over_rate = std::numbers::pi_v<float> / 8000.0f;
        modulation::phaser_sweep::coefficients({phase.data(), depth.data(), centre.data(), ahead, top, pi_over_rate}, out.data(), count);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) {
          const float want = frame_rule(phase[i], depth[i], centre[i], ahead, top, pi_over_rate);
          if (std::bit_cast<std::uint32_t>(out[i]) != std::bit_cast<std::uint32_t>(want) && ++wrong <= 3) {
            ADD_FAILURE() << "frame " << i << " of " << count << (ahead ? ", a quarter on" : "") << ": " << out[i] << ", the rule " << want;
          }
        }
        EXPECT_EQ(wrong, 0u);
      }
    }
  }
}

// The plain build runs only where the processor lacks FMA or AVX2; where it
// has both, the plain build is held to the fused one, which the tests above
// hold to the library. The two agree on every float but the six pairs where
// the library's own builds differ, and there the plain one must round as
// the library's plain build does.
TEST(SinExp2Lanes, ThePlainBuildAgreesWithTheFusedOneWhereTheLibrarysBuildsAgree) {
  if (!fused_build()) GTEST_SKIP() << "no FMA and AVX2 here: the plain build is the one tested above";
  const std::uint32_t differing[] = {0x42a35c07u, 0x42a35d44u, 0x42a97360u, 0x42cf5854u, 0x4255b0a9u, 0x42e87a55u};
  std::vector<float> x;
  for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 997) {
    const auto b = static_cast<std::uint32_t>(bits);
    if (std::find(std::begin(differing), std::end(differing), b & 0x7fffffffu) == std::end(differing)) x.push_back(std::bit_cast<float>(b));
  }
  for (int k = 1; k <= 12; ++k) add_neighbours(x, static_cast<float>(k) * std::numbers::pi_v<float> / 4);
  using BuildBlock = void (*)(const float*, float*, std::size_t, Build);
  const std::pair<const char*, BuildBlock> blocks[] = {{"sin", &sin_block}, {"exp2", &exp2_block}};
  for (const auto& [name, block] : blocks) {
    std::vector<float> plain(x.size()), fused(x.size());
    block(x.data(), plain.data(), x.size(), Build::plain);
    block(x.data(), fused.data(), x.size(), Build::fused);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const bool same = std::bit_cast<std::uint32_t>(plain[i]) == std::bit_cast<std::uint32_t>(fused[i]) || (std::isnan(plain[i]) && std::isnan(fused[i]));
      if (!same && ++wrong <= 3) ADD_FAILURE() << name << "(" << std::hexfloat << x[i] << "): plain " << plain[i] << ", fused " << fused[i];
    }
    EXPECT_EQ(wrong, 0u) << name;
  }
  // Where they differ, the plain build gives the library's plain results
  // (recorded from it with its fused build switched off).
  const std::pair<std::uint32_t, float> plain_results[] = {{0x42a35c07u, -0x1.b5476ap-10f}, {0x42a35d44u, 0x1.89711p-11f},
                                                           {0x42a97360u, 0x1.8f6112p-4f},   {0x42cf5854u, 0x1.5dcc9ep-15f},
                                                           {0x4255b0a9u, -0x1.fa115p-7f},   {0x42e87a55u, -0x1.a44af6p-20f}};
  for (const auto& [bits, want] : plain_results) {
    for (const float sign : {1.0f, -1.0f}) {
      const float arg = sign * std::bit_cast<float>(bits);
      float got = 0.0f;
      sin_block(&arg, &got, 1, Build::plain);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(sign * want)) << std::hexfloat << arg << ": " << got;
    }
  }
  // The phaser's coefficients, whose sines stay below 2 pi, agree throughout.
  std::vector<float> phase(256), depth(256), centre(256), plain(256), fused(256);
  for (std::size_t i = 0; i < phase.size(); ++i) {
    phase[i] = static_cast<float>(i) / 256.0f;
    depth[i] = static_cast<float>(i % 17) / 16.0f;
    centre[i] = 100.0f + 15.0f * static_cast<float>(i);
  }
  for (const bool ahead : {false, true}) {
    const modulation::phaser_sweep::Sweep sweep{phase.data(), depth.data(), centre.data(), ahead, 21600.0f, std::numbers::pi_v<float> / 48000.0f};
    modulation::phaser_sweep::coefficients(sweep, plain.data(), plain.size(), Build::plain);
    modulation::phaser_sweep::coefficients(sweep, fused.data(), fused.size(), Build::fused);
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(plain[i]), std::bit_cast<std::uint32_t>(fused[i])) << i;
  }
}

}  // namespace sin_exp2_lanes_test_detail
}  // namespace davud_dsp::plugins::sin_exp2_lanes
