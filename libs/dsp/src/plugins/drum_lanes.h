#pragma once
// The drum synth's hits eight at a time: one lane of a vector per voice, so
// that the serial recursions of eight hits (noise, filters, envelopes,
// oscillators) advance together. Every lane does the scalar render's
// operations in the scalar render's order, so each voice's samples come out
// bit for bit as rendered alone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace davud_dsp::plugins::drums::lanes {

inline constexpr std::size_t kLanes = 8;
inline constexpr std::size_t kMetalOscillators = 6;

struct LaneFilter {
  alignas(32) std::array<float, kLanes> b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};
};

// Up to eight hits of one family, field by field across the lanes. A lane
// ends at the sample after which its envelopes have died out; it then
// writes zeros and its noise generator stands still (a new hit on the same
// voice continues it).
struct LaneGroup {
  alignas(32) std::array<std::uint32_t, kLanes> noise{};
  alignas(32) std::array<float, kLanes> amp{}, amp_coefficient{}, second{}, second_coefficient{}, velocity_gain{};
  // Pitched hits: the sweep and the sine's phase in turns.
  alignas(32) std::array<float, kLanes> pitch_env{}, sweep_coefficient{}, start_frequency{}, end_frequency{}, phase{};
  // -1 where the lane is a snare (two noise filters, its own mix), else 0.
  alignas(32) std::array<std::int32_t, kLanes> snare{};
  // Metallic hits: the square-wave cluster's phases and steps.
  alignas(32) std::array<std::array<float, kLanes>, kMetalOscillators> metal_phase{}, metal_step{};
  // The first sample index after which a lane has lived its shortest life.
  alignas(32) std::array<std::int32_t, kLanes> old_from{};
  // -1 while the lane sounds; cleared when it ends.
  alignas(32) std::array<std::int32_t, kLanes> alive{};
  LaneFilter filter1, filter2;
};

// Kicks, toms and snares: a swept sine and filtered noise. Each lane's
// samples (times its velocity gain) go to out[lane][0, count).
void render_pitched(LaneGroup& group, float sample_rate, std::size_t count, float* const* out);
// Hats, crash and ride: the square-wave cluster and noise through two filters.
void render_metallic(LaneGroup& group, std::size_t count, float* const* out);

}  // namespace davud_dsp::plugins::drums::lanes
