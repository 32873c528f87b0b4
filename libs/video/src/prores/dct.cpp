// Separable 8x8 inverse DCT in single precision. Every product and sum is
// rounded to float in the order written here; the library is compiled
// without floating-point contraction so that no fused multiply-add changes
// a rounding.

#include "davud/video/prores/dct.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace davud_video::prores::dct {

namespace {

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

// The transform of the block at `b` in lanes: r[v] is line v, lane u its
// column u. False, with `r` unset, where the block holds nothing but a DC
// (or nothing), whose every sample is then `fill`.
[[gnu::always_inline]] inline bool transformed(const float* b, Lanes (&r)[8], float& fill) {
  if (only_dc_left(b)) {
    fill = b[0] == 0.0f ? b[0] : (b[0] * c4) * c4;
    return false;
  }
  for (int i = 0; i < 8; ++i) r[i] = *reinterpret_cast<const LanesInMemory*>(b + 8 * i);
  transpose(r);
  transform(r);
  transpose(r);
  transform(r);
  return true;
}

using Whole = std::int32_t __attribute__((vector_size(32)));
// A line of eight samples.
using Line16 = std::uint16_t __attribute__((vector_size(16)));
using Line8 = std::uint8_t __attribute__((vector_size(8)));

// Eight values to samples as `s` says, in the order of its operations.
// Vectors go by reference: by value, this width would change the calling
// convention between the clones.
[[gnu::always_inline]] inline void to_samples(const Lanes& v, const SampleScale& s, Line16& out) {
  const Lanes low = Lanes{} + s.low, high = Lanes{} + s.high;
  const Lanes shifted = v * s.scale + s.offset;
  const Lanes above = shifted > low ? shifted : low;
  const Lanes inside = above < high ? above : high;
  out = __builtin_convertvector(__builtin_convertvector(inside, Whole), Line16);
}

[[gnu::always_inline]] inline void to_samples(const Lanes& v, const SampleScale& s, Line8& out) {
  Line16 wide;
  to_samples(v, s, wide);
  out = __builtin_convertvector(wide, Line8);
}

template <class Line, class Sample>
[[gnu::always_inline]] inline void transform_into(const float* b, const SampleScale& scale, Sample* out,
                                                  std::size_t stride) {
  static_assert(sizeof(Line) == 8 * sizeof(Sample));
  const SampleScale s = scale;  // in registers: the stores below cannot change it
  Lanes r[8];
  float fill;
  Line line;
  if (!transformed(b, r, fill)) {
    to_samples(Lanes{} + fill, s, line);
    for (int i = 0; i < 8; ++i) std::memcpy(out + i * stride, &line, sizeof line);
    return;
  }
  for (int i = 0; i < 8; ++i) {
    to_samples(r[i], s, line);
    std::memcpy(out + i * stride, &line, sizeof line);
  }
}

}  // namespace

// Cloned for AVX2: the same single-precision operations in wider lanes
// (AVX2 brings no fused multiply-add), so the same results. The lines are
// transformed eight at a time as columns of the transposed block, then the
// columns; a line of zeros gives zeros and a line holding only its DC gives
// that DC times c4 in the full computation as well, so only the blocks with
// nothing but a DC, or nothing, are taken apart.
__attribute__((target_clones("avx2", "default"))) void idct8x8(std::span<float, 64> block) {
  float* b = block.data();
  Lanes r[8];
  float fill;
  if (!transformed(b, r, fill)) {
    if (fill == 0.0f) return;
    for (int i = 0; i < 64; ++i) b[i] = fill;
    return;
  }
  for (int i = 0; i < 8; ++i) *reinterpret_cast<LanesInMemory*>(b + 8 * i) = r[i];
}

// The transform and the samples in one pass, cloned alike: the transformed
// lines go to samples from the registers they are made in.
__attribute__((target_clones("avx2", "default"))) void idct8x8_into(std::span<const float, 64> block,
                                                                    const SampleScale& scale, std::uint16_t* out,
                                                                    std::size_t stride) {
  transform_into<Line16>(block.data(), scale, out, stride);
}

__attribute__((target_clones("avx2", "default"))) void idct8x8_into(std::span<const float, 64> block,
                                                                    const SampleScale& scale, std::uint8_t* out,
                                                                    std::size_t stride) {
  transform_into<Line8>(block.data(), scale, out, stride);
}

}  // namespace davud_video::prores::dct
