// The loudness meter on its own thread, fed through a ring of slots.

#include "davud/engine/io/loudness_feed.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "small_stack_thread.h"

namespace davud_engine::io {

namespace {

// The high bit of the published count tells the meter's thread to stop.
constexpr std::uint32_t kStop = std::uint32_t{1} << 31;
constexpr std::uint32_t kCount = kStop - 1;

}  // namespace

// Named, not file-local: LoudnessFeed::Shared, which has linkage, holds them.
namespace loudness_feed_detail {

// One block as handed over: its frame count and how many channels it had.
struct Block {
  std::size_t frames = 0;
  std::size_t channels = 0;
};

// Up to kSlotBlocks blocks, measured in one go by the meter's thread.
struct Slot {
  std::array<Block, LoudnessFeed::kSlotBlocks> blocks{};
  std::size_t count = 0;
};

}  // namespace loudness_feed_detail

using loudness_feed_detail::Block;
using loudness_feed_detail::Slot;

struct LoudnessFeed::Shared {
  explicit Shared(davud_dsp::meter::LoudnessMeter m)
      : meter(std::move(m)),
        channels(meter.channels()),
        samples(kSlots * kSlotBlocks * channels * kBlockFrames) {}

  float* channel_of(std::size_t slot, std::size_t block, std::size_t channel) {
    return samples.data() + ((slot * kSlotBlocks + block) * channels + channel) * kBlockFrames;
  }

  // The meter's thread: measures each published slot in order.
  void measure() {
    std::array<std::span<const float>, davud_dsp::meter::LoudnessMeter::kMaxChannels> views{};
    std::uint32_t next = taken.load(std::memory_order_relaxed);
    for (;;) {
      const std::uint32_t seen = published.load(std::memory_order_acquire);
      if ((seen & kCount) == next) {
        if (seen & kStop) return;
        published.wait(seen, std::memory_order_acquire);
        continue;
      }
      const std::size_t index = next % kSlots;
      const Slot& slot = slots[index];
      for (std::size_t b = 0; b < slot.count; ++b) {
        const Block& block = slot.blocks[b];
        for (std::size_t c = 0; c < block.channels; ++c) {
          views[c] = std::span<const float>(channel_of(index, b, c), block.frames);
        }
        meter.process(std::span<const std::span<const float>>(views.data(), block.channels), block.frames);
      }
      next = (next + 1) & kCount;
      taken.store(next, std::memory_order_release);
      taken.notify_one();
    }
  }

  davud_dsp::meter::LoudnessMeter meter;
  std::size_t channels;
  std::vector<float> samples;  // kSlots x kSlotBlocks x channels x kBlockFrames
  std::array<Slot, kSlots> slots{};
  std::atomic<std::uint32_t> published{0};  // slots handed to the meter (mod 2^31), and the stop bit
  std::atomic<std::uint32_t> taken{0};      // slots the meter is done with
  std::uint32_t filling = 0;                // the producer's slot: slots it published so far
  std::size_t open = 0;                     // blocks in that slot, not yet published
  std::optional<SmallStackThread> thread;  // last: ended before what it measures
};

LoudnessFeed::LoudnessFeed(davud_dsp::meter::LoudnessMeter meter)
    : shared_(std::make_unique<Shared>(std::move(meter))) {
  Shared* shared = shared_.get();
  shared->thread.emplace("davud-loudness", [shared] { shared->measure(); });
}

LoudnessFeed::LoudnessFeed(LoudnessFeed&&) noexcept = default;

LoudnessFeed& LoudnessFeed::operator=(LoudnessFeed&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

LoudnessFeed::~LoudnessFeed() { stop(); }

void LoudnessFeed::stop() noexcept {
  if (!shared_) return;
  shared_->published.fetch_or(kStop, std::memory_order_release);
  shared_->published.notify_one();
  shared_->thread.reset();
  shared_.reset();
}

void LoudnessFeed::hand_over() {
  Shared& s = *shared_;
  if (s.open == 0) return;
  s.slots[s.filling % kSlots].count = s.open;
  s.open = 0;
  s.filling = (s.filling + 1) & kCount;
  s.published.store(s.filling, std::memory_order_release);
  s.published.notify_one();
}

void LoudnessFeed::process(std::span<const std::span<const float>> buffers, std::size_t frames) {
  Shared& s = *shared_;
  const std::size_t used = std::min(buffers.size(), s.channels);
  for (std::size_t c = 0; c < used; ++c) frames = std::min(frames, buffers[c].size());
  if (frames > kBlockFrames) {
    // Longer than a block of the ring: measured here, after all before it.
    static_cast<void>(meter());
    s.meter.process(buffers.first(used), frames);
    return;
  }
  const std::size_t index = s.filling % kSlots;
  Slot& slot = s.slots[index];
  if (s.open == 0) {
    // A slot is reused only once the meter is done with it.
    for (;;) {
      const std::uint32_t done = s.taken.load(std::memory_order_acquire);
      if (((s.filling - done) & kCount) < kSlots) break;
      s.taken.wait(done, std::memory_order_acquire);
    }
  }
  Block& block = slot.blocks[s.open];
  block.frames = frames;
  block.channels = used;
  for (std::size_t c = 0; c < used; ++c) std::copy_n(buffers[c].data(), frames, s.channel_of(index, s.open, c));
  if (++s.open == kSlotBlocks) hand_over();
}

const davud_dsp::meter::LoudnessMeter& LoudnessFeed::meter() {
  Shared& s = *shared_;
  hand_over();
  for (;;) {
    const std::uint32_t done = s.taken.load(std::memory_order_acquire);
    if (done == s.filling) break;
    s.taken.wait(done, std::memory_order_acquire);
  }
  return s.meter;
}

}  // namespace davud_engine::io
