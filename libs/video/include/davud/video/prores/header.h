#pragma once
// The ProRes frame header and how a macroblock row is cut into slices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <span>
#include <vector>

#include "davud/video/prores/error.h"

namespace davud_video::prores::header {

struct FrameHeader {
  std::size_t frame_size = 0;
  std::uint16_t header_size = 0;
  // 8 + header_size: where the first picture starts.
  std::size_t picture_offset = 0;
  std::uint8_t version = 0;
  std::array<std::uint8_t, 4> encoder_id{};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool chroma_444 = false;
  std::uint8_t interlace_mode = 0;
  std::uint8_t aspect_ratio = 0;
  std::uint8_t frame_rate_code = 0;
  std::uint8_t colour_primaries = 0;
  std::uint8_t transfer_characteristic = 0;
  std::uint8_t matrix_coefficients = 0;
  std::uint8_t alpha_type = 0;
  bool luma_matrix_loaded = false;
  bool chroma_matrix_loaded = false;
  // The matrices in force for this frame, raster order, entries 1 to 255.
  std::array<std::uint8_t, 64> luma_matrix{};
  std::array<std::uint8_t, 64> chroma_matrix{};

  // Reads the header at the start of `data`, which may run past the frame.
  static std::expected<FrameHeader, Error> parse(std::span<const std::uint8_t> data);

  std::size_t mb_width() const { return (std::size_t{width} + 15) / 16; }
  // Macroblock rows of one picture (one field of an interlaced frame).
  std::size_t mb_rows() const {
    return interlace_mode == 0 ? (std::size_t{height} + 15) / 16 : (std::size_t{height} + 31) / 32;
  }
  std::size_t pictures() const { return interlace_mode == 0 ? 1 : 2; }
};

// Widths in macroblocks of the slices of one row, left to right: full slices
// of 2^log2_slice_width first, then the rest as decreasing powers of two.
std::pmr::vector<std::size_t> row_slice_widths(
    std::size_t mb_width, unsigned log2_slice_width,
    std::pmr::memory_resource* memory = std::pmr::get_default_resource());

}  // namespace davud_video::prores::header
