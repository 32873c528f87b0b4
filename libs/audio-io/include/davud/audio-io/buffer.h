#pragma once
// Planar 32-bit float audio: what decoding produces and encoding consumes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace davud_audio_io::buffer {

// A read-only view of planar audio: one span per channel. Writers take this so
// that callers can hand them any block of samples without copying; a missing or
// short channel reads as silence wherever a writer says so.
using ChannelSpans = std::span<const std::span<const float>>;

// The frames of `block` when it holds `channels` slices of one length; none
// otherwise: what a writer of whole frames takes.
std::optional<std::size_t> even_block(ChannelSpans block, std::size_t channels);

struct AudioBuffer {
  // One list per channel, samples in time order, full scale -1.0 to 1.0.
  std::vector<std::vector<float>> channels;
  std::uint32_t sample_rate = 0;

  // `channel_count` channels of `frames` zero samples each.
  static AudioBuffer make(std::uint32_t sample_rate, std::size_t channel_count, std::size_t frames);

  // The shortest channel's length; 0 without channels.
  std::size_t frames() const;

  // One span per channel, for the writers' `write` calls.
  std::vector<std::span<const float>> views() const;

  bool operator==(const AudioBuffer&) const = default;
};

}  // namespace davud_audio_io::buffer

namespace davud_audio_io {
using buffer::AudioBuffer;
using buffer::ChannelSpans;
using buffer::even_block;
}  // namespace davud_audio_io
