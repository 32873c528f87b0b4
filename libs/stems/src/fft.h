#pragma once
// Real-input FFTW single-precision transforms of one size, unscaled, with
// their own aligned buffers. Plans are made under one process-wide lock,
// since the planner is not thread-safe; executing them is.

#include <complex>
#include <cstddef>
#include <span>

namespace davud_stems::fft {

class RealFft {
 public:
  explicit RealFft(std::size_t size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const noexcept { return size_; }
  // size samples in, then forward() leaves size / 2 + 1 bins in spectrum().
  std::span<float> samples() noexcept;
  std::span<std::complex<float>> spectrum() noexcept;
  void forward() noexcept;
  // Hermitian inverse of spectrum() into samples(); the imaginary parts of
  // the first and last bin are ignored. Overwrites spectrum().
  void inverse() noexcept;

 private:
  std::size_t size_;
  float* time_;
  void* freq_;  // fftwf_complex*
  void* forward_plan_;
  void* inverse_plan_;
};

}  // namespace davud_stems::fft
