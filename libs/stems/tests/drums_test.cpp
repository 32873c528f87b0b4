// The drum splitter: the weight table, onsets and envelopes, the exact
// transform pair, and pieces that add up to the stem they came from.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "davud/stems/drums.h"

namespace drums_test {

namespace drums = davud_stems::drums;
using davud_stems::worker::Stereo;

// Kicks every half second, snares in between, a hi-hat noise bed.
Stereo kit(std::size_t n) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-1.0F, 1.0F);
  Stereo s;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    const double beat = std::fmod(t, 0.5);
    const double off = std::fmod(t + 0.25, 0.5);
    const float kick = static_cast<float>(0.8 * std::exp(-beat * 25) * std::sin(2 * M_PI * 60 * beat));
    const float snare = static_cast<float>(std::exp(-off * 30) * (0.4 * std::sin(2 * M_PI * 200 * off))) +
                        static_cast<float>(std::exp(-off * 30)) * 0.3F * noise(random);
    const float hat = 0.03F * noise(random);
    s.left.push_back(kick + snare + hat);
    s.right.push_back(kick + 0.8F * snare + hat);
  }
  return s;
}

TEST(StemsDrumsTest, WeightTable) {
  struct Case {
    float hz;
    std::array<float, 4> weights;
  };
  const Case cases[] = {
      {0.0F, {1.0F, 0.0F, 0.0F, 0.0F}},
      {22050.0F, {0.05F, 0.45F, 1.0F, 0.12F}},
      {100.0F, {1.0F, 0.0F, 0.0F, 1.0F}},
      // Halfway up the snare's rise; the kick has begun to fall.
      {145.0F, {0.965845F, 0.5F, 0.0F, 1.0F}},
  };
  for (const auto& c : cases) {
    const auto w = drums::place(c.hz);
    for (std::size_t p = 0; p < 4; ++p) EXPECT_NEAR(w[p], c.weights[p], 1e-5F * 10) << c.hz << " Hz, piece " << p;
  }
}

TEST(StemsDrumsTest, OnsetsAndEnvelope) {
  // A silent band has no onsets.
  EXPECT_EQ(drums::onsets(std::vector<float>(6, 0.0F)), std::vector<float>(6, 0.0F));
  // Rises only, scaled by the 97th percentile of the positive rises.
  const std::vector<float> band{0, 4, 4, 1, 9, 16};
  const auto o = drums::onsets(band);
  ASSERT_EQ(o.size(), 6U);
  EXPECT_EQ(o[0], 0.0F);
  EXPECT_FLOAT_EQ(o[1], 1.0F);   // rise 2 / reference 2 (index 2 of [1, 2, 2])
  EXPECT_EQ(o[2], 0.0F);
  EXPECT_EQ(o[3], 0.0F);
  EXPECT_FLOAT_EQ(o[4], 1.0F);   // rise 2
  EXPECT_FLOAT_EQ(o[5], 0.5F);   // rise 1

  const std::vector<float> hits{0, 0, 1, 0, 0, 0.1F, 0};
  const auto e = drums::envelope(hits, 0.18F, 44100);
  const float a = std::exp(-512.0F / (44100.0F * 0.18F));
  EXPECT_NEAR(a, 0.93754F, 1e-5F);
  EXPECT_FLOAT_EQ(e[2], 1.0F);
  EXPECT_FLOAT_EQ(e[1], 0.7F);  // one frame of look-ahead
  EXPECT_EQ(e[0], 0.0F);
  EXPECT_FLOAT_EQ(e[3], a);
  EXPECT_FLOAT_EQ(e[5], a * a * a);  // 0.1 is below the gate
}

TEST(StemsDrumsTest, TransformPairIsExact) {
  const auto s = kit(20'000);
  for (const std::size_t n : {std::size_t{1}, std::size_t{511}, std::size_t{20'000}}) {
    const std::span<const float> x(s.left.data(), n);
    const auto frames = drums::stft(x);
    EXPECT_EQ(frames.size(), (n + 2048) / 512 + 1) << n;
    const auto y = drums::istft(frames, n);
    ASSERT_EQ(y.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(y[i], x[i], 1e-5F) << n << " at " << i;
  }
}

TEST(StemsDrumsTest, PiecesAddUpToTheStem) {
  const auto stem = kit(3 * 44'100);
  const auto pieces = drums::split(stem, 44'100);
  ASSERT_EQ(pieces.size(), 4U);
  double kick_low = 0.0;
  double total = 0.0;
  for (std::size_t i = 0; i < stem.left.size(); ++i) {
    float left = 0.0F;
    float right = 0.0F;
    for (const auto& p : pieces) {
      ASSERT_EQ(p.left.size(), stem.left.size());
      left += p.left[i];
      right += p.right[i];
    }
    ASSERT_NEAR(left, stem.left[i], 1e-4F) << i;
    ASSERT_NEAR(right, stem.right[i], 1e-4F) << i;
    kick_low += static_cast<double>(pieces[0].left[i]) * pieces[0].left[i];
    total += static_cast<double>(stem.left[i]) * stem.left[i];
  }
  // The 60 Hz kicks land mostly in the kick piece.
  EXPECT_GT(kick_low / total, 0.3);
}

TEST(StemsDrumsTest, EmptyShortAndSilentStems) {
  const Stereo cases[] = {{{}, {}}, {{0.5F, 0.5F}, {}}, {std::vector<float>(5000, 0.0F), std::vector<float>(5000, 0.0F)}};
  for (const auto& stem : cases) {
    const auto pieces = drums::split(stem, 44'100);
    ASSERT_EQ(pieces.size(), 4U);
    const std::size_t n = std::min(stem.left.size(), stem.right.size());
    for (const auto& p : pieces) {
      EXPECT_EQ(p.left.size(), n);
      EXPECT_EQ(p.right.size(), n);
      for (float v : p.left) EXPECT_EQ(v, 0.0F);
    }
  }
  // Channels of different lengths: pieces as long as the shorter one.
  const Stereo uneven{std::vector<float>(3000, 0.1F), std::vector<float>(2000, 0.1F)};
  for (const auto& p : drums::split(uneven, 44'100)) EXPECT_EQ(p.left.size(), 2000U);
}

}  // namespace drums_test
