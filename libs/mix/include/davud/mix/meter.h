#pragma once
// The per-block meter record of one strip. It holds raw block values only;
// peak hold, fall-off and clip lamps belong to whoever draws the meters.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/mix/block_kernels.h"
#include "davud/mix/slot_failure.h"

namespace davud_mix::meter {

inline constexpr std::size_t kMeterSends = 10;
// The widest block whose levels `BlockLevels` holds.
inline constexpr std::size_t kLevelChannels = 16;

// A block's levels, taken in the pass that checks the block for broken
// samples, for a meter to take over while nothing has changed the block.
struct BlockLevels {
  std::array<float, kLevelChannels> peaks{};
  double sum_sq_left = 0.0;
  double sum_sq_right = 0.0;
  std::size_t channels = 0;
  std::size_t frames = 0;
  bool fresh = false;     // set by `check`; whoever changes the block clears it

  using Block = std::vector<std::vector<float>>;
  // Reads the first `frames` of each buffer once for its peak and its
  // failure check (as `all_below(limit)`), channels 0 and 1 also for their
  // energies; false when some sample is not below `limit`. The levels stay
  // unset (not fresh) for a block wider than kLevelChannels.
  bool check(const Block& buffers, std::size_t frames, float limit) noexcept;
  // The levels of a stereo block read elsewhere (as `check` reads them).
  void take_pair(const std::array<kernels::ChannelLevels, 2>& read, std::size_t frames) noexcept;
  // The levels of a block silenced after its check.
  void silence() noexcept;
};

struct StripMeter {
  std::vector<float> peaks;  // absolute peak per channel
  float peak_left = 0.0F;
  float peak_right = 0.0F;  // channel 0's peak on a one-channel strip
  double sum_sq_left = 0.0;
  double sum_sq_right = 0.0;  // equal to sum_sq_left on a one-channel strip
  std::uint64_t frames = 0;   // frames the sums cover
  std::int64_t last_failed = 0;  // insert 0..9, -1 instrument, -2 curve slot
  SlotFailure last_failure = SlotFailure::None;  // why `last_failed` failed
  std::uint32_t failures = 0;
  std::array<float, kMeterSends> sends{};
  float gain_reduction_db = 0.0F;
  float console_reduction_db = 0.0F;  // positive when the console compresses
  float limiter_reduction_db = 0.0F;  // master only

  // Replaces the level fields with this block's values. Allocates only when
  // the channel count grows.
  void measure(davud_dsp::Channels channels, std::size_t count, std::size_t frames, float reduction_db);
  // What `measure` gives for the block whose levels these are.
  void take(const BlockLevels& levels, float reduction_db);
  // Folds `other` into this record (maxima, summed energy and frames).
  void accumulate(const StripMeter& other);
  // Clears the levels; the failure fields and the peaks list length stay.
  void reset_levels() noexcept;
  // (left, right) RMS scaled so that a full-scale sine reads 1.
  std::pair<float, float> average() const noexcept;
  void copy_from(const StripMeter& other);

  friend bool operator==(const StripMeter&, const StripMeter&) = default;
};

}  // namespace davud_mix::meter
