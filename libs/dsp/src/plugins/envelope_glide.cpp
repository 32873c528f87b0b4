#include "davud/dsp/plugins/envelope_glide.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::plugins::envelope_glide {
namespace {

namespace fused_path {
#pragma GCC push_options
#pragma GCC target("avx2,fma")
inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
#include "envelope_glide.inc"
#pragma GCC pop_options
}  // namespace fused_path

// The same steps eight doubles to a register where the processor has
// AVX-512: the same operations on each value, so the same bits.
namespace wide_path {
#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma,prefer-vector-width=512")
inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
#include "envelope_glide.inc"
#pragma GCC pop_options
}  // namespace wide_path

// The C library's exact fma where the processor has none: the same bits, slowly.
namespace baseline_path {
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }
#include "envelope_glide.inc"
}  // namespace baseline_path

// Read from what the runtime learnt of the processor at start-up: no
// first-use guard, which could wait on a lock, on the audio thread.
bool fused_available() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool wide_available() { return fused_available() && __builtin_cpu_supports("avx512f"); }

}  // namespace

namespace {

template <std::size_t N>
std::array<double, N> slopes(double attack, double release) {
  std::array<double, N> out;
  for (std::size_t j = 0; j < N; ++j) {
    double s = 1.0;
    for (std::size_t k = 0; k + 1 < N; ++k) s *= k < j ? attack : release;
    out[j] = s;
  }
  return out;
}

}  // namespace

Coefficients Coefficients::of(float attack, float release) {
  Coefficients c;
  c.attack = attack;
  c.release = release;
  c.one = slopes<2>(c.attack, c.release);
  c.two = slopes<3>(c.attack, c.release);
  c.three = slopes<4>(c.attack, c.release);
  c.four = slopes<5>(c.attack, c.release);
  c.larger = attack <= release;
  return c;
}

bool path_available(Path path) {
  switch (path) {
    case Path::kBaseline:
      return true;
    case Path::kFused:
      return fused_available();
    case Path::kWide:
      return wide_available();
  }
  return false;
}

Path widest_path() { return wide_available() ? Path::kWide : fused_available() ? Path::kFused : Path::kBaseline; }

void follow(State& state, const float* targets, float* held, std::size_t m, const Coefficients& c, Path path) {
  m = std::min(m, kMostSteps);
  if (path == Path::kWide) {
    wide_path::follow_any(state, targets, held, m, c);
  } else if (path == Path::kFused) {
    fused_path::follow_any(state, targets, held, m, c);
  } else {
    baseline_path::follow_any(state, targets, held, m, c);
  }
}

void follow(State& state, const float* targets, float* held, std::size_t m, const Coefficients& c) {
  follow(state, targets, held, m, c, widest_path());
}

void follow_pair(const Run& a, const Run& b, std::size_t m, Path path) {
  m = std::min(m, kMostSteps);
  if (path == Path::kWide) {
    wide_path::follow_pair_any(a, b, m);
  } else if (path == Path::kFused) {
    fused_path::follow_pair_any(a, b, m);
  } else {
    baseline_path::follow_pair_any(a, b, m);
  }
}

}  // namespace davud_dsp::plugins::envelope_glide
