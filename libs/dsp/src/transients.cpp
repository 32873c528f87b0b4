#include "davud/dsp/offline/transients.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::offline {

namespace transients_detail {

// Energy of one analysis hop, in dB, floored so that silence compares.
constexpr double kFloorDb = -120.0;

double hop_db(std::span<const std::span<const float>> channels, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t f = from; f < to; ++f) {
    double mix = 0.0;
    for (const auto& ch : channels) {
      const float v = ch[f];
      if (std::isfinite(v)) mix += v;
    }
    sum += mix * mix;
  }
  const double mean = sum / static_cast<double>(std::max<std::size_t>(to - from, 1));
  return mean > 0.0 ? std::max(10.0 * std::log10(mean), kFloorDb) : kFloorDb;
}

}  // namespace transients_detail

std::vector<std::uint64_t> detect_transients(std::span<const std::span<const float>> channels, float sample_rate,
                                             float sensitivity) {
  std::vector<std::uint64_t> onsets;
  if (channels.empty()) return onsets;
  std::size_t frames = channels.front().size();
  for (const auto& ch : channels) frames = std::min(frames, ch.size());
  const double rate = std::isfinite(sample_rate) && sample_rate > 0.0F ? sample_rate : 48'000.0;
  const double sens = std::isfinite(sensitivity) ? std::clamp(static_cast<double>(sensitivity), 0.0, 1.0) : 0.5;
  const double rise_db = 12.0 - 9.0 * sens;
  const double floor_db = -60.0 + 20.0 * std::log10(static_cast<double>(channels.size()));

  const std::size_t hop = std::max<std::size_t>(static_cast<std::size_t>(rate * 0.005), 16);  // 5 ms
  const std::size_t history = 10;                                                             // 50 ms
  const std::size_t min_gap = static_cast<std::size_t>(rate * 0.05);

  std::vector<double> levels;
  levels.reserve(frames / hop + 1);
  for (std::size_t at = 0; at < frames; at += hop)
    levels.push_back(transients_detail::hop_db(channels, at, std::min(frames, at + hop)));

  std::size_t last = 0;
  bool any = false;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const std::size_t lo = i > history ? i - history : 0;
    double before = transients_detail::kFloorDb;
    for (std::size_t j = lo; j < i; ++j) before = std::max(before, levels[j]);
    if (levels[i] < floor_db || levels[i] - before < rise_db) continue;
    // Place the onset at the first frame of the hop that passes half the jump.
    const std::size_t from = i * hop;
    const std::size_t to = std::min(frames, from + hop);
    double peak = 0.0;
    for (std::size_t f = from; f < to; ++f) {
      double mix = 0.0;
      for (const auto& ch : channels) mix += std::isfinite(ch[f]) ? ch[f] : 0.0F;
      peak = std::max(peak, std::fabs(mix));
    }
    std::size_t onset = from;
    for (std::size_t f = from; f < to; ++f) {
      double mix = 0.0;
      for (const auto& ch : channels) mix += std::isfinite(ch[f]) ? ch[f] : 0.0F;
      if (std::fabs(mix) >= peak * 0.5) {
        onset = f;
        break;
      }
    }
    if (any && onset < last + min_gap) continue;
    onsets.push_back(onset);
    last = onset;
    any = true;
  }
  return onsets;
}

}  // namespace davud_dsp::offline
