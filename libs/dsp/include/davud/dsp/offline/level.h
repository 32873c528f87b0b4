#pragma once
// In-place level operations on planar audio held in memory. Every operation
// keeps each channel's length; channels may differ in length. Levels in dB
// convert as 10^(dB / 20) in single precision.

#include <span>
#include <vector>

#include "davud/dsp/offline/channel_peak.h"

namespace davud_dsp::offline {

inline constexpr float kMaxGainDb = 96.0F;
inline constexpr float kMaxNormalizeDb = 24.0F;
// At or below this level, a gain or target means silence.
inline constexpr float kSilenceDb = -144.0F;

// Multiplies every sample by the factor of `db` (0 dB when not a number, at
// most +96 dB, silence at -144 dB or below).
void gain(std::span<std::vector<float>> channels, float db) noexcept;

// Flips the sign bit of every sample, so applying it twice restores every bit.
void invert(std::span<std::vector<float>> channels) noexcept;

// Reverses every channel.
void reverse(std::span<std::vector<float>> channels) noexcept;

// Scales so that the sample peak reaches `target_db` (0 dB when not a number,
// within -144 .. +24 dB): one gain for all channels, or with `per_channel`
// one gain for each. Silent channels stay unchanged.
void normalize(std::span<std::vector<float>> channels, float target_db, bool per_channel) noexcept;

}  // namespace davud_dsp::offline
