/*
 * Prepares the numbers behind the screen: a smoothed band spectrum, the summed response of the EQ
 * stages, a note label and the editor's starting scale. SpectrumAnalyser keeps its band levels
 * between calls, so its result depends on earlier blocks and on how often analyse is called. The
 * other functions keep no state and work from their arguments alone. Both curves are sampled at
 * screen_frequency, which lines them up with the points that the screen draws.
 */
#include "screen_analysis.h"

#include "character.h"

#include <algorithm>
#include <cmath>

namespace drae::ui {

// The Hann window fades the block's ends to limit leakage between bins. Levels start at -40 dB,
// below the display limit of -30, so the first trace rises from the bottom.
SpectrumAnalyser::SpectrumAnalyser() : window_(size), buffer_(size) {
  fft_.prepare(size);
  for (int i = 0; i < size; ++i)
    window_[static_cast<std::size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / size));
  band_levels_.fill(-40.0f);
}

// Returns an inclusive bin range one sixth of an octave either side of the centre. Band 0 at 48
// kHz spans 22.3 to 28.1 Hz, or 7.60 to 9.58 in bins, and gives 7 to 10. The limits leave out DC
// and the Nyquist bin and keep at least one bin in the range.
SpectrumAnalyser::Bins SpectrumAnalyser::band_bins(int band, double sample_rate) {
  const double fc = screen_frequency(band);
  const double lower = fc / std::pow(2.0, 1.0 / 6.0), upper = fc * std::pow(2.0, 1.0 / 6.0);
  const int half = size / 2 - 1;
  const int lo = std::max(std::min(static_cast<int>(std::floor(lower * size / sample_rate)), half), 1);
  const int hi = std::clamp(static_cast<int>(std::ceil(upper * size / sample_rate)), lo, half);
  return {lo, hi};
}

void SpectrumAnalyser::analyse(const float* samples, double sample_rate, std::array<float, screen_points>& spectrum) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i) buffer_[i] = {samples[i] * window_[i], 0.0f};
  fft_.forward(buffer_.data());
  for (int band = 0; band < screen_points; ++band) {
    const auto [lo, hi] = band_bins(band, sample_rate);
    double power = 0.0;
    for (int k = lo; k <= hi; ++k) power += std::norm(buffer_[static_cast<std::size_t>(k)]);
    // 16777216 is (size / 4) squared, so this divisor has to follow any change of size.
    power /= 3.0 * 16777216.0;
    const float level = static_cast<float>(10.0 * std::log10(std::max(power, 1e-24)) + 26.0);
    float& old = band_levels_[static_cast<std::size_t>(band)];
    // Fast rise, slow fall, per call: from -40 a level of 0 gives -20 and then -10, while a drop
    // from 0 to -40 gives only -6.
    old = level > old ? 0.5f * level + 0.5f * old : 0.15f * level + 0.85f * old;
  }
  const auto& b = band_levels_;
  // Limits apply to the output only; band_levels_ keeps the unlimited values for the next call's
  // smoothing.
  const auto limit = [](float v) { return std::clamp(v, -30.0f, 20.0f); };
  spectrum[0] = limit(0.75f * b[0] + 0.25f * b[1]);
  for (std::size_t j = 1; j < static_cast<std::size_t>(screen_points); ++j)
    spectrum[j] = limit(0.25f * b[j - 1] + 0.5f * b[j] + 0.25f * b[std::min<std::size_t>(j + 1, screen_points - 1)]);
}

// Rebuilds the filters at a fixed 48 kHz from the telemetry values, whatever rate the session runs
// at. Stages in series multiply their gains, so their decibels add up. Gains under 0.0001 dB
// become an identity stage.
std::array<float, screen_points> eq_curve(const Telemetry& telemetry) {
  constexpr double fs = 48000.0;
  BandValues curve{};
  for (std::size_t k = 0; k < curve.size(); ++k) curve[k] = telemetry.eq_curve_db[k].load();
  const BandValues gains = solve_band_gains(curve);
  std::vector<Biquad> stages;
  Biquad high_pass;
  design_high_pass(high_pass, fs, telemetry.high_pass_hz.load());
  stages.push_back(high_pass);
  Biquad low;
  design_low_shelf(low, fs, 110.0, telemetry.low_db.load());
  if (std::abs(telemetry.low_db.load()) < 1e-4f) low.set_identity();
  stages.push_back(low);
  Biquad bite;
  design_peak_alpha(bite, fs, 1800.0, telemetry.bite_db.load(), 1.8);
  if (std::abs(telemetry.bite_db.load()) < 1e-4f) bite.set_identity();
  stages.push_back(bite);
  for (std::size_t k = 0; k < gains.size(); ++k) {
    Biquad band;
    // 23520 Hz is 0.49 of the sample rate, which keeps the centre below Nyquist.
    design_peak_alpha(band, fs, std::min(band_hz[k], 23520.0), gains[k], 3.4);
    if (std::abs(gains[k]) < 1e-4f) band.set_identity();
    stages.push_back(band);
  }
  std::array<float, screen_points> result{};
  for (int i = 0; i < screen_points; ++i) {
    double sum = 0.0;
    for (const auto& stage : stages) sum += biquad_magnitude_db(stage, fs, screen_frequency(i));
    result[static_cast<std::size_t>(i)] = static_cast<float>(sum);
  }
  return result;
}

// Rounds to the nearest MIDI note, where 69 is A at 440 Hz. For 41.2 Hz n is 28, giving octave 28
// / 12 - 1 = 1 and class 4, E. The frequency must be above zero.
juce::String format_note(float hz) {
  static const char* const names[]{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int n = juce::roundToInt(12.0 * std::log2(hz / 440.0) + 69.0);
  const int octave = n / 12 - 1;
  const int pitch_class = ((n % 12) + 12) % 12;
  return juce::String(names[pitch_class]) + juce::String(octave) + " " + juce::String::charToString(0x00B7) + " " +
         juce::String(juce::roundToInt(hz)) + " Hz";
}

// Only a stored scale can exceed 1. A 1024 x 600 area allows 0.91 by height and 0.80 by width, so
// the result is 0.80.
float initial_scale(float stored, std::optional<juce::Rectangle<int>> user_area) {
  float s = 1.0f;
  if (stored > 0.0f)
    s = stored;
  else if (user_area)
    s = std::min(static_cast<float>(user_area->getHeight()) * 0.88f / 580.0f,
                 std::min(static_cast<float>(user_area->getWidth()) * 0.92f / 1180.0f, 1.0f));
  return std::clamp(s, 0.5f, 1.4f);
}

}  // namespace drae::ui
