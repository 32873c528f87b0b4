#pragma once
// What the editor computes for its screen on every tick: the output spectrum
// in third-octave bands, the EQ stages' total response, and the note name.

#include "dsp_blocks.h"
#include "engine.h"
#include "screen.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <optional>
#include <vector>

namespace drae::ui {

class SpectrumAnalyser {
 public:
  static constexpr int size = 16384;

  SpectrumAnalyser();
  // Bands of `samples` (size values, oldest first), smoothed against the last
  // call, then display-smoothed into `spectrum` (limited to -30 ... +20 dB).
  void analyse(const float* samples, double sample_rate, std::array<float, screen_points>& spectrum);

  struct Bins {
    int lo, hi;
  };
  static Bins band_bins(int band, double sample_rate);
  const std::array<float, screen_points>& band_levels() const { return band_levels_; }

 private:
  Fft fft_;
  std::vector<float> window_;
  std::vector<std::complex<float>> buffer_;
  std::array<float, screen_points> band_levels_;
};

// The adaptive EQ, LOW, BITE and the rumble high-pass at 48 kHz, in dB at the
// screen's frequencies.
std::array<float, screen_points> eq_curve(const Telemetry& telemetry);

// "E1 · 41 Hz" for 41.2 Hz.
juce::String format_note(float hz);

// The first editor scale: the stored one when there is one, else what fits
// the display's user area (1 without a display); limited to 0.5 ... 1.4.
float initial_scale(float stored, std::optional<juce::Rectangle<int>> user_area);

}  // namespace drae::ui
