#pragma once
// Fourier transforms of a fixed size over FFTW (single precision). Each plan
// owns aligned input and output buffers: fill the input, call execute(), read
// the output. Results are unnormalised: a forward transform followed by the
// inverse one multiplies the signal by the size.
//
// Making and destroying plans takes a process-wide lock (FFTW's planner is
// not thread-safe) and allocates; execute() does neither, so a plan made
// ahead may run on the audio thread, and different plans run on different
// threads at once.

#include <complex>
#include <cstddef>
#include <span>

namespace davud_dsp {

enum class FftDirection { forward, inverse };

// Complex to complex: X[b] = sum x[n] e^(-+2 pi i b n / N), minus sign forward.
class ComplexFft {
 public:
  // `size` below 1 counts as 1. Throws std::bad_alloc when memory runs out.
  ComplexFft(std::size_t size, FftDirection direction);
  ~ComplexFft();
  ComplexFft(ComplexFft&& other) noexcept;
  ComplexFft& operator=(ComplexFft&& other) noexcept;
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

  std::size_t size() const noexcept { return size_; }
  std::span<std::complex<float>> input() noexcept { return {in_, size_}; }
  std::span<const std::complex<float>> output() const noexcept { return {out_, size_}; }
  // Transforms input() into output(); input() is left as it was.
  void execute() noexcept;

 private:
  void release() noexcept;

  std::size_t size_ = 0;
  std::complex<float>* in_ = nullptr;
  std::complex<float>* out_ = nullptr;
  void* plan_ = nullptr;
};

// Real signal of `size` samples <-> its size / 2 + 1 non-negative-frequency
// bins. Forward reads real() and writes spectrum(); inverse reads spectrum()
// and writes real(), and may overwrite spectrum() while doing so.
class RealFft {
 public:
  // `size` below 1 counts as 1. Throws std::bad_alloc when memory runs out.
  RealFft(std::size_t size, FftDirection direction);
  ~RealFft();
  RealFft(RealFft&& other) noexcept;
  RealFft& operator=(RealFft&& other) noexcept;
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const noexcept { return size_; }
  std::size_t bins() const noexcept { return size_ / 2 + 1; }
  std::span<float> real() noexcept { return {real_, size_}; }
  std::span<std::complex<float>> spectrum() noexcept { return {spectrum_, bins()}; }
  void execute() noexcept;

 private:
  void release() noexcept;

  std::size_t size_ = 0;
  float* real_ = nullptr;
  std::complex<float>* spectrum_ = nullptr;
  void* plan_ = nullptr;
};

}  // namespace davud_dsp
