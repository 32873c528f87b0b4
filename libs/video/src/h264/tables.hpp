/*
 * Supplies scan orders, default scaling lists and the luma-to-chroma QP mapping, with no mutable
 * state. The scaling lists are indexed by scan position, so entry k belongs at raster position
 * kZigzag4x4[k] or kZigzag8x8[k]. LevelScale::build indexes its matrices by raster position, so a
 * list has to be reordered through these scans before it gets there.
 */
#pragma once
// Fixed tables of the standard shared by several modules of the decoder.

#include <array>
#include <cstdint>

namespace davud_video::h264::tables {

// Raster position of each zig-zag index (frame scans).
inline constexpr std::array<uint8_t, 16> kZigzag4x4 = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
// Raster position is row * 8 + column: index 3 gives 16, which is row 2, column 0.
inline constexpr std::array<uint8_t, 64> kZigzag8x8 = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Table 8-15: QPc from qPI 30..51 (below 30 QPc equals qPI).
inline int chroma_qp(int qpi) {
  static constexpr uint8_t kHigh[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                        36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
  // The clamp keeps the table index within 0..21; a qpi of 60 becomes 51 and yields 39, and a
  // negative one yields 0.
  qpi = qpi < 0 ? 0 : (qpi > 51 ? 51 : qpi);
  // For example, 29 maps to itself, while 35 reads kHigh[5] and gives 33.
  return qpi < 30 ? qpi : kHigh[qpi - 30];
}

// Tables 7-3 and 7-4, zig-zag order.
inline constexpr std::array<uint8_t, 16> kDefault4x4Intra = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
inline constexpr std::array<uint8_t, 16> kDefault4x4Inter = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
// Entry 3, value 13, belongs at raster position 16.
inline constexpr std::array<uint8_t, 64> kDefault8x8Intra = {
    6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23, 23, 23, 23, 23, 23, 25,
    25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31,
    31, 31, 31, 31, 31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
inline constexpr std::array<uint8_t, 64> kDefault8x8Inter = {
    9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21, 22,
    22, 22, 22, 22, 22, 22, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27,
    27, 27, 27, 27, 27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

}  // namespace davud_video::h264::tables
