#pragma once

// Y'CbCr planes to 8-bit RGBA (red, green, blue, alpha; rows top to bottom),
// and a sampled box-filter scaler for RGBA pictures. Integer arithmetic per
// pixel, the same on every instruction set and thread count; no state, safe on
// any number of threads.

#include <cstdint>
#include <span>
#include <vector>

#include "davud/video/simd_path.h"

namespace davud_video::convert {

// Coefficients in 16.16 fixed point.
struct Matrix {
  std::int32_t cr_r = 0;
  std::int32_t cb_g = 0;
  std::int32_t cr_g = 0;
  std::int32_t cb_b = 0;
  bool full_range = false;

  // From the matrix-coefficients code (H.273), the picture height and the range.
  static Matrix for_code(std::uint8_t code, std::uint32_t height, bool full_range);
  bool operator==(const Matrix&) const = default;
};

struct YuvPlanes {
  std::span<const std::uint8_t> y;
  std::span<const std::uint8_t> cb;
  std::span<const std::uint8_t> cr;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t y_stride = 0;
  std::uint64_t c_stride = 0;
  std::uint64_t sub_x = 2;  // 0 counts as 1
  std::uint64_t sub_y = 2;
};

// Whether a conversion makes its rows one after the other on the calling
// thread, or in pieces on the data-parallel pool; the bytes are the same.
enum class Rows { in_turn, parallel };

// width × height × 4 bytes; missing luma reads as 16, missing chroma as neutral.
// Every path gives the same bytes.
std::vector<std::uint8_t> planar_to_rgba(const YuvPlanes& planes, const Matrix& matrix,
                                         SimdPath path = best_simd_path(), Rows rows = Rows::in_turn);

// planar_to_rgba into `out`, whose buffer is kept: the same bytes, and a
// buffer that already holds at least as many is written over without being
// filled first, so a caller converting picture after picture into one buffer
// pays for neither allocating nor clearing it.
void planar_to_rgba_into(std::vector<std::uint8_t>& out, const YuvPlanes& planes, const Matrix& matrix,
                         SimdPath path = best_simd_path(), Rows rows = Rows::in_turn);

// scale_rgba(planar_to_rgba(planes, matrix), ...) in one pass: only the rows
// the scaler samples are converted, and no full-size picture is made.
std::vector<std::uint8_t> planar_to_rgba_scaled(const YuvPlanes& planes, const Matrix& matrix,
                                                std::uint64_t dst_width, std::uint64_t dst_height,
                                                SimdPath path = best_simd_path(), Rows rows = Rows::in_turn);
// planar_to_rgba_scaled into `out`, whose buffer is kept as planar_to_rgba_into keeps it.
void planar_to_rgba_scaled_into(std::vector<std::uint8_t>& out, const YuvPlanes& planes, const Matrix& matrix,
                                std::uint64_t dst_width, std::uint64_t dst_height, SimdPath path = best_simd_path(),
                                Rows rows = Rows::in_turn);

// A destination width or height of 0 counts as 1.
std::vector<std::uint8_t> scale_rgba(std::span<const std::uint8_t> data, std::uint64_t src_width,
                                     std::uint64_t src_height, std::uint64_t dst_width, std::uint64_t dst_height);

}  // namespace davud_video::convert
