/*
 * Compiles one filter body twice, as baseline and as AVX2 code, and chooses a copy at run time for
 * the requested macroblock rows.
 */
#include "davud/video/h264/deblock.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace davud_video::h264::deblock {

namespace {

namespace deblock_baseline {
// The body is included inside this namespace, so each copy has its own symbols and sees its own
// kWideVectors.
constexpr bool kWideVectors = false;
#include "deblock_body.inc"
}  // namespace deblock_baseline

#pragma GCC push_options
#pragma GCC target("avx2")
namespace deblock_avx2 {
constexpr bool kWideVectors = true;  // 256-bit registers
#include "deblock_body.inc"
}  // namespace deblock_avx2
#pragma GCC pop_options

}  // namespace

void deblock_picture(slicedec::PicState& pic) {
  deblock_rows(pic, 0, pic.frame->mb_height);
}

void deblock_rows(slicedec::PicState& pic, uint32_t first, uint32_t end) {
  // A path other than AVX2, or a failed availability check, takes the baseline copy.
  if (pic.path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2)) return deblock_avx2::rows(pic, first, end);
  deblock_baseline::rows(pic, first, end);
}

}  // namespace davud_video::h264::deblock
