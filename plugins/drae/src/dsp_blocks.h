#pragma once
// The small DSP pieces every stage of the bass engine is built from: a
// double-precision biquad with its designs, the 2x half-band FIR and a
// radix-2 FFT. Everything that needs memory gets it in a set-up call.

#include <array>
#include <complex>
#include <vector>

namespace drae {

// Transposed direct form II, coefficients normalised by a0. Samples enter and
// leave as float, so a cascade rounds to float between its sections.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double z1 = 0.0, z2 = 0.0;

  float process(float in) {
    const double x = in;
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
  }
  void clear() { z1 = z2 = 0.0; }
  void set_identity() { b0 = 1.0; b1 = b2 = a1 = a2 = 0.0; }
  // State words smaller than 1e-20 become 0, so a decaying tail never turns denormal.
  void flush_tiny_state();
};

// Designs; w = 2 pi f / fs. They replace the coefficients and keep the state.
void design_high_pass(Biquad& f, double fs, double hz);                     // alpha = sin w / 1.414
void design_low_pass(Biquad& f, double fs, double hz);                      // alpha = sin w / 1.414
void design_band_pass(Biquad& f, double fs, double hz);                     // alpha = sin w, 0 dB at the centre
void design_peak(Biquad& f, double fs, double hz, double gain_db, double q);  // identity when |gain| < 1e-4
// Peaking with alpha = sin w / divisor (the stages give their bandwidths this way).
void design_peak_alpha(Biquad& f, double fs, double hz, double gain_db, double alpha_divisor);
void design_low_shelf(Biquad& f, double fs, double hz, double gain_db);     // alpha = sin w / 1.4

// 20 log10 |H| at hz, the magnitude floored at 1e-12.
double biquad_magnitude_db(const Biquad& f, double fs, double hz);

// 47-tap Kaiser-windowed half-band low-pass for 2x up- and downsampling.
inline constexpr int halfband_taps = 47;
inline constexpr int halfband_delay = 23;  // of the up/down pair, in base-rate samples
const std::array<double, halfband_taps>& halfband_coefficients();

class HalfbandFir {
 public:
  void clear();
  // One base-rate sample in, two samples at twice the rate out.
  void upsample(float in, float& out0, float& out1);
  // Two samples at twice the rate in, one base-rate sample out.
  float downsample(float in0, float in1);

 private:
  double evaluate(const std::array<double, 64>& history, int newest) const;
  std::array<double, 64> up_{};
  std::array<double, 64> down_{};
  int up_pos_ = 0;
  int down_pos_ = 0;
};

// Radix-2 complex FFT for one power-of-two size.
class Fft {
 public:
  void prepare(int size);
  int size() const { return size_; }
  void forward(std::complex<float>* data) const;
  // Conjugated twiddles, then every bin divided by the size.
  void inverse(std::complex<float>* data) const;

 private:
  void transform(std::complex<float>* data, bool inverse) const;
  int size_ = 0;
  std::vector<int> reversed_;
  std::vector<std::complex<float>> twiddles_;
};

}  // namespace drae
