#pragma once
// A loudness meter run on a thread of its own beside a render: the render
// hands each written block over (a copy into a ring of slots made up front,
// so the hand-over allocates nothing) and goes on while the meter measures
// the blocks before it. The meter sees exactly the calls it would have been
// given directly, in the same order and with the same frame counts, so its
// readings are the same to the bit.
//
// One producer (the thread that renders) and the feed's own consumer. When
// every slot is full the producer waits for the meter; a block longer than
// a slot holds is measured on the producer's thread once the meter has
// caught up, so that the order still holds.

#include <cstddef>
#include <memory>
#include <span>

#include "davud/dsp/meter/loudness.h"

namespace davud_engine::io {

class LoudnessFeed {
 public:
  // Frames one block of the hand-over holds per channel; blocks per slot;
  // slots in the ring.
  static constexpr std::size_t kBlockFrames = 1024;
  static constexpr std::size_t kSlotBlocks = 8;
  static constexpr std::size_t kSlots = 8;

  // Starts the meter's thread (std::system_error when it cannot start, as
  // std::thread reports it); the ring is sized for the meter's channels.
  explicit LoudnessFeed(davud_dsp::meter::LoudnessMeter meter);
  LoudnessFeed(const LoudnessFeed&) = delete;
  LoudnessFeed& operator=(const LoudnessFeed&) = delete;
  LoudnessFeed(LoudnessFeed&&) noexcept;
  LoudnessFeed& operator=(LoudnessFeed&&) noexcept;
  // Stops the thread once it has measured what was handed over.
  ~LoudnessFeed();

  // Hands one block over: what meter.process(buffers, frames) would measure.
  void process(std::span<const std::span<const float>> buffers, std::size_t frames);

  // Waits until every block handed over is measured; the meter then stays
  // still until the next process().
  const davud_dsp::meter::LoudnessMeter& meter();

 private:
  struct Shared;
  void hand_over();
  void stop() noexcept;
  std::unique_ptr<Shared> shared_;
};

}  // namespace davud_engine::io
