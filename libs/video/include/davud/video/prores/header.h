#pragma once

// The frame header at the start of one ProRes sample.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "davud/video/prores/error.h"

namespace davud_video::prores::header {

struct FrameHeader {
  std::uint32_t frame_size = 0;    // the whole frame, from the first size field
  std::uint16_t header_size = 0;   // of this frame header
  std::uint8_t version = 0;
  std::uint32_t creator = 0;       // the encoder's four-character code
  std::uint16_t width = 0;         // coded frame size
  std::uint16_t height = 0;
  std::uint8_t chroma_format = 2;  // 2: 4:2:2, 3: 4:4:4
  std::uint8_t interlace_mode = 0;
  std::uint8_t aspect_ratio = 0;
  std::uint8_t frame_rate = 0;
  std::uint8_t color_primaries = 0;
  std::uint8_t transfer_characteristic = 0;
  std::uint8_t matrix_coefficients = 2;
  std::uint8_t alpha_channel_type = 0;
  std::optional<std::array<std::uint8_t, 64>> luma_quant;
  std::optional<std::array<std::uint8_t, 64>> chroma_quant;

  static std::expected<FrameHeader, Error> parse(std::span<const std::uint8_t> data);
};

}  // namespace davud_video::prores::header
