#pragma once
// Dequantisation tables and inverse transforms.

#include <array>
#include <cstdint>

#include "davud/video/h264/params.hpp"

namespace davud_video::h264::transform {

// LevelScale4x4 for the six 4x4 lists and LevelScale8x8 for the two luma 8x8
// lists (intra, inter), each for qP mod 6, raster order.
struct LevelScale {
  std::array<std::array<std::array<int32_t, 16>, 6>, 6> s4;
  std::array<std::array<std::array<int32_t, 64>, 6>, 2> s8;
  static LevelScale build(const params::ScalingMatrices& m);
};

// Scaled coefficients of a conforming 8-bit stream lie in -2^15 .. 2^15 - 1;
// holding damaged data to that range keeps every later sum in 32 bits.
// One test for both bounds, which only damaged data fails.
inline int32_t coefficient(int64_t v) {
  if (static_cast<uint64_t>(v) + 32768u <= 65535u) [[likely]]
    return static_cast<int32_t>(v);
  return v < 0 ? -32768 : 32767;
}

// The scaling of one coefficient level of a 4x4 or 8x8 block at raster
// position k, as the whole-block functions below make it: for a reader
// that scales each level as it reads it. Both of the scaling's cases, the
// left shift from qP 24 (36 for 8x8) and the rounded right shift below it,
// are one product rounded by 32 and shifted down by 6: scaled up by
// 2^(qP / 6 + 2) (2^(qP / 6) for 8x8), the product is a multiple of 64
// where the scaling shifts left, and holds the rounding term's 32 where it
// shifts right. One multiplier and no shift by a variable count a level.
class Dequant {
 public:
  static Dequant for_4x4(const std::array<int32_t, 16>& scale, int qp) {
    return Dequant(scale.data(), int64_t{4} << (qp / 6));
  }
  static Dequant for_8x8(const std::array<int32_t, 64>& scale, int qp) {
    return Dequant(scale.data(), int64_t{1} << (qp / 6));
  }
  int32_t operator()(int64_t level, int k) const { return coefficient((level * times_ * scale_[k] + 32) >> 6); }

 private:
  Dequant(const int32_t* scale, int64_t times) : scale_(scale), times_(times) {}
  const int32_t* scale_;
  int64_t times_;
};

// Scales the 15 or 16 coefficient levels of a 4x4 block (raster) in place;
// the DC position is skipped when `skip_dc`.
void dequant4x4(int32_t* coeffs, const std::array<int32_t, 16>& scale, int qp, bool skip_dc);
void dequant8x8(int32_t* coeffs, const std::array<int32_t, 64>& scale, int qp);
// Intra16x16 luma DC: `c` is the 4x4 DC matrix in raster order (x = block
// column); transformed and scaled in place.
void luma_dc(int32_t* c, int scale0, int qp);
// 4:2:0 chroma DC: c[0..3] raster 2x2, transformed and scaled in place.
void chroma_dc(int32_t* c, int scale0, int qp);
// Inverse transforms adding the residual onto `dst` with clipping.
void add4x4(uint8_t* dst, int stride, int32_t* coeffs);
// The same with `dc` in place of coeffs[0] (which is not read): for a DC
// that its own transform has just given, where storing it into the block
// first would make the block's load wait for that store.
void add4x4_dc(uint8_t* dst, int stride, const int32_t* coeffs, int32_t dc);
void add8x8(uint8_t* dst, int stride, int32_t* coeffs);

}  // namespace davud_video::h264::transform
