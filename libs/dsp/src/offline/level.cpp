/*
 * Changes the level, polarity or direction of whole channels in place. Gains in decibels become
 * one linear factor, and normalize derives its factor from the measured peak.
 */
#include "davud/dsp/offline/level.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace davud_dsp::offline {

namespace {

float factor_of(float db) noexcept { return std::pow(10.0F, db / 20.0F); }

void scale(std::vector<float>& channel, float factor) noexcept {
  for (float& s : channel) s *= factor;
}

// Brings one channel (or all, sharing `peak_level`) to the target amplitude.
// A tiny peak can overflow the single-precision gain; then the gain and the
// products are formed in double precision and rounded back.
void scale_to(std::span<std::vector<float>> channels, float peak_level, float target) noexcept {
  // Silence has no peak to scale from and stays as it is; a NaN peak also ends here.
  if (!(peak_level > 0.0F)) return;
  const float g = target / peak_level;
  if (std::isfinite(g)) {
    for (std::vector<float>& channel : channels) scale(channel, g);
    return;
  }
  // Target 1 over peak 1e-40 is 1e40, beyond float but not double.
  const double wide = static_cast<double>(target) / static_cast<double>(peak_level);
  for (std::vector<float>& channel : channels) {
    for (float& s : channel) s = static_cast<float>(static_cast<double>(s) * wide);
  }
}

}  // namespace

void gain(std::span<std::vector<float>> channels, float db) noexcept {
  // Must come before the cap, as std::min would pass NaN on.
  if (std::isnan(db)) db = 0.0F;
  db = std::min(db, kMaxGainDb);
  // At or below kSilenceDb the result is true zero rather than a tiny factor.
  const float factor = db <= kSilenceDb ? 0.0F : factor_of(db);
  for (std::vector<float>& channel : channels) scale(channel, factor);
}

void invert(std::span<std::vector<float>> channels) noexcept {
  for (std::vector<float>& channel : channels) {
    // Flips only the sign bit, so a second call restores the exact samples.
    for (float& s : channel) s = std::bit_cast<float>(std::bit_cast<std::uint32_t>(s) ^ 0x8000'0000U);
  }
}

void reverse(std::span<std::vector<float>> channels) noexcept {
  for (std::vector<float>& channel : channels) std::reverse(channel.begin(), channel.end());
}

void normalize(std::span<std::vector<float>> channels, float target_db, bool per_channel) noexcept {
  const float level = std::isnan(target_db) ? 0.0F : std::clamp(target_db, kSilenceDb, kMaxNormalizeDb);
  const float target = level <= kSilenceDb ? 0.0F : factor_of(level);
  // A shared gain keeps the balance: peaks 0.5 and 0.25 at 0 dB become 1 and 0.5, but per channel
  // both reach 1.
  if (!per_channel) {
    scale_to(channels, peak(channels), target);
    return;
  }
  for (std::vector<float>& channel : channels) {
    scale_to(std::span<std::vector<float>>(&channel, 1), channel_peak(channel), target);
  }
}

}  // namespace davud_dsp::offline
