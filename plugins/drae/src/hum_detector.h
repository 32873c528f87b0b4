#pragma once
// Decides from quiet stretches of the analysed signal whether 50 Hz or 60 Hz
// mains hum is present, by the prominence of the hum's harmonic family.

#include <vector>

namespace drae {

// Peak-over-neighbours prominence (dB, -10..30) of `hz` in `samples` taken at
// `rate`: Goertzel power at hz against the mean at hz -20, +20, -27, +27.
double goertzel_prominence(const float* samples, int count, double rate, double hz);

class HumDetector {
 public:
  void prepare(double sample_rate, int analysis_size);
  // No hum decided, without allocating.
  void reset();

  // `ring` holds the last `size` input samples, the oldest at `oldest`.
  void analyse(const std::vector<float>& ring, int oldest, float program_level_db, float noise_reference_db);

  int hum_hz() const { return hum_hz_; }
  float confidence() const { return confidence_; }
  double s50() const { return s50_; }
  double s60() const { return s60_; }

 private:
  double sample_rate_ = 48000.0;
  int decimation_ = 8;
  std::vector<float> decimated_;
  double s50_ = 0.0, s60_ = 0.0;
  int hum_hz_ = 0;
  float confidence_ = 0.0f;
};

}  // namespace drae
