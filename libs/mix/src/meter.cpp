#include "davud/mix/meter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Eight energies, each summed in sample order as `sum_of_squares` sums it
// (so with the same bits), four chains to a register of doubles: four
// samples of four channels are read as four rows and turned on their side,
// so that each step adds one sample of each of the four channels. Built for
// AVX2 beside the baseline, both without fused multiply-adds, the same bits.
__attribute__((target_clones("avx2", "default"))) void sums_of_squares_8(const std::array<const float*, 8>& x,
                                                                          std::size_t n,
                                                                          std::array<double, 8>& out) noexcept {
  using Floats = float __attribute__((vector_size(16)));
  using Doubles = double __attribute__((vector_size(32)));
  using Picks = std::int32_t __attribute__((vector_size(16)));
  const auto row = [](const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  std::array<Doubles, 2> sums{};
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    for (std::size_t half = 0; half < 2; ++half) {
      const Floats a = row(x[4 * half] + k);
      const Floats b = row(x[4 * half + 1] + k);
      const Floats c = row(x[4 * half + 2] + k);
      const Floats d = row(x[4 * half + 3] + k);
      const Floats ab_low = __builtin_shuffle(a, b, Picks{0, 4, 1, 5});
      const Floats ab_high = __builtin_shuffle(a, b, Picks{2, 6, 3, 7});
      const Floats cd_low = __builtin_shuffle(c, d, Picks{0, 4, 1, 5});
      const Floats cd_high = __builtin_shuffle(c, d, Picks{2, 6, 3, 7});
      const std::array<Floats, 4> steps = {
          __builtin_shuffle(ab_low, cd_low, Picks{0, 1, 4, 5}), __builtin_shuffle(ab_low, cd_low, Picks{2, 3, 6, 7}),
          __builtin_shuffle(ab_high, cd_high, Picks{0, 1, 4, 5}), __builtin_shuffle(ab_high, cd_high, Picks{2, 3, 6, 7})};
      Doubles sum = sums[half];
      for (const Floats& step : steps) {
        const Doubles v = __builtin_convertvector(step, Doubles);
        const Doubles square = v * v;
        sum = sum + square;
      }
      sums[half] = sum;
    }
  }
  for (std::size_t c = 0; c < 8; ++c) {
    double sum = sums[c / 4][c % 4];
    for (std::size_t j = k; j < n; ++j) sum += static_cast<double>(x[c][j]) * static_cast<double>(x[c][j]);
    out[c] = sum;
  }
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
