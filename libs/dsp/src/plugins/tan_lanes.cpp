/*
 * Computes tangents over a float array by compiling one kernel text, tan_lanes.inc, twice under
 * different vector types, the second time with AVX2 enabled. tan_block picks one of the two builds
 * and hands it the whole array.
 */
#include "tan_lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace davud_dsp::plugins::tan_lanes {
namespace {

namespace baseline {
inline constexpr int kWidth = 4;
using F = float __attribute__((vector_size(16)));
using D = double __attribute__((vector_size(32)));
using I = std::int32_t __attribute__((vector_size(16)));
using U = std::uint32_t __attribute__((vector_size(16)));
#include "tan_lanes.inc"
}  // namespace baseline

namespace avx2 {
#pragma GCC push_options
#pragma GCC target("avx2")
inline constexpr int kWidth = 8;
using F = float __attribute__((vector_size(32)));
using D = double __attribute__((vector_size(64)));
using I = std::int32_t __attribute__((vector_size(32)));
using U = std::uint32_t __attribute__((vector_size(32)));
#include "tan_lanes.inc"
#pragma GCC pop_options
}  // namespace avx2

}  // namespace

bool path_available(Path path) { return path == Path::kBaseline || __builtin_cpu_supports("avx2"); }

// Does not check the path: kAvx2 on a processor without AVX2 can end in an illegal instruction, so
// ask path_available first.
void tan_block(const float* x, float* out, std::size_t n, Path path) {
  if (path == Path::kAvx2) {
    avx2::lanes_block(x, out, n);
  } else {
    baseline::lanes_block(x, out, n);
  }
}

void tan_block(const float* x, float* out, std::size_t n) {
  // The processor is asked once, on the first call.
  static const bool avx2 = path_available(Path::kAvx2);
  tan_block(x, out, n, avx2 ? Path::kAvx2 : Path::kBaseline);
}

}  // namespace davud_dsp::plugins::tan_lanes
