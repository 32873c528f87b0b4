/*
 * Holds decoded audio as one float list per channel and offers it as borrowed spans. The lists may
 * differ in length, and the shortest one sets the frame count.
 */
#include "davud/audio-io/buffer.h"

#include <algorithm>

namespace davud_audio_io::buffer {

AudioBuffer AudioBuffer::make(std::uint32_t sample_rate, std::size_t channel_count, std::size_t frames) {
  AudioBuffer buffer;
  buffer.sample_rate = sample_rate;
  buffer.channels.assign(channel_count, std::vector<float>(frames, 0.0f));
  return buffer;
}

std::size_t AudioBuffer::frames() const {
  if (channels.empty()) return 0;
  std::size_t shortest = channels.front().size();
  for (const auto& channel : channels) shortest = std::min(shortest, channel.size());
  return shortest;
}

// Returns the common length, or none if the channel count is wrong or the lengths differ. No
// channels at all, when none are expected, gives 0.
std::optional<std::size_t> even_block(ChannelSpans block, std::size_t channels) {
  const std::size_t frames = block.empty() ? 0 : block.front().size();
  if (block.size() != channels ||
      !std::all_of(block.begin(), block.end(), [&](std::span<const float> c) { return c.size() == frames; })) {
    return std::nullopt;
  }
  return frames;
}

// The spans point into this buffer's lists and each keeps its list's full length, even past
// frames().
std::vector<std::span<const float>> AudioBuffer::views() const {
  std::vector<std::span<const float>> out;
  out.reserve(channels.size());
  for (const auto& channel : channels) out.emplace_back(channel);
  return out;
}

}  // namespace davud_audio_io::buffer
