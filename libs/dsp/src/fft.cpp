#include "davud/dsp/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace davud_dsp {

namespace fft_detail {

namespace {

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

// Allocates zeroed buffers of `first_count` and `second_count` elements, then
// asks `make(first, second, size)` for the plan under the planner lock. Any
// failure frees what was made and throws std::bad_alloc (or what `make` threw).
template <typename First, typename Second, typename Make>
PlanState make_state(std::size_t size, std::size_t first_count, std::size_t second_count, Make&& make) {
  PlanState state;
  state.size = size;
  auto* first = allocate<First>(first_count);
  state.first = first;
  auto* second = allocate<Second>(second_count);
  state.second = second;
  {
    std::lock_guard lock(planner_mutex());
    state.plan = make(first, second, static_cast<int>(size));
  }
  if (state.plan == nullptr) throw std::bad_alloc();
  return state;
}

}  // namespace

PlanState::~PlanState() {
  if (plan != nullptr) {
    std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  }
  fftwf_free(first);
  fftwf_free(second);
}

PlanState::PlanState(PlanState&& other) noexcept
    : size(std::exchange(other.size, 0)),
      first(std::exchange(other.first, nullptr)),
      second(std::exchange(other.second, nullptr)),
      plan(std::exchange(other.plan, nullptr)) {}

PlanState& PlanState::operator=(PlanState&& other) noexcept {
  if (this != &other) {
    PlanState old(std::move(*this));
    size = std::exchange(other.size, 0);
    first = std::exchange(other.first, nullptr);
    second = std::exchange(other.second, nullptr);
    plan = std::exchange(other.plan, nullptr);
  }
  return *this;
}

}  // namespace fft_detail

ComplexFft::ComplexFft(std::size_t size, FftDirection direction) {
  const std::size_t n = std::max<std::size_t>(size, 1);
  const int sign = direction == FftDirection::forward ? FFTW_FORWARD : FFTW_BACKWARD;
  state_ = fft_detail::make_state<std::complex<float>, std::complex<float>>(
      n, n, n, [sign](std::complex<float>* in, std::complex<float>* out, int count) -> void* {
        return fftwf_plan_dft_1d(count, fft_detail::as_fftw(in), fft_detail::as_fftw(out), sign, FFTW_ESTIMATE);
      });
}

void ComplexFft::execute() noexcept {
  // An out-of-place complex plan leaves its input untouched (FFTW's guarantee
  // for complex transforms), so callers may reuse input() between calls.
  fftwf_execute(static_cast<fftwf_plan>(state_.plan));
}

RealFft::RealFft(std::size_t size, FftDirection direction) {
  const std::size_t n = std::max<std::size_t>(size, 1);
  const bool forward = direction == FftDirection::forward;
  state_ = fft_detail::make_state<float, std::complex<float>>(
      n, n, n / 2 + 1, [forward](float* real, std::complex<float>* spectrum, int count) -> void* {
        return forward ? fftwf_plan_dft_r2c_1d(count, real, fft_detail::as_fftw(spectrum), FFTW_ESTIMATE)
                       : fftwf_plan_dft_c2r_1d(count, fft_detail::as_fftw(spectrum), real, FFTW_ESTIMATE);
      });
}

void RealFft::execute() noexcept { fftwf_execute(static_cast<fftwf_plan>(state_.plan)); }

}  // namespace davud_dsp
