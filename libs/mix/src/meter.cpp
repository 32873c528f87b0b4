#include "davud/mix/meter.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>

#include "davud/dsp/offline/channel_peak.h"
#include "davud/mix/block_kernels.h"

namespace davud_mix::meter {

namespace meter_detail {

double sum_of_squares(std::span<const float> samples) noexcept {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
  return sum;
}

// The energies of two channels, each summed in sample order as
// `sum_of_squares` does (so with the same bits); the two chains of additions
// run side by side instead of one after the other.
std::pair<double, double> sums_of_squares(const float* a, const float* b, std::size_t n) noexcept {
  double left = 0.0;
  double right = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    left += static_cast<double>(a[k]) * static_cast<double>(a[k]);
    right += static_cast<double>(b[k]) * static_cast<double>(b[k]);
  }
  return {left, right};
}

// Larger of two values where a non-finite kept value gives way to the
// incoming one and a non-finite incoming value is ignored.
float larger_of(float kept, float incoming) noexcept {
  if (!std::isfinite(incoming)) return std::isfinite(kept) ? kept : 0.0F;
  if (!std::isfinite(kept)) return incoming;
  return incoming > kept ? incoming : kept;
}

double rms_side(double sum, std::uint64_t frames) noexcept {
  if (frames == 0 || !std::isfinite(sum) || sum <= 0.0) return 0.0;
  return std::sqrt(sum / static_cast<double>(frames)) * std::sqrt(2.0);
}

}  // namespace meter_detail

using namespace meter_detail;

void StripMeter::measure(davud_dsp::Channels channels, std::size_t count, std::size_t frame_count,
                         float reduction_db) {
  peaks.resize(count, 0.0F);
  auto full = [&](std::size_t i) { return i < channels.size() && channels[i].size() >= frame_count; };
  for (std::size_t i = 0; i < count; ++i) {
    peaks[i] = full(i) ? davud_dsp::offline::channel_peak(channels[i].first(frame_count)) : 0.0F;
  }
  peak_left = count > 0 ? peaks[0] : 0.0F;
  peak_right = count >= 2 ? peaks[1] : peak_left;
  sum_sq_left = count > 0 && full(0) ? sum_of_squares(channels[0].first(frame_count)) : 0.0;
  if (count >= 2) {
    sum_sq_right = full(1) ? sum_of_squares(channels[1].first(frame_count)) : 0.0;
  } else {
    sum_sq_right = sum_sq_left;
  }
  frames = frame_count;
  gain_reduction_db = reduction_db;
}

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

// Eight energies in sample order, side by side.
void sums_of_squares_8(const std::array<const float*, 8>& x, std::size_t n, std::array<double, 8>& out) noexcept {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    s0 += static_cast<double>(x[0][k]) * static_cast<double>(x[0][k]);
    s1 += static_cast<double>(x[1][k]) * static_cast<double>(x[1][k]);
    s2 += static_cast<double>(x[2][k]) * static_cast<double>(x[2][k]);
    s3 += static_cast<double>(x[3][k]) * static_cast<double>(x[3][k]);
    s4 += static_cast<double>(x[4][k]) * static_cast<double>(x[4][k]);
    s5 += static_cast<double>(x[5][k]) * static_cast<double>(x[5][k]);
    s6 += static_cast<double>(x[6][k]) * static_cast<double>(x[6][k]);
    s7 += static_cast<double>(x[7][k]) * static_cast<double>(x[7][k]);
  }
  out = {s0, s1, s2, s3, s4, s5, s6, s7};
}

bool BlockLevels::check(const std::vector<std::vector<float>>& buffers, std::size_t frame_count,
                        float limit) noexcept {
  bool below = true;
  const std::size_t count = buffers.size();
  fresh = count <= kLevelChannels;
  const auto full = [&](std::size_t i) { return i < count && buffers[i].size() >= frame_count; };
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<float>& b = buffers[i];
    const std::size_t n = std::min(frame_count, b.size());
    const kernels::PeakCheck read = kernels::peak_and_check(b.data(), n, limit);
    below = below && read.below;
    if (fresh) peaks[i] = full(i) ? read.peak : 0.0F;
  }
  sums_due = fresh;
  if (!fresh) return below;
  channels = count;
  frames = frame_count;
  return below;
}

void BlockLevels::finish_sums(const Block& buffers) noexcept {
  if (!sums_due) return;
  sums_due = false;
  const std::size_t count = std::min(channels, buffers.size());
  const auto full = [&](std::size_t i) { return i < count && buffers[i].size() >= frames; };
  if (full(0) && full(1)) {
    std::tie(sum_sq_left, sum_sq_right) = sums_of_squares(buffers[0].data(), buffers[1].data(), frames);
  } else {
    sum_sq_left = full(0) ? sum_of_squares(std::span<const float>(buffers[0].data(), frames)) : 0.0;
    sum_sq_right = full(1) ? sum_of_squares(std::span<const float>(buffers[1].data(), frames)) : 0.0;
  }
  if (channels < 2) sum_sq_right = sum_sq_left;
}

void BlockLevels::silence() noexcept {
  peaks.fill(0.0F);
  sum_sq_left = sum_sq_right = 0.0;
  sums_due = false;
}

void finish_sums(std::span<const std::pair<BlockLevels*, const BlockLevels::Block*>> blocks) noexcept {
  // Stereo blocks of one length go four at a time; any other one alone.
  std::array<std::size_t, 4> group{};
  std::size_t grouped = 0;
  std::size_t length = 0;
  const auto flush = [&] {
    if (grouped == 4) {
      std::array<const float*, 8> x{};
      for (std::size_t g = 0; g < 4; ++g) {
        const BlockLevels::Block& b = *blocks[group[g]].second;
        x[2 * g] = b[0].data();
        x[2 * g + 1] = b[1].data();
      }
      std::array<double, 8> sums{};
      sums_of_squares_8(x, length, sums);
      for (std::size_t g = 0; g < 4; ++g) {
        BlockLevels& l = *blocks[group[g]].first;
        l.sum_sq_left = sums[2 * g];
        l.sum_sq_right = sums[2 * g + 1];
        l.sums_due = false;
      }
    } else {
      for (std::size_t g = 0; g < grouped; ++g) blocks[group[g]].first->finish_sums(*blocks[group[g]].second);
    }
    grouped = 0;
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    BlockLevels& l = *blocks[i].first;
    const BlockLevels::Block& b = *blocks[i].second;
    if (!l.sums_due) continue;
    const bool stereo = l.channels >= 2 && b.size() >= 2 && b[0].size() >= l.frames && b[1].size() >= l.frames;
    if (!stereo) {
      l.finish_sums(b);
      continue;
    }
    if (grouped != 0 && l.frames != length) flush();
    length = l.frames;
    group[grouped++] = i;
    if (grouped == 4) flush();
  }
  flush();
}

void StripMeter::accumulate(const StripMeter& other) {
  if (peaks.size() == other.peaks.size()) {
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = larger_of(peaks[i], other.peaks[i]);
    peak_left = larger_of(peak_left, other.peak_left);
    peak_right = larger_of(peak_right, other.peak_right);
  } else {
    peaks.assign(other.peaks.begin(), other.peaks.end());
    peak_left = other.peak_left;
    peak_right = other.peak_right;
  }
  if (std::isfinite(other.sum_sq_left)) sum_sq_left += other.sum_sq_left;
  if (std::isfinite(other.sum_sq_right)) sum_sq_right += other.sum_sq_right;
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - frames;
  frames = other.frames > room ? std::numeric_limits<std::uint64_t>::max() : frames + other.frames;
  last_failed = other.last_failed;
  last_failure = other.last_failure;
  failures = other.failures;
  for (std::size_t i = 0; i < sends.size(); ++i) sends[i] = larger_of(sends[i], other.sends[i]);
  gain_reduction_db = larger_of(gain_reduction_db, other.gain_reduction_db);
  console_reduction_db = larger_of(console_reduction_db, other.console_reduction_db);
  limiter_reduction_db = larger_of(limiter_reduction_db, other.limiter_reduction_db);
}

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
