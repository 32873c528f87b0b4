/*
 * Negates each sample in place, with no smoothing and no state beyond the channel count taken in
 * prepare.
 */
#include "davud/dsp/plugins/invert.h"

#include <algorithm>

namespace davud_dsp::plugins::utility {

const PluginInfo& invert_info() {
  static const PluginInfo info{"invert", "Flip Polarity", "Flip", {}, Category::Other, false};
  return info;
}

void Invert::prepare(float /*sample_rate*/, std::size_t /*max_block*/, std::size_t channels) { channels_ = sane_channels(channels); }

void Invert::process(Channels channels, std::size_t frames) {
  // Channels beyond the prepared count are left untouched, and a buffer with fewer channels is
  // handled as it comes.
  const std::size_t n = std::min(channels.size(), channels_);
  frames = frames_in(channels, n, frames);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < frames; ++i) channels[j][i] = -channels[j][i];  // a sign flip, never arithmetic
  }
}

}  // namespace davud_dsp::plugins::utility
