#include "davud/mix/delay_line.h"

#include <algorithm>
#include <cstring>
#include <bit>

namespace davud_mix::strip {

namespace {

// Rings never grow beyond the largest delay plus the sample being written.
constexpr std::size_t kMaxRing = kMaxDelay + 1;

// Moves n samples of a run in and out of the ring, eight at a time: the
// samples go to `into`, the delayed ones come from `out_of`. Where the reads
// trail the writes, each eight are written before they are read (a read may
// meet a sample written earlier in the run); where they lie ahead, read
// before (every read meets a sample older than the run, and a write never
// reaches a later read's place).
template <bool kWriteFirst>
void move_run(float* samples, float* into, const float* out_of, std::size_t n) noexcept {
  using Floats = float __attribute__((vector_size(32)));
  constexpr std::size_t kLanes = 8;
  std::size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    Floats in;
    Floats out;
    std::memcpy(&in, samples + k, sizeof in);
    if constexpr (kWriteFirst) std::memcpy(into + k, &in, sizeof in);
    std::memcpy(&out, out_of + k, sizeof out);
    if constexpr (!kWriteFirst) std::memcpy(into + k, &in, sizeof in);
    std::memcpy(samples + k, &out, sizeof out);
  }
  for (; k < n; ++k) {
    const float in = samples[k];
    if constexpr (kWriteFirst) into[k] = in;
    samples[k] = out_of[k];
    if constexpr (!kWriteFirst) into[k] = in;
  }
}

void delay_one(std::vector<float>& ring, std::size_t start, std::size_t delay, float* samples, std::size_t frames,
               std::size_t& end) noexcept {
  // Sample by sample, each sample goes into the ring at the write position
  // and the one `delay` places behind it comes out; this is done in runs
  // over which neither position wraps.
  const std::size_t length = ring.size();
  std::size_t at = start % length;
  std::size_t from = (at + length - delay) % length;
  float* const slots = ring.data();
  std::size_t j = 0;
  while (j < frames) {
    const std::size_t run = std::min({frames - j, length - at, length - from});
    if (from < at) {
      move_run<true>(samples + j, slots + at, slots + from, run);
    } else {
      move_run<false>(samples + j, slots + at, slots + from, run);
    }
    j += run;
    at = at + run == length ? 0 : at + run;
    from = from + run == length ? 0 : from + run;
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

std::size_t ring_length_for(std::size_t delay) noexcept {
  return delay == 0 ? 0 : std::min(std::bit_ceil(std::min(delay, kMaxDelay) + 1), kMaxRing);
}

void DelayLine::set(std::size_t new_delay, std::size_t channels) {
  delay = std::min(new_delay, kMaxDelay);
  const std::size_t length = rings.empty() ? 0 : rings.front().size();
  while (rings.size() > channels) {
    spare.push_back(std::move(rings.back()));
    rings.pop_back();
  }
  while (rings.size() < channels) {
    if (spare.empty()) {
      rings.emplace_back(length, 0.0F);
      continue;
    }
    rings.push_back(std::move(spare.back()));
    spare.pop_back();
    rings.back().assign(length, 0.0F);
  }
  if (delay == 0 || length > delay) return;
  const std::size_t grown = std::min(std::bit_ceil(delay + 1), kMaxRing);
  const std::size_t old_pos = length == 0 ? 0 : pos % length;
  for (auto& ring : rings) {
    // Oldest first: from the write position to the end, then the start up
    // to it; the new part is silent. Within the ring's capacity this is done
    // in place.
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(old_pos), ring.end());
    ring.resize(grown, 0.0F);
  }
  pos = length;
}

bool DelayLine::provision(std::size_t channels, std::size_t room, RingStock& stock) noexcept {
  const auto widen = [&](std::vector<std::vector<float>>& list) {
    if (list.capacity() >= kStockedChannels) return true;
    if (stock.lists.empty() || stock.spent_lists.size() == stock.spent_lists.capacity()) return false;
    std::vector<std::vector<float>> fresh = std::move(stock.lists.back());
    stock.lists.pop_back();
    for (auto& ring : list) fresh.push_back(std::move(ring));
    std::swap(fresh, list);
    stock.spent_lists.push_back(std::move(fresh));
    return true;
  };
  if (!widen(rings) || !widen(spare)) return false;
  if (room == 0) return true;
  const auto take = [&](std::vector<float>& ring, bool keep) {
    if (ring.capacity() >= room) return true;
    if (stock.rings.empty() || stock.spent_rings.size() == stock.spent_rings.capacity()) return false;
    std::vector<float> fresh = std::move(stock.rings.back());
    stock.rings.pop_back();
    if (keep) fresh.assign(ring.begin(), ring.end());
    std::swap(fresh, ring);
    stock.spent_rings.push_back(std::move(fresh));
    return true;
  };
  for (auto& ring : rings) {
    if (!take(ring, true)) return false;
  }
  for (auto& ring : spare) {
    if (!take(ring, false)) return false;
  }
  while (rings.size() + spare.size() < channels && spare.size() < spare.capacity()) {
    if (stock.rings.empty() || stock.rings.back().capacity() < room) return false;
    spare.push_back(std::move(stock.rings.back()));
    stock.rings.pop_back();
  }
  return rings.size() + spare.size() >= channels;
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
