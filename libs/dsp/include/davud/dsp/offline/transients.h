#pragma once
// Onset (transient) detection on planar audio: the frames where the level
// jumps well above the level just before it.

#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::offline {

// Ascending onset positions, in frames from the first frame given. The
// channels are summed; `sensitivity` (0..1, clamped, NaN as 0.5) lowers the
// rise in level an onset needs, from 12 dB at 0 to 3 dB at 1. Onsets lie at
// least 50 ms apart; audio below -60 dBFS never makes one.
std::vector<std::uint64_t> detect_transients(std::span<const std::span<const float>> channels, float sample_rate,
                                             float sensitivity);

}  // namespace davud_dsp::offline
