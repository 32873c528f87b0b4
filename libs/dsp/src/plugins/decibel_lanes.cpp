/*
 * Sends each array conversion to one of three builds of the same code, for vectors of four, eight
 * or sixteen floats. decibel_lanes.inc is included once per namespace and picks up that
 * namespace's vector types, so a change there reaches every path. The public functions either take
 * a path from the caller or ask widest for one.
 */
#include "decibel_lanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dynamics_lanes.h"

namespace davud_dsp::plugins::decibel_lanes {
namespace {

namespace baseline {
inline constexpr int kWidth = 4;
inline constexpr int kGroup = 2;
using F = float __attribute__((vector_size(16)));
using I = std::int32_t __attribute__((vector_size(16)));
using U = std::uint32_t __attribute__((vector_size(16)));
#include "decibel_lanes.inc"
}  // namespace baseline

namespace avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")
inline constexpr int kWidth = 8;
inline constexpr int kGroup = 2;
using F = float __attribute__((vector_size(32)));
using I = std::int32_t __attribute__((vector_size(32)));
using U = std::uint32_t __attribute__((vector_size(32)));
#include "decibel_lanes.inc"
#pragma GCC pop_options
}  // namespace avx2

namespace avx512 {
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx2")
inline constexpr int kWidth = 16;
inline constexpr int kGroup = 4;
using F = float __attribute__((vector_size(64)));
using I = std::int32_t __attribute__((vector_size(64)));
using U = std::uint32_t __attribute__((vector_size(64)));
#include "decibel_lanes.inc"
#pragma GCC pop_options
}  // namespace avx512

// Read from what the runtime learnt of the processor at start-up: no
// first-use guard, which could wait on a lock, on the audio thread.
Path widest() {
  // Both features are tested because the AVX-512 build is compiled with both; a processor with
  // only avx512f falls back to a narrower path.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return Path::kAvx512;
  return __builtin_cpu_supports("avx2") ? Path::kAvx2 : Path::kBaseline;
}

}  // namespace

bool path_available(Path path) {
  switch (path) {
    case Path::kBaseline:
      return true;
    case Path::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Path::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  }
  // Reached only by a value outside the enum.
  return false;
}

// The caller must pass a path for which path_available is true, since a wider one would execute
// instructions the processor lacks. The same holds for every function here that takes a path.
void decibels_of(const float* x, float* out, std::size_t n, Path path) {
  if (path == Path::kAvx512) {
    avx512::decibels_block(x, out, n);
  } else if (path == Path::kAvx2) {
    avx2::decibels_block(x, out, n);
  } else {
    baseline::decibels_block(x, out, n);
  }
}

// The choice is made anew on each call and keeps no state.
void decibels_of(const float* x, float* out, std::size_t n) { decibels_of(x, out, n, widest()); }

void gains_of(const float* reduction, float* out, std::size_t n, float limit, Path path) {
  if (path == Path::kAvx512) {
    avx512::gains_block(reduction, out, n, limit);
  } else if (path == Path::kAvx2) {
    avx2::gains_block(reduction, out, n, limit);
  } else {
    baseline::gains_block(reduction, out, n, limit);
  }
}

void gains_of(const float* reduction, float* out, std::size_t n, float limit) { gains_of(reduction, out, n, limit, widest()); }

void reductions_of(const float* peak, float* out, std::size_t n, const Curve& curve, Path path) {
  if (path == Path::kAvx512) {
    avx512::reductions_block(peak, out, n, curve);
  } else if (path == Path::kAvx2) {
    avx2::reductions_block(peak, out, n, curve);
  } else {
    baseline::reductions_block(peak, out, n, curve);
  }
}

// Takes the cut-off, makeup and mix as single values that apply to the whole array.
void scaled_gains_of(const float* reduction, float* out, std::size_t n, float limit, float makeup, float mix,
                     Path path) {
  if (path == Path::kAvx512) {
    avx512::scaled_gains_block(reduction, out, n, limit, makeup, mix);
  } else if (path == Path::kAvx2) {
    avx2::scaled_gains_block(reduction, out, n, limit, makeup, mix);
  } else {
    baseline::scaled_gains_block(reduction, out, n, limit, makeup, mix);
  }
}

}  // namespace davud_dsp::plugins::decibel_lanes
