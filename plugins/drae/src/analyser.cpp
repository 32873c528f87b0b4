/*
 * Turns a stream of samples into band levels, noise levels and a pitch, one overlapping windowed
 * FFT frame at a time. prepare() sizes the buffers and derives tables from the window, and must
 * run before the first frame. Each frame's power spectrum feeds the band averages and, if loud
 * enough, an autocorrelation that yields the pitch; pitches in turn move the lowest note estimate.
 * spectrum_ is shared scratch, so the pitch step works from the copy in power_.
 */
#include "analyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drae {

void Analyser::prepare(double sample_rate) {
  sample_rate_ = sample_rate;
  // The size grows with the rate to keep bins equally fine: 48000 / 8192 and 96000 / 16384 are
  // both about 5.9 Hz.
  size_ = sample_rate <= 50000.0 ? 8192 : sample_rate <= 100000.0 ? 16384 : 32768;
  hop_ = size_ / 4;
  const auto n = static_cast<std::size_t>(size_);
  fft_.prepare(size_);
  ring_.assign(n, 0.0f);
  window_.resize(n);
  window_energy_ = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size_));
    window_energy_ += static_cast<double>(window_[i]) * window_[i];
  }
  spectrum_.assign(n, {});
  // The inverse transform of a power spectrum is the autocorrelation. Dividing by lag zero cancels
  // the transform's scaling, and the floor keeps detect_pitch() from dividing by zero.
  for (std::size_t i = 0; i < n; ++i) spectrum_[i] = {window_[i], 0.0f};
  fft_.forward(spectrum_.data());
  for (auto& x : spectrum_) x = {std::norm(x), 0.0f};
  fft_.inverse(spectrum_.data());
  window_autocorrelation_.resize(n);
  const float zero_lag = spectrum_[0].real();
  for (std::size_t i = 0; i < n; ++i) window_autocorrelation_[i] = std::max(spectrum_[i].real() / zero_lag, 1e-9f);
  power_.assign(n / 2 + 1, 0.0);
  const double third = std::pow(2.0, 1.0 / 3.0);
  for (std::size_t i = 0; i < band_count; ++i) {
    // Bands reach a third of an octave to each side, rounded outwards, and never include bin 0. At
    // 48000 Hz a 100 Hz band would span 79.4 to 126 Hz, bins 13 to 22.
    low_bin_[i] = std::max(static_cast<int>(std::floor(band_hz[i] / third * size_ / sample_rate)), 1);
    high_bin_[i] = std::max(static_cast<int>(std::ceil(band_hz[i] * third * size_ / sample_rate)), low_bin_[i]);
  }
  reset();
}

void Analyser::reset() {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  std::fill(power_.begin(), power_.end(), 0.0);
  write_ = 0;
  hop_counter_ = 0;
  band_levels_.fill(-60.0f);
  // Below the -130 that run_frame() tests for, so the first quiet frame is taken over whole
  // instead of averaged in.
  noise_band_levels_.fill(-140.0f);
  analysed_ = false;
  measured_frames_ = 0;
  frame_level_db_ = -120.0f;
  pitch_hz_ = 0.0f;
  pitch_history_.fill(0.0f);
  history_write_ = 0;
  history_count_ = 0;
  lowest_note_hz_ = 41.2f;
  program_level_db_ = -30.0f;
  noise_reference_db_ = -100.0f;
}

void Analyser::run_frame(HumDetector& hum) {
  // write_ points at the oldest sample, so reading from there puts the frame in time order.
  const int n = size_;
  for (int i = 0; i < n; ++i)
    spectrum_[static_cast<std::size_t>(i)] = {ring_[static_cast<std::size_t>((write_ + i) % n)] * window_[static_cast<std::size_t>(i)], 0.0f};
  fft_.forward(spectrum_.data());
  double sum = 0.0;
  for (int k = 0; k <= n / 2; ++k) {
    const double p = std::norm(spectrum_[static_cast<std::size_t>(k)]);
    power_[static_cast<std::size_t>(k)] = p;
    if (k >= 1) sum += p;
  }
  // Normalises for frame length and window. The frame level doubles the sum for the mirrored half,
  // so a full-scale sine reads about -3 dB; the band levels do not double.
  const double scale = static_cast<double>(n) * window_energy_;
  frame_level_db_ = static_cast<float>(10.0 * std::log10(std::max(1e-24, 2.0 * sum / scale)));
  const double t1 = std::max(-70.0, static_cast<double>(noise_reference_db_) + 12.0);

  const bool loud = frame_level_db_ > t1;
  // A frame can be both loud and quiet: with program at -30 and noise at -100, a frame at -60 is
  // above -70 and below -50.
  const bool quiet = program_level_db_ - 20.0f > frame_level_db_ || noise_reference_db_ + 6.0f > frame_level_db_;
  if ((loud && adapt_) || quiet) {
    BandValues levels{};
    for (std::size_t i = 0; i < band_count; ++i) {
      double s = 0.0;
      for (int k = low_bin_[i]; k <= std::min(high_bin_[i], n / 2); ++k) s += power_[static_cast<std::size_t>(k)];
      levels[i] = static_cast<float>(10.0 * std::log10(std::max(1e-24, s / scale)));
    }
    if (loud && adapt_) {
      const float rate = measured_frames_ < 20 ? 0.3f : 0.035f;
      for (std::size_t i = 0; i < band_count; ++i)
        band_levels_[i] = analysed_ ? band_levels_[i] + (levels[i] - band_levels_[i]) * rate : levels[i];
      analysed_ = true;
      ++measured_frames_;
    }
    if (quiet) {
      for (std::size_t i = 0; i < band_count; ++i)
        noise_band_levels_[i] = noise_band_levels_[i] < -130.0f
                                    ? levels[i]
                                    : noise_band_levels_[i] + (levels[i] - noise_band_levels_[i]) * 0.1f;
    }
  }

  hum.analyse(ring_, write_, program_level_db_, noise_reference_db_);

  if (loud) detect_pitch();
}

void Analyser::detect_pitch() {
  const int n = size_;
  for (int k = 0; k < n; ++k) spectrum_[static_cast<std::size_t>(k)] = {0.0f, 0.0f};
  for (int k = 0; k <= n / 2; ++k) {
    const double f = k * sample_rate_ / n;
    if (f >= 25.0 && f <= 1500.0) spectrum_[static_cast<std::size_t>(k)] = {static_cast<float>(power_[static_cast<std::size_t>(k)]), 0.0f};
  }
  // Mirroring the half spectrum makes the inverse transform real.
  for (int k = 1; k < n / 2; ++k) spectrum_[static_cast<std::size_t>(n - k)] = spectrum_[static_cast<std::size_t>(k)];
  fft_.inverse(spectrum_.data());
  const double r0 = spectrum_[0].real();
  if (r0 <= 0.0) {
    pitch_hz_ = 0.0f;
    return;
  }
  // At 48000 Hz the lags run from 114 to 1777, about 420 down to 27 Hz.
  const int tmin = static_cast<int>(std::floor(sample_rate_ / 420.0));
  const int tmax = std::min(n / 3, static_cast<int>(std::floor(sample_rate_ / 27.0)));
  auto a = [&](int t) {
    // Undoes the window's taper, which would otherwise weaken long lags.
    return spectrum_[static_cast<std::size_t>(t)].real() / r0 / window_autocorrelation_[static_cast<std::size_t>(t)];
  };
  auto is_peak = [&](int t) { return a(t) > a(t - 1) && a(t) >= a(t + 1) && a(t) > 0.0; };
  int best = -1;
  double best_value = 0.0;
  for (int t = tmin; t <= tmax; ++t)
    if (is_peak(t) && (best < 0 || a(t) > best_value)) {
      best = t;
      best_value = a(t);
    }
  if (best < 0 || best_value < 0.55) {
    pitch_hz_ = 0.0f;
    return;
  }
  // Multiples of the period peak too, so the shortest lag above 90% of the best wins: 0.93 at 480
  // beats 0.95 at 960, giving 100 Hz, not 50, at 48000.
  int chosen = best;
  for (int t = tmin; t <= tmax; ++t)
    if (is_peak(t) && a(t) > 0.9 * best_value) {
      chosen = t;
      break;
    }
  // A parabola through three points places the peak between samples; a nearly flat one gets no
  // offset.
  const double d = a(chosen - 1) - 2.0 * a(chosen) + a(chosen + 1);
  const double offset = std::abs(d) > 1e-9 ? std::clamp(0.5 * (a(chosen - 1) - a(chosen + 1)) / d, -0.5, 0.5) : 0.0;
  pitch_hz_ = static_cast<float>(sample_rate_ / (chosen + offset));
  if (adapt_) track_lowest_note();
}

void Analyser::track_lowest_note() {
  pitch_history_[static_cast<std::size_t>(history_write_)] = pitch_hz_;
  history_write_ = (history_write_ + 1) % 256;
  history_count_ = std::min(history_count_ + 1, 256);
  if (history_count_ < 8 || history_write_ % 8 != 0) return;
  // A member scratch copy: the selection allocates nothing on the audio thread.
  const auto count = static_cast<std::ptrdiff_t>(history_count_);
  std::copy_n(pitch_history_.begin(), count, selection_scratch_.begin());
  // Takes a low percentile so that a few stray low pitches don't decide: index 25 of 256, though
  // with 8 entries it is the minimum.
  const auto nth = static_cast<std::ptrdiff_t>(std::floor((history_count_ - 1) * 0.1));
  std::nth_element(selection_scratch_.begin(), selection_scratch_.begin() + nth, selection_scratch_.begin() + count);
  lowest_note_hz_ += (selection_scratch_[static_cast<std::size_t>(nth)] - lowest_note_hz_) * 0.5f;
}

}  // namespace drae
