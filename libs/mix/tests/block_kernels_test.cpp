// The strip loops run in whichever build the processor allows (AVX-512,
// AVX2 or the baseline). Whatever was picked must give, bit for bit, what
// the plain loop gives: at every length around the vector widths (the tails), with values
// whose product and sum round differently when fused, and with a bad sample
// at every place of the checked block. A channel's energy is summed in parts
// and held to the exact sum instead.

#include "davud/mix/block_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "davud/dsp/offline/channel_peak.h"

namespace davud_mix_test {
namespace block_kernels {

namespace kernels = davud_mix::kernels;

// Values with full mantissas, so that a fused multiply-add (one rounding
// instead of two) would show in the last bits.
std::vector<float> values(std::size_t n, std::uint32_t seed) {
  std::vector<float> v(n);
  std::uint32_t state = seed;
  for (float& x : v) {
    state = state * 1664525U + 1013904223U;
    x = (static_cast<float>(state >> 8) / 16777216.0F - 0.5F) * 3.3F;
  }
  return v;
}

// Plain loops, one operation at a time, that the picked build must match.
// volatile keeps each product rounded on its own whatever the compiler does.
float product(float a, float b) {
  volatile float p = a * b;
  return p;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
  }
  return true;
}

TEST(BlockKernels, WeightedSumsAndGainsGiveThePlainLoopsBits) {
  const float wa = 0.7071067F;
  const float wb = -1.3333334F;
  for (std::size_t n = 0; n <= 70; ++n) {
    const auto a = values(n, 1U + static_cast<std::uint32_t>(n));
    const auto b = values(n, 77U + static_cast<std::uint32_t>(n));
    const auto start = values(n, 999U + static_cast<std::uint32_t>(n));

    auto want = start;
    for (std::size_t k = 0; k < n; ++k) want[k] += product(a[k], wa);
    auto got = start;
    kernels::add_weighted(got.data(), a.data(), wa, n);
    EXPECT_TRUE(same_bits(got, want)) << "add_weighted, " << n << " samples";

    want = start;
    for (std::size_t k = 0; k < n; ++k) {
      const volatile float sum = product(a[k], wa) + product(b[k], wb);
      want[k] += sum;
    }
    got = start;
    kernels::add_weighted_pair(got.data(), a.data(), b.data(), wa, wb, n);
    EXPECT_TRUE(same_bits(got, want)) << "add_weighted_pair, " << n << " samples";

    // Each side of a pair into its own destination.
    {
      auto want_a = start;
      auto want_b = values(n, 4242U + static_cast<std::uint32_t>(n));
      auto got_a = want_a;
      auto got_b = want_b;
      for (std::size_t k = 0; k < n; ++k) {
        want_a[k] += product(a[k], wa);
        want_b[k] += product(b[k], wb);
      }
      kernels::add_weighted_each(got_a.data(), a.data(), wa, got_b.data(), b.data(), wb, n);
      EXPECT_TRUE(same_bits(got_a, want_a)) << "add_weighted_each, left, " << n << " samples";
      EXPECT_TRUE(same_bits(got_b, want_b)) << "add_weighted_each, right, " << n << " samples";
    }

    // The same pair read from its frames side by side, added and stored
    // (a product of -0 stored as +0, as the sum onto a cleared output leaves it).
    {
      std::vector<float> frames(2 * n);
      for (std::size_t k = 0; k < n; ++k) {
        frames[2 * k] = k == 3 ? -0.0F : a[k];
        frames[2 * k + 1] = b[k];
      }
      auto want_a = start;
      auto want_b = values(n, 4343U + static_cast<std::uint32_t>(n));
      auto got_a = want_a;
      auto got_b = want_b;
      for (std::size_t k = 0; k < n; ++k) {
        want_a[k] += product(frames[2 * k], wa);
        want_b[k] += product(frames[2 * k + 1], wb);
      }
      kernels::add_weighted_woven(got_a.data(), wa, got_b.data(), wb, frames.data(), n);
      EXPECT_TRUE(same_bits(got_a, want_a)) << "add_weighted_woven, left, " << n << " samples";
      EXPECT_TRUE(same_bits(got_b, want_b)) << "add_weighted_woven, right, " << n << " samples";
      for (std::size_t k = 0; k < n; ++k) {
        want_a[k] = product(frames[2 * k], wa) + 0.0F;
        want_b[k] = product(frames[2 * k + 1], wb) + 0.0F;
      }
      kernels::store_weighted_woven(got_a.data(), wa, got_b.data(), wb, frames.data(), n);
      EXPECT_TRUE(same_bits(got_a, want_a)) << "store_weighted_woven, left, " << n << " samples";
      EXPECT_TRUE(same_bits(got_b, want_b)) << "store_weighted_woven, right, " << n << " samples";
    }

    // A pair panned into both sides of a destination and sent side to side
    // into a bus, in one pass: what the two pair sums and the sum of each
    // side leave.
    {
      const float wc = 0.3981072F;
      const float wd = 1.1220185F;
      std::vector<std::vector<float>> want_out{start, values(n, 5U + static_cast<std::uint32_t>(n)),
                                               values(n, 6U + static_cast<std::uint32_t>(n)),
                                               values(n, 7U + static_cast<std::uint32_t>(n))};
      auto got_out = want_out;
      for (std::size_t k = 0; k < n; ++k) {
        const volatile float left = product(a[k], wa) + product(b[k], wb);
        const volatile float right = product(a[k], wc) + product(b[k], wd);
        want_out[0][k] += left;
        want_out[1][k] += right;
        want_out[2][k] += product(a[k], wd);
        want_out[3][k] += product(b[k], wc);
      }
      kernels::add_weighted_pair_both_and_each(got_out[0].data(), got_out[1].data(), a.data(), b.data(), wa, wb, wc, wd,
                                               got_out[2].data(), wd, got_out[3].data(), wc, n);
      for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_TRUE(same_bits(got_out[d], want_out[d]))
            << "add_weighted_pair_both_and_each, output " << d << ", " << n << " samples";
      }
    }

    // A fade's ramp, its positions counted from an offset into the chunk.
    for (const std::int32_t first : {0, 5, 31}) {
      const float g0 = 0.25F;
      const float step = 0.6180339F;
      const float span = 31.0F;
      want = start;
      for (std::size_t k = 0; k < n; ++k) {
        const volatile float ramp = step * static_cast<float>(static_cast<std::int64_t>(first) + static_cast<std::int64_t>(k));
        const volatile float gain = g0 + ramp / span;
        want[k] += product(gain, a[k]);
      }
      got = start;
      kernels::add_ramped(got.data(), a.data(), g0, step, span, first, static_cast<std::int32_t>(n));
      EXPECT_TRUE(same_bits(got, want)) << "add_ramped from " << first << ", " << n << " samples";
    }

    // A fader's move over the block, worked out in double.
    {
      const float from = 0.5011872F;
      const float delta = 0.7079458F - from;
      const double span = static_cast<double>(n > 1 ? n - 1 : 1);
      want = start;
      for (std::size_t k = 0; k < n; ++k) {
        const volatile double position = static_cast<double>(k) / span;
        const volatile double gain = from + delta * position;
        want[k] = product(want[k], static_cast<float>(gain));
      }
      got = start;
      kernels::scale_ramped(got.data(), from, delta, span, static_cast<std::int32_t>(n));
      EXPECT_TRUE(same_bits(got, want)) << "scale_ramped, " << n << " samples";
      // The same move with the positions from a table divided beforehand.
      std::vector<double> positions(n);
      for (std::size_t k = 0; k < n; ++k) positions[k] = static_cast<double>(k) / span;
      got = start;
      kernels::scale_along(got.data(), from, delta, positions.data(), n);
      EXPECT_TRUE(same_bits(got, want)) << "scale_along, " << n << " samples";
      // Both sides of a stereo strip in one pass, each with the same bits.
      auto other = a;
      auto other_want = a;
      for (std::size_t k = 0; k < n; ++k) {
        const volatile double gain = from + delta * (static_cast<double>(k) / span);
        other_want[k] = product(other_want[k], static_cast<float>(gain));
      }
      got = start;
      kernels::scale_ramped_pair(got.data(), other.data(), from, delta, span, static_cast<std::int32_t>(n));
      EXPECT_TRUE(same_bits(got, want) && same_bits(other, other_want)) << "scale_ramped_pair, " << n << " samples";
      got = start;
      other = a;
      kernels::scale_along_pair(got.data(), other.data(), from, delta, positions.data(), n);
      EXPECT_TRUE(same_bits(got, want) && same_bits(other, other_want)) << "scale_along_pair, " << n << " samples";
    }

    want = start;
    for (std::size_t k = 0; k < n; ++k) want[k] = product(want[k], wb);
    got = start;
    kernels::scale(got.data(), wb, n);
    EXPECT_TRUE(same_bits(got, want)) << "scale, " << n << " samples";
  }
}

TEST(BlockKernels, ABadSampleAnywhereIsFound) {
  constexpr float kLimit = 10'000.0F;
  struct Bad {
    const char* name;
    float value;
    bool allowed;
  };
  const Bad cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
      {"infinity", std::numeric_limits<float>::infinity(), false},
      {"minus infinity", -std::numeric_limits<float>::infinity(), false},
      {"the limit", kLimit, false},
      {"minus the limit", -kLimit, false},
      {"just under the limit", std::nextafter(kLimit, 0.0F), true},
      {"minus zero", -0.0F, true},
  };
  for (std::size_t n = 1; n <= 40; ++n) {
    std::vector<float> block = values(n, 5U);
    EXPECT_TRUE(kernels::all_below(block.data(), n, kLimit)) << n << " samples";
    for (const Bad& bad : cases) {
      for (std::size_t at = 0; at < n; ++at) {
        std::vector<float> broken = block;
        broken[at] = bad.value;
        EXPECT_EQ(kernels::all_below(broken.data(), n, kLimit), bad.allowed)
            << bad.name << " at " << at << " of " << n;
        // The pass that also takes the peak answers the same, and its peak
        // is the channel's largest finite magnitude.
        const kernels::PeakCheck read = kernels::peak_and_check(broken.data(), n, kLimit);
        EXPECT_EQ(read.below, bad.allowed) << bad.name << " at " << at << " of " << n;
        float peak = 0.0F;
        for (const float x : broken) {
          if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
        }
        EXPECT_EQ(read.peak, peak) << bad.name << " at " << at << " of " << n;
        // Checked as one side of a pair, on either side, it answers the same.
        EXPECT_EQ(kernels::all_below_pair(block.data(), broken.data(), n, kLimit), bad.allowed)
            << bad.name << " right, at " << at << " of " << n;
        EXPECT_EQ(kernels::all_below_pair(broken.data(), block.data(), n, kLimit), bad.allowed)
            << bad.name << " left, at " << at << " of " << n;
        // Past the length it is not looked at.
        EXPECT_TRUE(kernels::all_below(broken.data(), at, kLimit)) << bad.name << " after " << at;
      }
    }
  }
  EXPECT_TRUE(kernels::all_below(nullptr, 0, kLimit));
  // No magnitude is below a limit that is not a positive number; every
  // finite one is below infinity.
  const std::vector<float> block = values(37, 9U);
  for (const float limit : {0.0F, -0.0F, -1.0F, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(kernels::all_below(block.data(), block.size(), limit)) << limit;
    EXPECT_FALSE(kernels::peak_and_check(block.data(), block.size(), limit).below) << limit;
    EXPECT_TRUE(kernels::all_below(block.data(), 0, limit)) << limit;
    EXPECT_FALSE(kernels::all_below_pair(block.data(), block.data(), block.size(), limit)) << limit;
    EXPECT_TRUE(kernels::all_below_pair(block.data(), block.data(), 0, limit)) << limit;
  }
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(kernels::all_below(block.data(), block.size(), inf));
  std::vector<float> broken = block;
  broken[36] = inf;
  EXPECT_FALSE(kernels::all_below(broken.data(), broken.size(), inf));
  EXPECT_TRUE(kernels::all_below_pair(block.data(), block.data(), block.size(), inf));
  EXPECT_FALSE(kernels::all_below_pair(block.data(), broken.data(), broken.size(), inf));
  EXPECT_TRUE(kernels::peak_and_check(nullptr, 0, kLimit).below);
  EXPECT_EQ(kernels::peak_and_check(nullptr, 0, kLimit).peak, 0.0F);
}

// The energy in float parts against the squares summed exactly (in long
// double, in sample order): within a part in a million of it, which no
// meter can show, at every length around the parts and steps it is taken
// in, and for channels of very different levels.
TEST(BlockKernels, TheEnergyFollowsTheExactSumOfSquares) {
  for (const float level : {1e-6F, 0.01F, 1.0F, 9'000.0F}) {
    for (std::size_t n = 0; n <= 4096; n += n < 200 ? 1 : 129) {
      std::vector<float> x = values(n, 31U + static_cast<std::uint32_t>(n));
      for (float& v : x) v *= level;
      long double exact = 0.0L;
      for (const float v : x) exact += static_cast<long double>(v) * static_cast<long double>(v);
      const double got = kernels::energy(x.data(), n);
      EXPECT_LE(std::fabs(static_cast<long double>(got) - exact), 1e-6L * exact) << level << ", " << n << " samples";
    }
  }
  EXPECT_EQ(kernels::energy(nullptr, 0), 0.0);
}

// The one-pass read of a metered channel answers, bit for bit, what the
// separate peak, check and energy give: at every length around its parts,
// with a bad sample at places in the first part, the steps and the rest,
// and for limits that are not positive numbers.
TEST(BlockKernels, ChannelLevelsGiveWhatTheSeparatePassesGive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float limit : {10'000.0F, 1.0F, inf, 0.0F, nan}) {
    for (std::size_t n = 0; n <= 150; ++n) {
      const std::vector<float> clean = values(n, 3U + static_cast<std::uint32_t>(n));
      std::vector<std::vector<float>> blocks = {clean};
      for (const std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{70}, n - 1}) {
        if (n == 0 || at >= n) continue;
        for (const float bad : {nan, -inf, 20'000.0F}) {
          blocks.push_back(clean);
          blocks.back()[at] = bad;
        }
      }
      for (const auto& x : blocks) {
        const kernels::ChannelLevels read = kernels::levels(x.data(), n, limit);
        const kernels::PeakCheck each = kernels::peak_and_check(x.data(), n, limit);
        EXPECT_EQ(read.below, kernels::all_below(x.data(), n, limit)) << limit << ", " << n << " samples";
        EXPECT_EQ(read.below, each.below);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read.peak), std::bit_cast<std::uint32_t>(each.peak));
        if (limit > 0.0F) {
          // The meter's peak: the largest finite magnitude, as the meters of
          // blocks taken apart from the check read it.
          EXPECT_EQ(read.peak, davud_dsp::offline::channel_peak(x)) << limit << ", " << n << " samples";
        }
        const double energy = kernels::energy(x.data(), n);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read.energy), std::bit_cast<std::uint64_t>(energy))
            << limit << ", " << n << " samples";
        // Read as one side of a stereo pair, on either side, each side
        // answers what its own read gives.
        const kernels::ChannelLevels alone = kernels::levels(clean.data(), n, limit);
        for (const bool left : {true, false}) {
          const auto both = left ? kernels::levels_pair(x.data(), clean.data(), n, limit)
                                 : kernels::levels_pair(clean.data(), x.data(), n, limit);
          const kernels::ChannelLevels& mine = both[left ? 0 : 1];
          const kernels::ChannelLevels& other = both[left ? 1 : 0];
          for (const auto& [got, want] : {std::pair{mine, read}, std::pair{other, alone}}) {
            EXPECT_EQ(got.below, want.below) << limit << ", " << n << " samples, left " << left;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got.peak), std::bit_cast<std::uint32_t>(want.peak))
                << limit << ", " << n << " samples, left " << left;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.energy), std::bit_cast<std::uint64_t>(want.energy))
                << limit << ", " << n << " samples, left " << left;
          }
        }
      }
    }
  }
}

// The fader's pass over a stereo pair, which also checks what it was given
// and reads the levels of what it leaves, gives the bits of the three
// passes one after another: at every length around its parts and steps,
// for a steady, a moving and a shut gain and one that takes samples under
// the limit past it, with a bad sample in the first part, the steps and the
// rest, and for limits that are not positive numbers.
TEST(BlockKernels, ScalingAPairWhileReadingItGivesTheSeparatePassesBits) {
  struct PassKind {
    bool steady;
    kernels::PassBuild build;
  };
  constexpr PassKind kPassBuilds[] = {{false, kernels::PassBuild::kWidest},
                                      {false, kernels::PassBuild::kNarrow},
                                      {true, kernels::PassBuild::kWidest},
                                      {true, kernels::PassBuild::kNarrow}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Gain {
    float start;
    float delta;
  };
  const Gain gains[] = {{1.0F, 0.0F}, {0.3F, 0.6F}, {0.0F, 0.0F}, {3.98F, -0.5F}, {0.1258925F, 0.0F}};
  std::vector<double> t(151);
  for (const float limit : {10'000.0F, 1.0F, inf, 0.0F, nan}) {
    for (std::size_t n = 0; n <= 150; ++n) {
      for (std::size_t k = 0; k < n; ++k) t[k] = static_cast<double>(k) / static_cast<double>(n > 1 ? n - 1 : 1);
      const std::vector<float> left = values(n, 11U + static_cast<std::uint32_t>(n));
      std::vector<float> right = values(n, 41U + static_cast<std::uint32_t>(n));
      if (n > 5) right[5] = 4'000.0F;  // under the limit, past it at the largest gain
      std::vector<std::pair<std::vector<float>, std::vector<float>>> pairs = {{left, right}};
      for (const std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{70}, n - 1}) {
        if (n == 0 || at >= n) continue;
        for (const float bad : {nan, -inf, 20'000.0F}) {
          pairs.push_back({left, right});
          pairs.back().first[at] = bad;
          pairs.push_back({left, right});
          pairs.back().second[at] = bad;
        }
      }
      for (const auto& [a, b] : pairs) {
        for (const Gain g : gains) {
          for (const bool energies : {true, false}) {
            std::vector<float> wa = a;
            std::vector<float> wb = b;
            kernels::scale_along_pair(wa.data(), wb.data(), g.start, g.delta, t.data(), n);
            const auto want = kernels::levels_pair(wa.data(), wb.data(), n, limit);
            // The moving pass, and for a steady gain the pass without
            // positions too; each in the widest build and the narrow one.
            for (const auto& [steady, build] : kPassBuilds) {
              if (steady && g.delta != 0.0F) continue;
              std::vector<float> ga = a;
              std::vector<float> gb = b;
              const kernels::ScaledPairRead got =
                  steady ? kernels::scale_pair_read(ga.data(), gb.data(), g.start, n, limit, energies, build)
                         : kernels::scale_along_pair_read(ga.data(), gb.data(), g.start, g.delta, t.data(), n, limit,
                                                          energies, build);
              const auto where = ::testing::Message()
                                 << limit << ", " << n << " samples, gain " << g.start << " + " << g.delta
                                 << (energies ? "" : ", no energies") << (steady ? ", steady" : "")
                                 << (build == kernels::PassBuild::kNarrow ? ", narrow build" : "");
              EXPECT_EQ(got.input_below, kernels::all_below_pair(a.data(), b.data(), n, limit)) << where;
              EXPECT_TRUE(same_bits(ga, wa)) << where;
              EXPECT_TRUE(same_bits(gb, wb)) << where;
              for (std::size_t side = 0; side < 2; ++side) {
                EXPECT_EQ(got.output[side].below, want[side].below) << where << ", side " << side;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got.output[side].peak),
                          std::bit_cast<std::uint32_t>(want[side].peak))
                    << where << ", side " << side;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got.output[side].energy),
                          std::bit_cast<std::uint64_t>(energies ? want[side].energy : 0.0))
                    << where << ", side " << side;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace block_kernels
}  // namespace davud_mix_test
