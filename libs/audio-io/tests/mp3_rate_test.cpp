// The MP3 writer's converter: filter design, exact output counts, streaming
// in any block sizes, and what the filter passes and stops.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "davud/audio-io/mp3_rate.h"

namespace davud_audio_io::mp3::rate_test {

struct Design {
  std::uint32_t from;
  std::uint32_t to;
  bool low_pass;
  double cutoff;
  std::size_t half;
};

TEST(Mp3Rate, FilterLengths) {
  const std::vector<Design> cases = {
      {48'000, 48'000, true, 16'000, 99},   // 128 kbit/s: pass 16 kHz, stop 17.5 kHz, N = 197
      {44'100, 48'000, false, 0, 68},       // pass 0.907 x 22050, 2 kHz transition, N = 136
      {96'000, 48'000, false, 0, 148},      // pass 20 kHz, stop 22 kHz
      {44'100, 44'100, true, 18'500, 91},   // 192 kbit/s: pass 18.5 kHz, stop 20 kHz, N = 181
  };
  for (const Design& d : cases) {
    const auto rate = Rate::make(2, d.from, d.to, d.low_pass, d.cutoff);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->half(), d.half) << d.from << " -> " << d.to;
    ASSERT_EQ(rate->table().size(), Rate::PHASES * 2 * d.half);
    // Every phase has unity gain.
    for (std::size_t p = 0; p < Rate::PHASES; ++p) {
      const auto phase = rate->table().subspan(p * 2 * d.half, 2 * d.half);
      EXPECT_NEAR(std::accumulate(phase.begin(), phase.end(), 0.0), 1.0, 1e-5);
    }
  }
  EXPECT_FALSE(Rate::make(2, 48'000, 48'000, false, 0).has_value());
}

std::vector<float> run(Rate& rate, const std::vector<float>& input, std::size_t block) {
  std::vector<std::vector<float>> out(1);
  for (std::size_t at = 0; at < input.size(); at += block) {
    const std::size_t n = std::min(block, input.size() - at);
    const std::span<const float> view(input.data() + at, n);
    const std::vector<std::span<const float>> lists = {view};
    rate.push(lists, n, out);
  }
  rate.finish(out);
  return out[0];
}

std::vector<float> sine(std::size_t n, double hz, double rate, double amplitude = 0.5) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
  return out;
}

TEST(Mp3Rate, OutputCountAndBlockIndependence) {
  const std::vector<float> input = sine(10'000, 1000, 44'100);
  auto whole = Rate::make(1, 44'100, 48'000, false, 0);
  const std::vector<float> expected = run(*whole, input, input.size());
  EXPECT_EQ(expected.size(), 10'884u);  // round(10000 x 48000 / 44100)
  for (std::size_t block : {1u, 7u, 1024u, 4097u}) {
    auto rate = Rate::make(1, 44'100, 48'000, false, 0);
    EXPECT_EQ(run(*rate, input, block), expected) << block;
  }
  // Long streams drop consumed input in steps and still give the same samples.
  const std::vector<float> longer = sine(100'000, 440, 96'000);
  auto one = Rate::make(1, 96'000, 48'000, false, 0);
  auto blocks = Rate::make(1, 96'000, 48'000, false, 0);
  const auto a = run(*one, longer, longer.size());
  const auto b = run(*blocks, longer, 333);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 50'000u);
  EXPECT_GT(blocks->dropped(), 40'000u);
}

TEST(Mp3Rate, SameRateLowPassUsesPhaseZeroOnly) {
  auto rate = Rate::make(1, 48'000, 48'000, true, 16'000);
  ASSERT_TRUE(rate);
  // An impulse comes out as phase 0's taps, centred on its own position.
  std::vector<float> impulse(1000, 0.0f);
  impulse[500] = 1.0f;
  const auto out = run(*rate, impulse, impulse.size());
  ASSERT_EQ(out.size(), 1000u);
  const std::size_t half = rate->half();
  const auto phase0 = rate->table().first(2 * half);
  for (std::size_t k = 0; k < 2 * half; ++k) {
    // Output i sees input i - half + 1 + k at tap k.
    const std::size_t i = 500 + half - 1 - k;
    EXPECT_EQ(out[i], phase0[k]) << k;
  }
}

double rms(std::span<const float> x) {
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(Mp3Rate, PassesTheBandAndStopsAboveIt) {
  struct Case {
    std::uint32_t from, to;
    bool low_pass;
    double cutoff, hz;
    double min_gain, max_gain;
  };
  const std::vector<Case> cases = {
      {48'000, 48'000, true, 16'000, 1'000, 0.999, 1.001},      // inside the pass band
      {48'000, 48'000, true, 16'000, 20'000, 0.0, 1e-4},        // beyond the 17.5 kHz stop
      {44'100, 48'000, false, 0, 5'000, 0.999, 1.001},
      {96'000, 48'000, false, 0, 30'000, 0.0, 1e-4},            // would alias into the band
      {96'000, 48'000, false, 0, 15'000, 0.999, 1.001},
  };
  for (const Case& c : cases) {
    auto rate = Rate::make(1, c.from, c.to, c.low_pass, c.cutoff);
    const std::vector<float> in = sine(c.from, c.hz, c.from);  // one second
    const auto out = run(*rate, in, 4096);
    // Leave the edges out: the filter sees silence beyond them.
    const std::span<const float> middle(out.data() + out.size() / 4, out.size() / 2);
    const double gain = rms(middle) / (0.5 / std::sqrt(2.0));
    EXPECT_GE(gain, c.min_gain) << c.hz;
    EXPECT_LE(gain, c.max_gain) << c.hz;
  }
}

TEST(Mp3Rate, MissingChannelsReadAsSilence) {
  auto rate = Rate::make(2, 44'100, 48'000, false, 0);
  std::vector<std::vector<float>> out(2);
  const std::vector<float> left(4410, 0.25f);
  const std::vector<std::span<const float>> lists = {left};  // no right channel
  rate->push(lists, 4410, out);
  rate->finish(out);
  ASSERT_EQ(out[0].size(), 4800u);
  ASSERT_EQ(out[1].size(), 4800u);
  EXPECT_NEAR(out[0][2400], 0.25f, 1e-5);
  EXPECT_EQ(out[1][2400], 0.0f);
}

}  // namespace davud_audio_io::mp3::rate_test
