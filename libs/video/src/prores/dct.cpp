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

// One 8-point transform of x[0], x[stride], ... written back in place.
inline void transform(float* x, int stride) {
  const float x0 = x[0], x1 = x[stride], x2 = x[2 * stride], x3 = x[3 * stride];
  const float x4 = x[4 * stride], x5 = x[5 * stride], x6 = x[6 * stride], x7 = x[7 * stride];
  const float e0 = ((x0 * c4 + x2 * c2) + x4 * c4) + x6 * c6;
  const float e1 = ((x0 * c4 + x2 * c6) - x4 * c4) - x6 * c2;
  const float e2 = ((x0 * c4 - x2 * c6) - x4 * c4) + x6 * c2;
  const float e3 = ((x0 * c4 - x2 * c2) + x4 * c4) - x6 * c6;
  const float o0 = ((x1 * c1 + x3 * c3) + x5 * c5) + x7 * c7;
  const float o1 = ((x1 * c3 - x3 * c7) - x5 * c1) - x7 * c5;
  const float o2 = ((x1 * c5 - x3 * c1) + x5 * c7) + x7 * c3;
  const float o3 = ((x1 * c7 - x3 * c5) + x5 * c3) - x7 * c1;
  x[0] = e0 + o0;
  x[7 * stride] = e0 - o0;
  x[stride] = e1 + o1;
  x[6 * stride] = e1 - o1;
  x[2 * stride] = e2 + o2;
  x[5 * stride] = e2 - o2;
  x[3 * stride] = e3 + o3;
  x[4 * stride] = e3 - o3;
}

}  // namespace dct_detail

// Cloned for AVX2: the same single-precision operations in wider lanes
// (AVX2 brings no fused multiply-add), so the same results.
__attribute__((target_clones("avx2", "default"))) void idct8x8(std::span<float, 64> block) {
  using namespace dct_detail;
  float* b = block.data();
  // Lines: zero lines stay zero, DC-only lines become a constant; both give
  // what the full transform would.
  unsigned nonzero_lines = 0;
  bool only_dc = true;
  for (int v = 0; v < 8; ++v) {
    float* line = b + 8 * v;
    bool ac = false;
    for (int u = 1; u < 8; ++u) ac |= line[u] != 0.0f;
    if (!ac && line[0] == 0.0f) continue;
    nonzero_lines |= 1u << v;
    if (ac) {
      transform(line, 1);
      only_dc = false;
    } else {
      const float dc = line[0] * c4;
      for (int u = 0; u < 8; ++u) line[u] = dc;
    }
  }
  if (nonzero_lines == 0) return;
  if (nonzero_lines == 1 && only_dc) {
    const float value = b[0] * c4;
    for (int i = 0; i < 64; ++i) b[i] = value;
    return;
  }
  for (int u = 0; u < 8; ++u) transform(b + u, 8);
}

}  // namespace davud_video::prores::dct
