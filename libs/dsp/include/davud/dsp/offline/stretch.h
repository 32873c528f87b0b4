#pragma once
// Offline changes of the time base of planar audio: length without pitch,
// pitch without length, and a tape-like speed ramp to or from a stop.
// Pure functions; any number may run at a time on any thread.

#include <vector>
#include <span>

namespace davud_dsp::offline {

// Longest channel these operations produce.
inline constexpr std::size_t kMaxStretchLength = std::size_t{1} << 28;

// Every channel stretched to round(L x ratio) samples, L the longest input
// channel, keeping the pitch; attacks keep their own speed. The ratio is 1
// when not finite, else clamped to 0.1 .. 10. A ratio within 1e-9 of 1 copies
// the channels (padded with zeros to L) untouched.
std::vector<std::vector<float>> time_stretch(std::span<const std::vector<float>> channels, double ratio,
                                             float sample_rate);

// The pitch moved by `semitones` (0 when not finite, else clamped to -48 ..
// 48) with every channel keeping its own length.
std::vector<std::vector<float>> pitch_shift(std::span<const std::vector<float>> channels, float semitones,
                                            float sample_rate);

// A tape slowing down to a stop (or starting up from one when `speed_up`):
// speed and pitch follow a smooth curve from normal speed to 0. Without
// `extend` the length stays and two thirds of the material are played; with
// it all the material is played over 1.5 times the length. `fades` lets the
// level follow the speed.
std::vector<std::vector<float>> speed_ramp(std::span<const std::vector<float>> channels, bool speed_up, bool extend,
                                           bool fades);

}  // namespace davud_dsp::offline
