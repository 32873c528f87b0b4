#pragma once
// Views of a strip's owned channel buffers in the planar form processors
// take, built on the stack so that the render path allocates nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace davud_mix::strip {

inline constexpr std::size_t kMaxViewChannels = 16;

// At most kMaxViewChannels views of one element type, of which only the
// first `count` are ever made or read: the render makes several sets per
// strip in every block, and clearing the room for all sixteen cost more
// than making the two a stereo strip uses.
template <class T>
class ViewSet {
 public:
  explicit ViewSet(std::size_t n) noexcept : count(std::min(n, kMaxViewChannels)) {}
  ViewSet(const ViewSet&) = delete;
  ViewSet& operator=(const ViewSet&) = delete;

  std::span<const std::span<T>> spans() const noexcept { return {first(), count}; }

  const std::size_t count;

 protected:
  void place(std::size_t k, std::span<T> view) noexcept { std::construct_at(first() + k, view); }

 private:
  std::span<T>* first() const noexcept {
    return std::launder(reinterpret_cast<std::span<T>*>(const_cast<unsigned char*>(room_)));
  }

  alignas(std::span<T>) unsigned char room_[kMaxViewChannels * sizeof(std::span<T>)];
};

// At most kMaxViewChannels mutable channel views.
struct ChannelViews : ViewSet<float> {
  explicit ChannelViews(std::vector<std::vector<float>>& buffers, std::size_t limit = kMaxViewChannels) noexcept
      : ViewSet<float>(std::min(buffers.size(), limit)) {
    for (std::size_t k = 0; k < count; ++k) place(k, std::span<float>(buffers[k]));
  }
};

// At most kMaxViewChannels read-only channel views (side-chain keys).
struct KeyViews : ViewSet<const float> {
  explicit KeyViews(const std::vector<std::vector<float>>& buffers) noexcept
      : ViewSet<const float>(buffers.size()) {
    for (std::size_t k = 0; k < count; ++k) place(k, std::span<const float>(buffers[k]));
  }
};

}  // namespace davud_mix::strip
