#include "davud/mix/delay_line.h"

#include <algorithm>
#include <bit>

namespace davud_mix::strip {

namespace {

// Rings never grow beyond the largest delay plus the sample being written.
constexpr std::size_t kMaxRing = kMaxDelay + 1;

void delay_one(std::vector<float>& ring, std::size_t start, std::size_t delay, float* samples, std::size_t frames,
               std::size_t& end) noexcept {
  const std::size_t length = ring.size();
  std::size_t at = start % length;
  for (std::size_t j = 0; j < frames; ++j) {
    ring[at] = samples[j];
    samples[j] = ring[(at + length - delay) % length];
    at = at + 1 == length ? 0 : at + 1;
  }
  end = at;
}

// Runs every channel from the shared write position; the position then
// keeps the last delayed channel's advance.
template <class BufferList>
void process_buffers(DelayLine& line, BufferList& buffers, std::size_t count, std::size_t frames) noexcept {
  if (line.delay == 0) return;
  std::size_t next = line.pos;
  const std::size_t n = std::min({count, buffers.size(), line.rings.size()});
  for (std::size_t k = 0; k < n; ++k) {
    if (line.rings[k].size() <= line.delay) continue;
    delay_one(line.rings[k], line.pos, line.delay, buffers[k].data(), std::min(frames, buffers[k].size()), next);
  }
  line.pos = next;
}

}  // namespace

void DelayLine::set(std::size_t new_delay, std::size_t channels) {
  delay = std::min(new_delay, kMaxDelay);
  const std::size_t length = rings.empty() ? 0 : rings.front().size();
  if (rings.size() != channels) rings.resize(channels, std::vector<float>(length, 0.0F));
  if (delay == 0 || length > delay) return;
  const std::size_t grown = std::min(std::bit_ceil(delay + 1), kMaxRing);
  const std::size_t old_pos = length == 0 ? 0 : pos % length;
  for (auto& ring : rings) {
    std::vector<float> next(grown, 0.0F);
    // Oldest first: from the write position to the end, then the start up to it.
    std::copy(ring.begin() + static_cast<std::ptrdiff_t>(old_pos), ring.end(), next.begin());
    std::copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(old_pos),
              next.begin() + static_cast<std::ptrdiff_t>(length - old_pos));
    ring = std::move(next);
  }
  pos = length;
}

void DelayLine::clear() noexcept {
  for (auto& ring : rings) std::fill(ring.begin(), ring.end(), 0.0F);
}

void DelayLine::process(std::span<const std::span<float>> buffers, std::size_t count, std::size_t frames) noexcept {
  process_buffers(*this, buffers, count, frames);
}

void DelayLine::process(std::vector<std::vector<float>>& buffers, std::size_t count, std::size_t frames) noexcept {
  process_buffers(*this, buffers, count, frames);
}

}  // namespace davud_mix::strip
