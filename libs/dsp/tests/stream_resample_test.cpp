// Converting audio block by block must give every float the whole-input
// conversion gives, whatever the blocks, the rates, the filter's path
// (polyphase with lanes, polyphase alone, direct) and samples that are not
// finite.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "davud/dsp/offline/resample.h"
#include "davud/dsp/offline/stream_resample.h"

namespace davud_dsp::offline::stream_resample_test {
namespace stream_resample_test_detail {

// Two different channels, so that swapped or mixed channels would show. The factors are cycles per
// frame, independent of any rate, and the fixed seed makes repeated calls produce the same noise.
std::vector<std::vector<float>> signal(std::size_t frames, bool with_non_finite) {
  std::mt19937 noise(11);
  std::uniform_real_distribution<float> spread(-0.25F, 0.25F);
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(i);
    channels[0][i] = static_cast<float>(0.5 * std::sin(phase * 0.0123)) + spread(noise);
    channels[1][i] = static_cast<float>(0.3 * std::sin(phase * 0.0711));
  }
  // The two values sit on different channels and frames, so each channel meets one kind. Even the
  // 5-frame input has room, at frames 1 and 2.
  if (with_non_finite) {
    channels[0][frames / 3] = std::numeric_limits<float>::quiet_NaN();
    channels[1][frames / 2] = std::numeric_limits<float>::infinity();
  }
  return channels;
}

// Needs at least one channel, channels of equal length and a block above 0, or the feeding loop
// would not advance.
std::vector<std::vector<float>> streamed(const std::vector<std::vector<float>>& input, std::uint32_t from,
                                         std::uint32_t to, std::size_t block) {
  StreamResampler resampler(input.size(), from, to);
  std::vector<std::vector<float>> out(input.size());
  // Samples are copied out before the next feed, so no returned span has to outlive its call. The
  // ASSERT is allowed here because the lambda returns void; a failure leaves the lambda only, not
  // streamed.
  auto keep = [&](std::span<const std::vector<float>> ready) {
    ASSERT_EQ(ready.size(), out.size());
    for (std::size_t c = 0; c < ready.size(); ++c) {
      EXPECT_EQ(ready[c].size(), ready[0].size());
      out[c].insert(out[c].end(), ready[c].begin(), ready[c].end());
    }
  };
  const std::size_t frames = input.front().size();
  std::vector<std::span<const float>> slices(input.size());
  for (std::size_t at = 0; at < frames; at += block) {
    for (std::size_t c = 0; c < input.size(); ++c) {
      // The last slice may be short: 30'011 frames in blocks of 4'096 end with one of 1'339.
      slices[c] = std::span<const float>(input[c]).subspan(at, std::min(block, frames - at));
    }
    keep(resampler.feed(slices));
  }
  // The end of the output can depend on input that has not come yet, so the rest is collected only
  // once the input is declared complete.
  keep(resampler.finish());
  EXPECT_EQ(resampler.input_frames(), frames);
  return out;
}

// Bytes are compared because NaN never equals itself and 0.0 equals -0.0 under ==. The size check
// comes first to keep memcmp within both buffers.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct RateCase {
  std::uint32_t from;
  std::uint32_t to;
  std::size_t frames;
  const char* path;  // which way the whole conversion goes
};

// 44'100 to 48'000 reduces to 147:160, while 44'101 to 48'000 has no common factor, so near-equal
// rates can need very different filter tables. The path text only labels failures.
TEST(StreamResampler, EveryBlockingGivesTheWholeConversionsFloats) {
  const RateCase cases[] = {
      {44'100, 48'000, 30'011, "polyphase with lanes, up"},
      {48'000, 44'100, 30'011, "polyphase with lanes, down"},
      {96'000, 48'000, 20'000, "polyphase with lanes, halved"},
      {8'000, 48'000, 5'003, "polyphase with lanes, six times"},
      {44'101, 48'000, 20'000, "polyphase without lanes"},
      {192'001, 48'000, 12'000, "direct"},
      {48'000, 48'000, 10'000, "equal rates"},
      {0, 48'000, 1'000, "no rate"},
      {44'100, 48'000, 5, "shorter than the filter"},
  };
  for (const RateCase& rates : cases) {
    for (const bool non_finite : {false, true}) {
      const auto input = signal(rates.frames, non_finite);
      const auto whole = resample(input, rates.from, rates.to);
      // With the 5-frame input, the three larger sizes all deliver everything in one feed.
      for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4'096}, rates.frames}) {
        SCOPED_TRACE(testing::Message() << rates.path << ", " << rates.from << " -> " << rates.to << ", blocks of "
                                        << block << (non_finite ? ", with NaN and infinity" : ""));
        const auto got = streamed(input, rates.from, rates.to, block);
        // Stops before the loop below indexes got by whole's channel count.
        ASSERT_EQ(got.size(), whole.size());
        for (std::size_t c = 0; c < whole.size(); ++c) EXPECT_TRUE(same_bits(got[c], whole[c])) << "channel " << c;
      }
    }
  }
}

}  // namespace stream_resample_test_detail
}  // namespace davud_dsp::offline::stream_resample_test
