/*
 * Wraps a pair of FFTW plans bound to one real and one complex buffer, so callers fill a buffer,
 * execute and read the other in place. The buffers must outlive the plans.
 */
#include "fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace davud_stems::fft {

namespace {
std::mutex& planner_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

RealFft::RealFft(std::size_t size) : size_(size) {
  time_ = fftwf_alloc_real(size);
  auto* freq = fftwf_alloc_complex(size / 2 + 1);
  freq_ = freq;
  if (time_ == nullptr || freq == nullptr) throw std::bad_alloc();
  const std::lock_guard lock(planner_lock());
  const int n = static_cast<int>(size);
  // Planning with FFTW_ESTIMATE measures nothing, so it is quick; the size must fit an int.
  forward_plan_ = fftwf_plan_dft_r2c_1d(n, time_, freq, FFTW_ESTIMATE);
  inverse_plan_ = fftwf_plan_dft_c2r_1d(n, freq, time_, FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  {
    // Destroying plans touches the planner's shared state too, hence the same lock.
    const std::lock_guard lock(planner_lock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(forward_plan_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_plan_));
  }
  fftwf_free(time_);
  fftwf_free(freq_);
}

std::span<float> RealFft::samples() noexcept { return {time_, size_}; }

std::span<std::complex<float>> RealFft::spectrum() noexcept {
  // fftwf_complex is two floats, real then imaginary, the same layout as std::complex<float>.
  return {reinterpret_cast<std::complex<float>*>(freq_), size_ / 2 + 1};
}

void RealFft::forward() noexcept { fftwf_execute(static_cast<fftwf_plan>(forward_plan_)); }
void RealFft::inverse() noexcept { fftwf_execute(static_cast<fftwf_plan>(inverse_plan_)); }

}  // namespace davud_stems::fft
