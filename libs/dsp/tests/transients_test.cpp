#include "davud/dsp/offline/transients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace transients_test {

using davud_dsp::offline::detect_transients;

// Decaying 440 Hz plucks starting at the given frames, at 48 kHz.
std::vector<float> plucks(std::size_t frames, const std::vector<std::size_t>& at, float peak) {
  std::vector<float> out(frames, 0.0F);
  for (std::size_t start : at) {
    for (std::size_t f = start; f < frames; ++f) {
      const double t = static_cast<double>(f - start) / 48'000.0;
      out[f] += static_cast<float>(peak * std::exp(-t * 12.0) * std::sin(2.0 * M_PI * 440.0 * t));
    }
  }
  return out;
}

TEST(DetectTransientsTest, FindsEachPluckWithinAHop) {
  const std::vector<std::size_t> starts = {4'800, 30'000, 60'123};
  const auto mono = plucks(96'000, starts, 0.5F);
  const std::span<const float> chans[] = {mono, mono};
  const auto onsets = detect_transients(chans, 48'000.0F, 0.5F);
  ASSERT_EQ(onsets.size(), starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(onsets[i]), static_cast<double>(starts[i]), 240.0);
  }
}

TEST(DetectTransientsTest, SilenceSteadyToneAndEmptyInputGiveNothing) {
  const std::vector<float> silence(48'000, 0.0F);
  std::vector<float> tone(48'000);
  for (std::size_t f = 0; f < tone.size(); ++f) tone[f] = 0.3F * static_cast<float>(std::sin(f * 0.05));
  const std::span<const float> quiet[] = {silence};
  EXPECT_TRUE(detect_transients(quiet, 48'000.0F, 1.0F).empty());
  const std::span<const float> steady[] = {tone};
  // The tone starts at frame 0, which has no level before it to rise from.
  EXPECT_TRUE(detect_transients(steady, 48'000.0F, 0.5F).empty());
  EXPECT_TRUE(detect_transients({}, 48'000.0F, 0.5F).empty());
  const auto faint = plucks(48'000, {10'000}, 0.0005F);  // below -60 dBFS
  const std::span<const float> low[] = {faint};
  EXPECT_TRUE(detect_transients(low, 48'000.0F, 1.0F).empty());
}

}  // namespace transients_test
