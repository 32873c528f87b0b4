// Rendering audio in memory through a processor: preparation, block sizes,
// latency removal, lengths, non-finite output, and a built-in processor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "davud/dsp/offline/apply_plugin.h"
#include "davud/dsp/offline/level.h"
#include "davud/dsp/registry.h"

namespace davud_dsp::offline::apply_plugin_test {
namespace apply_plugin_test_detail {

using Planar = std::vector<std::vector<float>>;

// Delays every channel by its reported latency and adds `offset`; records how
// it was driven. Optionally writes NaN at chosen block positions.
class ProbeProcessor final : public Plugin {
 public:
  explicit ProbeProcessor(std::size_t latency, float offset = 0.0F) : latency_(latency), offset_(offset) {}

  const PluginInfo& info() const override { return info_; }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override {
    calls.push_back("prepare");
    prepared_rate = sample_rate;
    prepared_block = max_block;
    prepared_channels = channels;
    // With latency 0 the lines are empty, and process then passes samples straight through.
    lines_.assign(channels, std::vector<float>(latency_, 0.0F));
  }
  void reset() override {
    calls.push_back("reset");
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0F);
  }
  bool set_param(std::string_view, float) override { return false; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  std::size_t latency() const override {
    // Logged from a const method, which is why calls is mutable; a latency query before reset
    // would show up in the order test.
    calls.push_back("latency");
    return latency_;
  }
  void process(Channels channels, std::size_t frames) override {
    calls.push_back("process");
    blocks.push_back(frames);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      // The full buffer is expected for a short last block too; frames alone says how much of it
      // counts.
      if (channels[c].size() != kRenderBlock) wrong_buffer = true;
      for (std::size_t j = frames; j < channels[c].size(); ++j) {
        if (channels[c][j] != 0.0F) wrong_buffer = true;  // beyond the block the buffer is cleared
      }
      std::vector<float>& line = lines_[c];
      for (std::size_t j = 0; j < frames; ++j) {
        float out = channels[c][j];
        if (!line.empty()) {
          // The line is as long as the latency, so a slot is read just before it is overwritten,
          // one full round later: with latency 3, the sample of position 4 goes into slot 1 and
          // comes out at position 7.
          float& slot = line[(position_ + j) % line.size()];
          out = slot;
          slot = channels[c][j];
        }
        channels[c][j] = out + offset_;
        if (nan_every != 0 && (position_ + j) % nan_every == 0) channels[c][j] = std::numeric_limits<float>::quiet_NaN();
      }
    }
    // Advanced once per block, after the channel loop, so that all channels use the same slots.
    // Neither prepare nor reset rewinds it, so a test needs a fresh probe for positions to start
    // at 0.
    position_ += frames;
  }

  mutable std::vector<std::string> calls;
  std::vector<std::size_t> blocks;
  float prepared_rate = 0.0F;
  std::size_t prepared_block = 0;
  std::size_t prepared_channels = 0;
  bool wrong_buffer = false;
  std::size_t nan_every = 0;

 private:
  PluginInfo info_{"probe", "Probe", "Probe", {}, Category::Other, false};
  std::size_t latency_;
  float offset_;
  std::vector<std::vector<float>> lines_;
  std::size_t position_ = 0;
};

Planar ramp_channels(std::initializer_list<std::size_t> lengths) {
  Planar out;
  float value = 0.0F;
  for (const std::size_t length : lengths) {
    std::vector<float> channel(length);
    // The value runs on from channel to channel, so swapped channels or shifted samples do not
    // compare equal.
    for (float& s : channel) s = (value += 0.001F);
    out.push_back(std::move(channel));
  }
  return out;
}

TEST(ApplyPluginTest, PreparesAtASaneRateThenResets) {
  struct RateCase {
    float given;
    float prepared;
  };
  // 999, NaN and negative rates fall back to 48000, 1000 is still accepted, and a rate that is too
  // high is held at 1536000 instead of replaced.
  const RateCase cases[] = {{44'100.0F, 44'100.0F}, {1'000.0F, 1'000.0F}, {999.0F, 48'000.0F},
                            {std::numeric_limits<float>::quiet_NaN(), 48'000.0F}, {-5.0F, 48'000.0F},
                            {2e6F, 1'536'000.0F}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.given);
    ProbeProcessor probe(0);
    Planar audio = ramp_channels({10, 20, 5});
    apply_plugin(audio, probe, c.given);
    EXPECT_EQ(probe.prepared_rate, c.prepared);
    EXPECT_EQ(probe.prepared_block, 1'024u);
    EXPECT_EQ(probe.prepared_channels, 3u);
    ASSERT_GE(probe.calls.size(), 3u);
    EXPECT_EQ(probe.calls[0], "prepare");
    EXPECT_EQ(probe.calls[1], "reset");
  }
}

TEST(ApplyPluginTest, BlocksCoverTheAudioAndTheLatency) {
  struct BlockCase {
    std::size_t frames;
    std::size_t latency;
    std::vector<std::size_t> blocks;
  };
  // Blocks add up to frames plus latency, cut at 1024: 1000 + 1500 gives 2500, so 1024, 1024 and
  // 452. Empty audio with latency 10 still runs ten frames.
  const BlockCase cases[] = {
      {2'500, 0, {1'024, 1'024, 452}},
      {2'500, 100, {1'024, 1'024, 552}},
      {1'024, 0, {1'024}},
      {1'000, 1'500, {1'024, 1'024, 452}},
      {0, 0, {}},
      {0, 10, {10}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, latency " << c.latency);
    ProbeProcessor probe(c.latency);
    // The second channel is half as long, so the blocks have to follow the longest one.
    Planar audio = ramp_channels({c.frames, c.frames / 2});
    apply_plugin(audio, probe, 48'000.0F);
    EXPECT_EQ(probe.blocks, c.blocks);
    EXPECT_FALSE(probe.wrong_buffer);
  }
}

TEST(ApplyPluginTest, LatencyIsRemovedAndLengthsKept) {
  // A latency of 1500 is longer than one block, so the first block of output is dropped whole and
  // the removal runs into the next.
  for (const std::size_t latency : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1'500}}) {
    SCOPED_TRACE(latency);
    ProbeProcessor probe(latency);
    const Planar original = ramp_channels({2'500, 700, 0});
    Planar audio = original;
    apply_plugin(audio, probe, 48'000.0F);
    // Exact equality holds because the probe only moves samples and adds 0.
    EXPECT_EQ(audio, original);
  }
}

TEST(ApplyPluginTest, OutputPastAChannelsEndAndTheTailAreDropped) {
  // The processor adds 1 everywhere, beyond the input too: each channel keeps
  // its length, and nothing past the longest channel comes back.
  ProbeProcessor probe(0, 1.0F);
  Planar audio{std::vector<float>(1'500, 0.0F), std::vector<float>(3, 0.5F)};
  apply_plugin(audio, probe, 48'000.0F);
  EXPECT_EQ(audio[0], std::vector<float>(1'500, 1.0F));
  EXPECT_EQ(audio[1], std::vector<float>(3, 1.5F));
}

TEST(ApplyPluginTest, NonFiniteOutputBecomesSilence) {
  ProbeProcessor probe(0);
  // Positions count across blocks: 1024 is no multiple of 3, so the second block has its first NaN
  // at offset 2, position 1026.
  probe.nan_every = 3;
  Planar audio{std::vector<float>(3'000, 0.25F)};
  apply_plugin(audio, probe, 48'000.0F);
  for (std::size_t i = 0; i < audio[0].size(); ++i) {
    // A NaN left in place would fail too, as it equals nothing.
    ASSERT_EQ(audio[0][i], i % 3 == 0 ? 0.0F : 0.25F) << i;
  }
}

TEST(ApplyPluginTest, BuiltInGainMatchesTheOfflineGain) {
  std::unique_ptr<Plugin> processor = create("gain");
  ASSERT_NE(processor, nullptr);
  // 3000 samples span several blocks, so a gain that glides at the start or changes between blocks
  // would miss the tolerance.
  Planar audio = ramp_channels({3'000, 3'000});
  Planar expected = audio;
  // The parameter glides from its default; the setting before prepare is the
  // starting value after reset.
  ASSERT_TRUE(processor->set_param("gain", -6.0F));
  apply_plugin(audio, *processor, 48'000.0F);
  gain(expected, -6.0F);
  for (std::size_t c = 0; c < audio.size(); ++c) {
    for (std::size_t i = 0; i < audio[c].size(); ++i) ASSERT_NEAR(audio[c][i], expected[c][i], 1e-5F) << c << ", " << i;
  }
}

}  // namespace apply_plugin_test_detail
}  // namespace davud_dsp::offline::apply_plugin_test
