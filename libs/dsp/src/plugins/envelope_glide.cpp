#include "davud/dsp/plugins/envelope_glide.h"

// GCC 12's AVX-512 headers start their pass-through vectors as `__Y = __Y`, which
// it then warns of as maybe uninitialized wherever such an intrinsic is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstring>

// The blocks' 64-byte vectors never cross a call that is not inlined, so
// GCC's note on their calling convention where AVX-512 is off does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace davud_dsp::plugins::envelope_glide {
namespace {

// A block of groups' values side by side: one register on the widest path,
// two or four elsewhere.
using D8 = double __attribute__((vector_size(64)));
// Two runs' values side by side.
using D2 = double __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using F16 = float __attribute__((vector_size(64)));

namespace fused_path {
#pragma GCC push_options
#pragma GCC target("avx2,fma")
inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
[[gnu::always_inline]] inline D2 fused(D2 a, D2 b, D2 c) { return _mm_fmadd_pd(a, b, c); }
[[gnu::always_inline]] inline D8 fused(D8 a, D8 b, D8 c) {
  const __m256d low = _mm256_fmadd_pd(__builtin_shufflevector(a, a, 0, 1, 2, 3), __builtin_shufflevector(b, b, 0, 1, 2, 3),
                                      __builtin_shufflevector(c, c, 0, 1, 2, 3));
  const __m256d high = _mm256_fmadd_pd(__builtin_shufflevector(a, a, 4, 5, 6, 7),
                                       __builtin_shufflevector(b, b, 4, 5, 6, 7),
                                       __builtin_shufflevector(c, c, 4, 5, 6, 7));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline D8 widen(F8 v) { return __builtin_convertvector(v, D8); }
[[gnu::always_inline]] inline F8 narrow(D8 v) { return __builtin_convertvector(v, F8); }
#include "envelope_glide.inc"
#pragma GCC pop_options
}  // namespace fused_path

// The same steps eight doubles to a register where the processor has
// AVX-512: the same operations on each value, so the same bits.
namespace wide_path {
#pragma GCC push_options
#pragma GCC target("avx512f,avx2,fma,prefer-vector-width=512")
inline double fused(double a, double b, double c) { return __builtin_fma(a, b, c); }
[[gnu::always_inline]] inline D2 fused(D2 a, D2 b, D2 c) { return _mm_fmadd_pd(a, b, c); }
[[gnu::always_inline]] inline D8 fused(D8 a, D8 b, D8 c) { return _mm512_fmadd_pd(a, b, c); }
// One instruction each way: the generic conversions go a half at a time.
[[gnu::always_inline]] inline D8 widen(F8 v) { return _mm512_cvtps_pd(v); }
[[gnu::always_inline]] inline F8 narrow(D8 v) { return _mm512_cvtpd_ps(v); }
#include "envelope_glide.inc"
#pragma GCC pop_options
}  // namespace wide_path

// The C library's exact fma where the processor has none: the same bits, slowly.
namespace baseline_path {
inline double fused(double a, double b, double c) { return std::fma(a, b, c); }
inline D2 fused(D2 a, D2 b, D2 c) { return D2{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1])}; }
inline D8 fused(D8 a, D8 b, D8 c) {
  D8 out;
  for (int k = 0; k < 8; ++k) out[k] = std::fma(a[k], b[k], c[k]);
  return out;
}
inline D8 widen(F8 v) { return __builtin_convertvector(v, D8); }
inline F8 narrow(D8 v) { return __builtin_convertvector(v, F8); }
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
