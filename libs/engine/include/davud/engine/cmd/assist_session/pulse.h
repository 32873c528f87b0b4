#pragma once
// The beat finder: the tempo and first beat of mono audio, from an onset
// strength curve of 200 frames a second.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace davud_engine::cmd::assist_session {

struct Pulse {
  std::vector<float> strength;  // onset strength, one value per 5 ms from the start
  double bpm = 0.0;             // whole, or rounded to two decimals
  double phase = 0.0;           // seconds to the first beat, under one beat

  // The mean interpolated strength at offset, offset + period, ... (seconds).
  static double every(std::span<const float> strength, double period, double offset);
};

// None for under 8 s of audio, silence, or no beat.
std::optional<Pulse> pulse_of(std::span<const float> samples, double rate);

}  // namespace davud_engine::cmd::assist_session
