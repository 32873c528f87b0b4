#pragma once
// Views of a strip's owned channel buffers in the planar form processors
// take, built on the stack so that the render path allocates nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace davud_mix::strip {

inline constexpr std::size_t kMaxViewChannels = 16;

// At most kMaxViewChannels mutable channel views.
struct ChannelViews {
  std::array<std::span<float>, kMaxViewChannels> views{};
  std::size_t count = 0;

  explicit ChannelViews(std::vector<std::vector<float>>& buffers, std::size_t limit = kMaxViewChannels) noexcept {
    count = std::min({buffers.size(), limit, kMaxViewChannels});
    for (std::size_t k = 0; k < count; ++k) views[k] = std::span<float>(buffers[k]);
  }
  std::span<const std::span<float>> spans() const noexcept { return {views.data(), count}; }
};

// At most kMaxViewChannels read-only channel views (side-chain keys).
struct KeyViews {
  std::array<std::span<const float>, kMaxViewChannels> views{};
  std::size_t count = 0;

  explicit KeyViews(const std::vector<std::vector<float>>& buffers) noexcept {
    count = std::min(buffers.size(), kMaxViewChannels);
    for (std::size_t k = 0; k < count; ++k) views[k] = std::span<const float>(buffers[k]);
  }
  std::span<const std::span<const float>> spans() const noexcept { return {views.data(), count}; }
};

}  // namespace davud_mix::strip
