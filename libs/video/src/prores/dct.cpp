// Separable 8x8 inverse DCT in single precision. Every product and sum is
// rounded to float in the order written here; the library is compiled
// without floating-point contraction so that no fused multiply-add changes
// a rounding.

#include "davud/video/prores/dct.h"

#include <bit>
#include <cstdint>

namespace davud_video::prores::dct {

namespace dct_detail {

// 1/2 cos(k pi / 16), given by their bit patterns. c2 is one unit in the last
// place above the nearest float to 1/2 cos(pi / 8), as the reference uses.
constexpr float c1 = std::bit_cast<float>(std::uint32_t{0x3EFB14BE});
constexpr float c2 = std::bit_cast<float>(std::uint32_t{0x3EEC835F});
constexpr float c3 = std::bit_cast<float>(std::uint32_t{0x3ED4DB31});
constexpr float c4 = std::bit_cast<float>(std::uint32_t{0x3EB504F3});
constexpr float c5 = std::bit_cast<float>(std::uint32_t{0x3E8E39DA});
constexpr float c6 = std::bit_cast<float>(std::uint32_t{0x3E43EF15});
constexpr float c7 = std::bit_cast<float>(std::uint32_t{0x3DC7C5C2});

// Eight floats, one of each of eight lines: the transforms of eight lines
// at once, each lane doing exactly one line's operations.
using Lanes = float __attribute__((vector_size(32)));
// The same in memory, where a block's lines lie on 4-byte boundaries only;
// and their bit patterns.
using LanesInMemory = float __attribute__((vector_size(32), aligned(4)));
using Bits = std::uint32_t __attribute__((vector_size(32)));
using BitsInMemory = std::uint32_t __attribute__((vector_size(32), aligned(4), may_alias));

// Whether every coefficient but the DC is zero (of either sign).
[[gnu::always_inline]] inline bool only_dc_left(const float* b) {
  Bits any = *reinterpret_cast<const BitsInMemory*>(b) & Bits{0, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  for (int i = 1; i < 8; ++i) any |= *reinterpret_cast<const BitsInMemory*>(b + 8 * i);
  any &= 0x7FFF'FFFFu;
  for (int i = 0; i < 8; ++i)
    if (any[i]) return false;
  return true;
}

// One 8-point transform of x[0] .. x[7] (each a lane set), in place.
[[gnu::always_inline]] inline void transform(Lanes (&x)[8]) {
  const Lanes x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
  const Lanes e0 = ((x0 * c4 + x2 * c2) + x4 * c4) + x6 * c6;
  const Lanes e1 = ((x0 * c4 + x2 * c6) - x4 * c4) - x6 * c2;
  const Lanes e2 = ((x0 * c4 - x2 * c6) - x4 * c4) + x6 * c2;
  const Lanes e3 = ((x0 * c4 - x2 * c2) + x4 * c4) - x6 * c6;
  const Lanes o0 = ((x1 * c1 + x3 * c3) + x5 * c5) + x7 * c7;
  const Lanes o1 = ((x1 * c3 - x3 * c7) - x5 * c1) - x7 * c5;
  const Lanes o2 = ((x1 * c5 - x3 * c1) + x5 * c7) + x7 * c3;
  const Lanes o3 = ((x1 * c7 - x3 * c5) + x5 * c3) - x7 * c1;
  x[0] = e0 + o0;
  x[7] = e0 - o0;
  x[1] = e1 + o1;
  x[6] = e1 - o1;
  x[2] = e2 + o2;
  x[5] = e2 - o2;
  x[3] = e3 + o3;
  x[4] = e3 - o3;
}

// Lines become columns: r[i][j] and r[j][i] change places.
[[gnu::always_inline]] inline void transpose(Lanes (&r)[8]) {
  Lanes t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4)
    for (int k = 0; k < 2; ++k) {
      u[i + 2 * k] = __builtin_shufflevector(t[i + k], t[i + k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[i + 2 * k + 1] = __builtin_shufflevector(t[i + k], t[i + k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  for (int k = 0; k < 4; ++k) {
    r[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

}  // namespace dct_detail

// Cloned for AVX2: the same single-precision operations in wider lanes
// (AVX2 brings no fused multiply-add), so the same results. The lines are
// transformed eight at a time as columns of the transposed block, then the
// columns; a line of zeros gives zeros and a line holding only its DC gives
// that DC times c4 in the full computation as well, so only the blocks with
// nothing but a DC, or nothing, are taken apart.
__attribute__((target_clones("avx2", "default"))) void idct8x8(std::span<float, 64> block) {
  using namespace dct_detail;
  float* b = block.data();
  if (only_dc_left(b)) {
    if (b[0] == 0.0f) return;
    const float value = (b[0] * c4) * c4;
    for (int i = 0; i < 64; ++i) b[i] = value;
    return;
  }
  Lanes r[8];
  for (int i = 0; i < 8; ++i) r[i] = *reinterpret_cast<const LanesInMemory*>(b + 8 * i);
  transpose(r);
  transform(r);
  transpose(r);
  transform(r);
  for (int i = 0; i < 8; ++i) *reinterpret_cast<LanesInMemory*>(b + 8 * i) = r[i];
}

}  // namespace davud_video::prores::dct
