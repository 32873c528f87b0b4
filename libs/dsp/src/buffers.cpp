/*
 * Limits a frame count to the shortest of the first `channels` buffers; with none, it stays
 * unchanged.
 */
#include "davud/dsp/buffers.h"

#include <algorithm>

namespace davud_dsp {

std::size_t frames_in(Channels buffers, std::size_t channels, std::size_t frames) {
  const std::size_t n = std::min(buffers.size(), channels);
  for (std::size_t i = 0; i < n; ++i) frames = std::min(frames, buffers[i].size());
  return frames;
}

}  // namespace davud_dsp
