/*
 * Measures how far harmonics of 50 Hz and 60 Hz stand out from nearby frequencies and turns that
 * into a held decision with a confidence. The analysis takes the newer half of the ring, gives up
 * unless that half is quiet, then decimates and windows it and feeds two slowly smoothed scores.
 * prepare has to run before analyse, because it sizes the decimated buffer and sets the rate the
 * probes are computed for.
 */
#include "hum_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drae {

namespace {

double goertzel_power(const float* x, int count, double rate, double hz) {
  const double c = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
  double s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < count; ++i) {
    const double s = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace

double goertzel_prominence(const float* samples, int count, double rate, double hz) {
  const double peak = goertzel_power(samples, count, rate, hz);
  const double neighbours = (goertzel_power(samples, count, rate, hz - 20) + goertzel_power(samples, count, rate, hz + 20) +
                             goertzel_power(samples, count, rate, hz - 27) + goertzel_power(samples, count, rate, hz + 27)) /
                            4.0;
  return std::clamp(10.0 * std::log10(std::max(peak, 1e-24)) - 10.0 * std::log10(std::max(neighbours, 1e-24)), -10.0,
                    30.0);
}

void HumDetector::prepare(double sample_rate, int analysis_size) {
  sample_rate_ = sample_rate;
  // 48000 Hz gives a factor of 8 and a rate of 6000 Hz; 44100 Hz gives 7 and 6300 Hz. The highest
  // probe, 480 + 27 Hz, stays far below half of either.
  decimation_ = std::max(1, static_cast<int>(std::floor(sample_rate / 6000.0)));
  decimated_.assign(static_cast<std::size_t>(analysis_size / 2 / decimation_), 0.0f);
  reset();
}

void HumDetector::reset() {
  std::fill(decimated_.begin(), decimated_.end(), 0.0f);
  s50_ = s60_ = 0.0;
  hum_hz_ = 0;
  confidence_ = 0.0f;
}

void HumDetector::analyse(const std::vector<float>& ring, int oldest, float program_level_db,
                          float noise_reference_db) {
  const int size = static_cast<int>(ring.size());
  const int half = size / 2;
  const int newest_start = (oldest + half) % size;
  double squares = 0.0;
  for (int i = 0; i < half; ++i) {
    const double v = ring[static_cast<std::size_t>((newest_start + i) % size)];
    squares += v * v;
  }
  const double quiet_level = 10.0 * std::log10(std::max(1e-24, squares / half));
  // A loud half leaves scores, decision and confidence untouched. With the program at -20 dB, a
  // half below -42 dB passes.
  if (!(program_level_db - 22.0 > quiet_level || quiet_level < noise_reference_db + 6.0)) return;

  const int count = static_cast<int>(decimated_.size());
  for (int g = 0; g < count; ++g) {
    double sum = 0.0;
    for (int d = 0; d < decimation_; ++d) sum += ring[static_cast<std::size_t>((newest_start + g * decimation_ + d) % size)];
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * g / count);
    decimated_[static_cast<std::size_t>(g)] = static_cast<float>(sum / decimation_ * w);
  }
  const double rate = sample_rate_ / decimation_;
  double family50 = 0.0, family60 = 0.0;
  // 300 Hz is a harmonic of both mains frequencies, so neither family contains it.
  for (double hz : {150.0, 200.0, 250.0, 350.0, 400.0}) family50 += goertzel_prominence(decimated_.data(), count, rate, hz);
  for (double hz : {180.0, 240.0, 360.0, 420.0, 480.0}) family60 += goertzel_prominence(decimated_.data(), count, rate, hz);
  s50_ += 0.12 * (family50 / 5.0 - s50_);
  s60_ += 0.12 * (family60 / 5.0 - s60_);
  const double f = std::max(s50_, s60_);
  const int candidate = s50_ >= s60_ ? 50 : 60;
  const double d = std::abs(s50_ - s60_);
  // Hysteresis: scores of 10 and 6 give f = 10 and d = 4, enough to choose 50. That choice then
  // holds until f drops below 5 or the other family leads by more than 5.
  if (hum_hz_ != 0) {
    if (f < 5.0)
      hum_hz_ = 0;
    else if (candidate != hum_hz_ && d > 5.0)
      hum_hz_ = candidate;
  } else if (f > 9.0 && d > 3.0) {
    hum_hz_ = candidate;
  }
  confidence_ = static_cast<float>(std::clamp((f - 4.0) / 10.0, 0.0, 1.0));
}

}  // namespace drae
