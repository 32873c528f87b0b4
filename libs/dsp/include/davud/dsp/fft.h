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

namespace fft_detail {

// One FFTW plan with the two aligned buffers it runs between. Moving hands all
// of it over and leaves an empty state of size 0; destruction frees it.
struct PlanState {
  PlanState() = default;
  ~PlanState();
  PlanState(PlanState&& other) noexcept;
  PlanState& operator=(PlanState&& other) noexcept;
  PlanState(const PlanState&) = delete;
  PlanState& operator=(const PlanState&) = delete;

  std::size_t size = 0;
  void* first = nullptr;
  void* second = nullptr;
  void* plan = nullptr;
};

}  // namespace fft_detail

// Complex to complex: X[b] = sum x[n] e^(-+2 pi i b n / N), minus sign forward.
class ComplexFft {
 public:
  // `size` below 1 counts as 1. Throws std::bad_alloc when memory runs out.
  ComplexFft(std::size_t size, FftDirection direction);
  ~ComplexFft() = default;
  ComplexFft(ComplexFft&& other) noexcept = default;
  ComplexFft& operator=(ComplexFft&& other) noexcept = default;
  ComplexFft(const ComplexFft&) = delete;
  ComplexFft& operator=(const ComplexFft&) = delete;

  std::size_t size() const noexcept { return state_.size; }
  std::span<std::complex<float>> input() noexcept { return {static_cast<std::complex<float>*>(state_.first), size()}; }
  std::span<const std::complex<float>> output() const noexcept {
    return {static_cast<const std::complex<float>*>(state_.second), size()};
  }
  // Transforms input() into output(); input() is left as it was.
  void execute() noexcept;

 private:
  fft_detail::PlanState state_;
};

// Real signal of `size` samples <-> its size / 2 + 1 non-negative-frequency
// bins. Forward reads real() and writes spectrum(); inverse reads spectrum()
// and writes real(), and may overwrite spectrum() while doing so.
class RealFft {
 public:
  // `size` below 1 counts as 1. Throws std::bad_alloc when memory runs out.
  RealFft(std::size_t size, FftDirection direction);
  ~RealFft() = default;
  RealFft(RealFft&& other) noexcept = default;
  RealFft& operator=(RealFft&& other) noexcept = default;
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const noexcept { return state_.size; }
  std::size_t bins() const noexcept { return size() / 2 + 1; }
  std::span<float> real() noexcept { return {static_cast<float*>(state_.first), size()}; }
  std::span<std::complex<float>> spectrum() noexcept {
    return {static_cast<std::complex<float>*>(state_.second), bins()};
  }
  void execute() noexcept;

 private:
  fft_detail::PlanState state_;
};

}  // namespace davud_dsp
