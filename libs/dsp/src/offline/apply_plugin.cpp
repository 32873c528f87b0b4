/*
 * Runs a plugin over whole channels in place, block by block, and removes its delay. The channels
 * are overwritten only after the last block, so an exception during processing leaves them as they
 * were.
 */
#include "davud/dsp/offline/apply_plugin.h"

#include <algorithm>
#include <cmath>

#include "davud/dsp/util.h"

namespace davud_dsp::offline {

void apply_plugin(std::span<std::vector<float>> channels, Plugin& processor, float sample_rate) {
  // The latency is read after prepare and reset, once the plugin knows its rate and block size.
  processor.prepare(sanitize_rate(sample_rate), kRenderBlock, channels.size());
  processor.reset();
  render(channels, processor, std::min(processor.latency(), kMaxRenderLatency));
}

void render(std::span<std::vector<float>> channels, Plugin& processor, std::size_t latency) {
  std::size_t longest = 0;
  for (const std::vector<float>& channel : channels) longest = std::max(longest, channel.size());
  const std::size_t count = channels.size();

  // Allocated once per call, never per block.
  std::vector<std::vector<float>> output(count, std::vector<float>(longest, 0.0F));
  std::vector<std::vector<float>> work(count, std::vector<float>(kRenderBlock, 0.0F));
  std::vector<std::span<float>> views(work.begin(), work.end());

  // The extra samples push the delayed tail out: 1000 samples at latency 100 take 1100 steps, and
  // output 100 lands at index 0.
  const std::size_t total = longest + latency;
  for (std::size_t i = 0; i < total;) {
    const std::size_t block = std::min(kRenderBlock, total - i);
    for (std::size_t c = 0; c < count; ++c) {
      const std::vector<float>& in = channels[c];
      // Shorter channels and the rest of a partial block are padded with zeros.
      for (std::size_t j = 0; j < kRenderBlock; ++j) work[c][j] = j < block && i + j < in.size() ? in[i + j] : 0.0F;
    }
    processor.process(views, block);
    for (std::size_t c = 0; c < count; ++c) {
      for (std::size_t j = 0; j < block; ++j) {
        const std::size_t at = i + j;
        if (at < latency || at - latency >= longest) continue;
        const float s = work[c][j];
        output[c][at - latency] = std::isfinite(s) ? s : 0.0F;
      }
    }
    i += block;
  }
  for (std::size_t c = 0; c < count; ++c) {
    // Each channel keeps its own length.
    std::copy_n(output[c].begin(), channels[c].size(), channels[c].begin());
  }
}

}  // namespace davud_dsp::offline
