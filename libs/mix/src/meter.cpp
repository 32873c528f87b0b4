/*
 * Measures peaks and energies of audio blocks and gathers them into longer readings. A block's
 * levels come either from reading the channels directly or from a limit check that collects them
 * in the same pass and hands them over afterwards. Accumulating keeps the larger peaks and adds
 * energies and frame counts, from which the average is worked out only when asked for.
 */
#include "davud/mix/meter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "davud/dsp/offline/channel_peak.h"
#include "davud/mix/block_kernels.h"

namespace davud_mix::meter {

namespace {

// Larger of two values where a non-finite kept value gives way to the
// incoming one and a non-finite incoming value is ignored.
float larger_of(float kept, float incoming) noexcept {
  // With both values non-finite the result is 0.
  if (!std::isfinite(incoming)) return std::isfinite(kept) ? kept : 0.0F;
  if (!std::isfinite(kept)) return incoming;
  return incoming > kept ? incoming : kept;
}

// The factor of root two makes a sine read as its peak: a full-scale one has a mean square of 0.5,
// and sqrt(0.5) * sqrt(2) is 1.0. No frames, or a sum that is not finite and positive, reads as 0.
double rms_side(double sum, std::uint64_t frames) noexcept {
  if (frames == 0 || !std::isfinite(sum) || sum <= 0.0) return 0.0;
  return std::sqrt(sum / static_cast<double>(frames)) * std::sqrt(2.0);
}

}  // namespace

// Replaces the block's levels but leaves the sends, failure fields and the console and limiter
// reductions alone. A channel that is missing or shorter than the block reads as silent rather
// than being measured in part.
void StripMeter::measure(davud_dsp::Channels channels, std::size_t count, std::size_t frame_count,
                         float reduction_db) {
  peaks.resize(count, 0.0F);
  auto full = [&](std::size_t i) { return i < channels.size() && channels[i].size() >= frame_count; };
  sum_sq_left = sum_sq_right = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!full(i)) {
      peaks[i] = 0.0F;
    } else if (i < 2) {
      // The peak and the energy in one read: what channel_peak and energy give.
      const kernels::ChannelLevels read =
          kernels::levels(channels[i].data(), frame_count, std::numeric_limits<float>::infinity());
      peaks[i] = read.peak;
      (i == 0 ? sum_sq_left : sum_sq_right) = read.energy;
    } else {
      peaks[i] = davud_dsp::offline::channel_peak(channels[i].first(frame_count));
    }
  }
  peak_left = count > 0 ? peaks[0] : 0.0F;
  // A mono strip shows its one channel on both sides, in peak here and in energy below.
  peak_right = count >= 2 ? peaks[1] : peak_left;
  if (count < 2) sum_sq_right = sum_sq_left;
  frames = frame_count;
  gain_reduction_db = reduction_db;
}

// Copies without testing `fresh`. After a check that cleared it, the channel count, frames and
// peaks are still those of an earlier block.
void StripMeter::take(const BlockLevels& levels, float reduction_db) {
  const std::size_t count = levels.channels;
  peaks.resize(count, 0.0F);
  for (std::size_t i = 0; i < count; ++i) peaks[i] = levels.peaks[i];
  peak_left = count > 0 ? peaks[0] : 0.0F;
  peak_right = count >= 2 ? peaks[1] : peak_left;
  sum_sq_left = levels.sum_sq_left;
  sum_sq_right = levels.sum_sq_right;
  frames = levels.frames;
  gain_reduction_db = reduction_db;
}

// Returns whether every channel stayed within what the kernels accept for `limit`, and keeps the
// levels on the way. With more than kLevelChannels channels the limit is still checked, but
// `fresh` turns false and no peaks are stored.
bool BlockLevels::check(const std::vector<std::vector<float>>& buffers, std::size_t frame_count,
                        float limit) noexcept {
  bool below = true;
  const std::size_t count = buffers.size();
  fresh = count <= kLevelChannels;
  const auto full = [&](std::size_t i) { return i < count && buffers[i].size() >= frame_count; };
  sum_sq_left = sum_sq_right = 0.0;
  if (fresh && count == 2 && full(0) && full(1)) {
    // A stereo strip: both sides read in one pass, as each alone reads.
    const auto read = kernels::levels_pair(buffers[0].data(), buffers[1].data(), frame_count, limit);
    peaks[0] = read[0].peak;
    peaks[1] = read[1].peak;
    sum_sq_left = read[0].energy;
    sum_sq_right = read[1].energy;
    channels = count;
    frames = frame_count;
    return read[0].below && read[1].below;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<float>& b = buffers[i];
    // A short buffer is checked over the samples it has, so it can still fail the limit although
    // its peak is stored as 0.
    const std::size_t n = std::min(frame_count, b.size());
    if (fresh && i < 2 && full(i)) {
      // The meter's two energies come from the same read, while the block is
      // still in the cache.
      const kernels::ChannelLevels read = kernels::levels(b.data(), n, limit);
      below = below && read.below;
      peaks[i] = read.peak;
      (i == 0 ? sum_sq_left : sum_sq_right) = read.energy;
      continue;
    }
    const kernels::PeakCheck read = kernels::peak_and_check(b.data(), n, limit);
    below = below && read.below;
    if (fresh) peaks[i] = full(i) ? read.peak : 0.0F;
  }
  if (!fresh) return below;
  if (count < 2) sum_sq_right = sum_sq_left;
  channels = count;
  frames = frame_count;
  return below;
}

// Takes levels a caller has already read for a stereo block, leaving the same state as the stereo
// path of check.
void BlockLevels::take_pair(const std::array<kernels::ChannelLevels, 2>& read, std::size_t frame_count) noexcept {
  peaks[0] = read[0].peak;
  peaks[1] = read[1].peak;
  sum_sq_left = read[0].energy;
  sum_sq_right = read[1].energy;
  channels = 2;
  frames = frame_count;
  fresh = true;
}

// Channel count, frames and `fresh` stay, so a silenced block still counts its frames and pulls
// the average down.
void BlockLevels::silence() noexcept {
  peaks.fill(0.0F);
  sum_sq_left = sum_sq_right = 0.0;
}

void StripMeter::accumulate(const StripMeter& other) {
  if (peaks.size() == other.peaks.size()) {
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = larger_of(peaks[i], other.peaks[i]);
    peak_left = larger_of(peak_left, other.peak_left);
    peak_right = larger_of(peak_right, other.peak_right);
  } else {
    // A changed channel count means the old peaks no longer match, so the newer ones replace them,
    // while energies and frames go on adding up.
    peaks.assign(other.peaks.begin(), other.peaks.end());
    peak_left = other.peak_left;
    peak_right = other.peak_right;
  }
  // One non-finite energy would spoil the running sum for good, so it is skipped; the block's
  // frames still count.
  if (std::isfinite(other.sum_sq_left)) sum_sq_left += other.sum_sq_left;
  if (std::isfinite(other.sum_sq_right)) sum_sq_right += other.sum_sq_right;
  // The frame count stops at its maximum instead of wrapping round to a small number, which would
  // inflate the average.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - frames;
  frames = other.frames > room ? std::numeric_limits<std::uint64_t>::max() : frames + other.frames;
  // Failure fields are taken over, not combined, so `other` has to be the later reading.
  last_failed = other.last_failed;
  last_failure = other.last_failure;
  failures = other.failures;
  for (std::size_t i = 0; i < sends.size(); ++i) sends[i] = larger_of(sends[i], other.sends[i]);
  gain_reduction_db = larger_of(gain_reduction_db, other.gain_reduction_db);
  console_reduction_db = larger_of(console_reduction_db, other.console_reduction_db);
  limiter_reduction_db = larger_of(limiter_reduction_db, other.limiter_reduction_db);
}

// Keeps the number of peaks and the failure fields: the levels start again from zero, but what
// failed stays visible.
void StripMeter::reset_levels() noexcept {
  for (float& p : peaks) p = 0.0F;
  peak_left = peak_right = 0.0F;
  sum_sq_left = sum_sq_right = 0.0;
  frames = 0;
  sends.fill(0.0F);
  gain_reduction_db = console_reduction_db = limiter_reduction_db = 0.0F;
}

std::pair<float, float> StripMeter::average() const noexcept {
  return {static_cast<float>(rms_side(sum_sq_left, frames)), static_cast<float>(rms_side(sum_sq_right, frames))};
}

void StripMeter::copy_from(const StripMeter& other) { *this = other; }

}  // namespace davud_mix::meter
