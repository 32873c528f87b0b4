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
void add8x8(uint8_t* dst, int stride, int32_t* coeffs);

}  // namespace davud_video::h264::transform
