#include "davud/dsp/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace davud_dsp {

namespace fft_detail {

// FFTW's planner is process state shared by every plan, so one lock guards
// every planner call of the process.
std::mutex& planner_mutex() {
  static std::mutex m;
  return m;
}

template <typename T>
T* allocate(std::size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (p == nullptr) throw std::bad_alloc();
  std::fill_n(static_cast<T*>(p), count, T{});
  return static_cast<T*>(p);
}

fftwf_complex* as_fftw(std::complex<float>* p) noexcept { return reinterpret_cast<fftwf_complex*>(p); }

void destroy(void*& plan, void*& a, void*& b) noexcept {
  if (plan != nullptr) {
    std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  }
  fftwf_free(a);
  fftwf_free(b);
  plan = a = b = nullptr;
}

}  // namespace fft_detail

ComplexFft::ComplexFft(std::size_t size, FftDirection direction) : size_(std::max<std::size_t>(size, 1)) {
  try {
    in_ = fft_detail::allocate<std::complex<float>>(size_);
    out_ = fft_detail::allocate<std::complex<float>>(size_);
    std::lock_guard lock(fft_detail::planner_mutex());
    plan_ = fftwf_plan_dft_1d(static_cast<int>(size_), fft_detail::as_fftw(in_), fft_detail::as_fftw(out_),
                              direction == FftDirection::forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  } catch (...) {
    release();
    throw;
  }
  if (plan_ == nullptr) {
    release();
    throw std::bad_alloc();
  }
}

ComplexFft::~ComplexFft() { release(); }

ComplexFft::ComplexFft(ComplexFft&& other) noexcept
    : size_(std::exchange(other.size_, 0)),
      in_(std::exchange(other.in_, nullptr)),
      out_(std::exchange(other.out_, nullptr)),
      plan_(std::exchange(other.plan_, nullptr)) {}

ComplexFft& ComplexFft::operator=(ComplexFft&& other) noexcept {
  if (this != &other) {
    release();
    size_ = std::exchange(other.size_, 0);
    in_ = std::exchange(other.in_, nullptr);
    out_ = std::exchange(other.out_, nullptr);
    plan_ = std::exchange(other.plan_, nullptr);
  }
  return *this;
}

void ComplexFft::execute() noexcept {
  // An out-of-place complex plan leaves its input untouched (FFTW's guarantee
  // for complex transforms), so callers may reuse input() between calls.
  fftwf_execute(static_cast<fftwf_plan>(plan_));
}

void ComplexFft::release() noexcept {
  void* in = in_;
  void* out = out_;
  fft_detail::destroy(plan_, in, out);
  in_ = out_ = nullptr;
  size_ = 0;
}

RealFft::RealFft(std::size_t size, FftDirection direction) : size_(std::max<std::size_t>(size, 1)) {
  try {
    real_ = fft_detail::allocate<float>(size_);
    spectrum_ = fft_detail::allocate<std::complex<float>>(bins());
    std::lock_guard lock(fft_detail::planner_mutex());
    const int n = static_cast<int>(size_);
    plan_ = direction == FftDirection::forward
                ? fftwf_plan_dft_r2c_1d(n, real_, fft_detail::as_fftw(spectrum_), FFTW_ESTIMATE)
                : fftwf_plan_dft_c2r_1d(n, fft_detail::as_fftw(spectrum_), real_, FFTW_ESTIMATE);
  } catch (...) {
    release();
    throw;
  }
  if (plan_ == nullptr) {
    release();
    throw std::bad_alloc();
  }
}

RealFft::~RealFft() { release(); }

RealFft::RealFft(RealFft&& other) noexcept
    : size_(std::exchange(other.size_, 0)),
      real_(std::exchange(other.real_, nullptr)),
      spectrum_(std::exchange(other.spectrum_, nullptr)),
      plan_(std::exchange(other.plan_, nullptr)) {}

RealFft& RealFft::operator=(RealFft&& other) noexcept {
  if (this != &other) {
    release();
    size_ = std::exchange(other.size_, 0);
    real_ = std::exchange(other.real_, nullptr);
    spectrum_ = std::exchange(other.spectrum_, nullptr);
    plan_ = std::exchange(other.plan_, nullptr);
  }
  return *this;
}

void RealFft::execute() noexcept { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

void RealFft::release() noexcept {
  void* a = real_;
  void* b = spectrum_;
  fft_detail::destroy(plan_, a, b);
  real_ = nullptr;
  spectrum_ = nullptr;
  size_ = 0;
}

}  // namespace davud_dsp
