// The meter's readings on the benchmark's kind of programme (two detuned tones
// with a little noise, here eight seconds stepping through levels), pinned to
// the values the plain per-sample meter gave, for every way of cutting the
// audio into blocks: a faster meter has to read the same.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#include "davud/dsp/meter/loudness.h"

namespace davud_dsp_test::loudness_pin_test {
namespace loudness_pin_test_detail {

using davud_dsp::meter::LoudnessMeter;

constexpr unsigned kRate = 48000;
constexpr std::size_t kSeconds = 8;

// Per channel a tone (440 Hz, 1 % higher per channel) with seeded noise; the
// level changes every second, and the fifth second is a burst of full-scale
// alternation that only the interpolated peak reads right.
std::vector<std::vector<float>> programme(std::size_t channels) {
  std::vector<std::vector<float>> out(channels, std::vector<float>(kRate * kSeconds));
  std::uint32_t seed = 1;
  const std::array<float, kSeconds> levels = {0.4F, 0.1F, 0.7F, 0.02F, 0.5F, 0.25F, 0.9F, 0.05F};
  for (std::size_t i = 0; i < kRate * kSeconds; ++i) {
    const std::size_t second = i / kRate;
    for (std::size_t c = 0; c < channels; ++c) {
      seed = seed * 1664525U + 1013904223U;
      const float noise = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
      const double f = 440.0 * (1.0 + 0.01 * double(c));
      float v = levels[second] * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * double(i) / kRate)) +
                0.05F * noise;
      if (second == 4 && i % kRate < 2000) v = (i % 2 == 0 ? 0.95F : -0.95F) * (c % 2 == 0 ? 1.0F : -1.0F);
      out[c][i] = v;
    }
  }
  return out;
}

struct Readings {
  float momentary, short_term, integrated, range, true_peak;
};

// The programme fed in blocks of the given sizes, in turn.
Readings measure(std::size_t channels, std::span<const std::size_t> blocks) {
  const auto audio = programme(channels);
  LoudnessMeter meter(static_cast<float>(kRate), channels);
  std::size_t at = 0;
  std::size_t turn = 0;
  const std::size_t total = audio[0].size();
  while (at < total) {
    const std::size_t n = std::min(blocks[turn++ % blocks.size()], total - at);
    std::vector<std::span<const float>> spans;
    for (const auto& ch : audio) spans.emplace_back(ch.data() + at, n);
    meter.process(std::span<const std::span<const float>>(spans), n);
    at += n;
  }
  return {meter.momentary_lufs(), meter.short_term_lufs(), meter.integrated_lufs(), meter.loudness_range(),
          meter.true_peak};
}

TEST(LoudnessPinned, ReadingsOfTheBenchmarkProgrammeForEveryBlocking) {
  struct Case {
    std::size_t channels;
    Readings expected;
  };
  const Case cases[] = {
      {1, {-28.2481174F, -9.0290556F, -8.30215359F, 3.1500001F, 1.05640221F}},
      {2, {-25.2278194F, -6.01838064F, -5.29127169F, 3.1500001F, 1.10725594F}},
      {6, {-20.5940647F, -1.3733871F, -0.64715749F, 3.1500001F, 1.1497606F}},
  };
  const std::vector<std::vector<std::size_t>> blockings = {{512}, {1}, {4800}, {7, 300, 1, 4799, 65}, {kRate * kSeconds}};
  for (const Case& c : cases) {
    for (const auto& blocks : blockings) {
      SCOPED_TRACE(testing::Message() << c.channels << " channels, first block " << blocks[0]);
      const Readings r = measure(c.channels, blocks);
      EXPECT_NEAR(r.momentary, c.expected.momentary, 1e-6);
      EXPECT_NEAR(r.short_term, c.expected.short_term, 1e-6);
      EXPECT_NEAR(r.integrated, c.expected.integrated, 1e-6);
      EXPECT_NEAR(r.range, c.expected.range, 1e-6);
      EXPECT_NEAR(r.true_peak, c.expected.true_peak, 1e-6);
    }
  }
}

}  // namespace loudness_pin_test_detail
}  // namespace davud_dsp_test::loudness_pin_test
