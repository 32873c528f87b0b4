/*
 * Compiles one shared body twice, for the baseline and for AVX2, and picks a table of its
 * functions at run time.
 */
#include "davud/video/h264/inter.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace davud_video::h264::inter {

namespace {

namespace inter_baseline {
constexpr bool kWideVectors = false;
#include "inter_body.inc"
}  // namespace inter_baseline

#pragma GCC push_options
#pragma GCC target("avx2")
namespace inter_avx2 {
constexpr bool kWideVectors = true;  // 256-bit registers
#include "inter_body.inc"
}  // namespace inter_avx2
#pragma GCC pop_options

}  // namespace

// Both tables are static, so the returned reference stays valid for later calls.
const Kernels& kernels(SimdPath path) {
  static constexpr Kernels kBaseline{inter_baseline::luma_block, inter_baseline::chroma_block, inter_baseline::combine,
                                      inter_baseline::combine_into, inter_baseline::average_blocks};
  static constexpr Kernels kAvx2{inter_avx2::luma_block, inter_avx2::chroma_block, inter_avx2::combine,
                                  inter_avx2::combine_into, inter_avx2::average_blocks};
  // A request for AVX2 falls back to the baseline where it is unavailable, as its instructions
  // would fault there.
  return path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2) ? kAvx2 : kBaseline;
}

}  // namespace davud_video::h264::inter
