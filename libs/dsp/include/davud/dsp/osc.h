#pragma once
// One oscillator voice: band-limited (polyBLEP) square and saw, sine,
// triangle, and white and pink noise.

#include <array>
#include <cstddef>
#include <cstdint>

namespace davud_dsp {

// Any other value gives the sine.
enum class Waveform : std::uint8_t { Sine, Square, Saw, Triangle, WhiteNoise, PinkNoise };

struct Osc {
  float phase = 0.0f;              // 0 <= phase < 1, set by the owner
  std::uint32_t noise = 0x9E3779B9u;  // seeded by the owner, never 0
  std::array<float, 7> pink{};     // pink-noise filter state

  // One sample, then the phase advances by step (frequency / sample rate,
  // limited to [0, 0.49]; a non-finite step is 0).
  float next(Waveform waveform, float step);
  // n samples, exactly what n calls of next with steps[0..n) give: the same
  // operations in the same order, several samples at a time.
  void run(Waveform waveform, const float* steps, float* out, std::size_t n);
  // Two oscillators' chunks at once, each exactly what its own run gives.
  static void run_pair(Osc& first, Waveform first_wave, const float* first_steps, float* first_out, Osc& second,
                       Waveform second_wave, const float* second_steps, float* second_out, std::size_t n);

 private:
  float white();
};

}  // namespace davud_dsp
