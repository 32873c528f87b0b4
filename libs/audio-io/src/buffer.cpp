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

std::vector<std::span<const float>> AudioBuffer::views() const {
  std::vector<std::span<const float>> out;
  out.reserve(channels.size());
  for (const auto& channel : channels) out.emplace_back(channel);
  return out;
}

}  // namespace davud_audio_io::buffer
