#pragma once
// One channel of decoded audio wherever its samples lie: one after another
// (planar audio, a stride of 1) or one float of each frame of interleaved
// audio (a stride of the channel count). Readers that need a block of
// samples copy it out; reading allocates nothing and takes no lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace davud_audio_io::channel_view {

struct ChannelView {
  const float* data = nullptr;  // the channel's sample of frame 0
  std::size_t frames = 0;
  std::size_t stride = 1;  // floats from one frame's sample to the next

  constexpr ChannelView() noexcept = default;
  constexpr ChannelView(const float* first, std::size_t count, std::size_t step) noexcept
      : data(first), frames(count), stride(step) {}
  // Planar samples: whatever reads a view reads a span as well.
  constexpr ChannelView(std::span<const float> samples) noexcept  // NOLINT: converting on purpose
      : data(samples.data()), frames(samples.size()) {}

  std::size_t size() const noexcept { return frames; }
  bool empty() const noexcept { return frames == 0; }
  // Whether the samples lie one after another, as a span holds them.
  bool contiguous() const noexcept { return stride == 1 || frames < 2; }
  float operator[](std::size_t frame) const noexcept { return data[frame * stride]; }
  // The samples as a span, for a contiguous view only.
  std::span<const float> span() const noexcept { return {data, frames}; }

  // Copies the samples of frames [first, first + out.size()) into `out`,
  // cut to the frames there are: a plain copy where they lie one after
  // another, a gather otherwise. Returns the frames copied; the rest of
  // `out` is left as it was.
  std::size_t read(std::uint64_t first, std::span<float> out) const noexcept {
    if (first >= frames) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), frames - first));
    const float* from = data + static_cast<std::size_t>(first) * stride;
    if (stride == 1) {
      if (n != 0) std::memcpy(out.data(), from, n * sizeof(float));
      return n;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = from[i * stride];
    return n;
  }
};

}  // namespace davud_audio_io::channel_view

namespace davud_audio_io {
using channel_view::ChannelView;
}  // namespace davud_audio_io
