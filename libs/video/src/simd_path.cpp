/*
 * Picks AVX2 when the running CPU reports it, else the baseline, which always passes.
 */
#include "davud/video/simd_path.h"

namespace davud_video {

bool simd_path_available(SimdPath path) { return path == SimdPath::kBaseline || __builtin_cpu_supports("avx2"); }

SimdPath best_simd_path() { return simd_path_available(SimdPath::kAvx2) ? SimdPath::kAvx2 : SimdPath::kBaseline; }

}  // namespace davud_video
