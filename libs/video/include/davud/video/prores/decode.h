#pragma once

// Decoding one ProRes sample into planes.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "davud/video/prores/error.h"
#include "davud/video/prores/frame.h"

namespace davud_video::prores::decode {

struct DecodeOptions {
  std::optional<std::uint8_t> output_depth;  // 8 to 16; the stream's own depth when absent
  bool parallel = false;                     // decode slices on the shared data-parallel pool
};

std::expected<Frame, Error> decode_frame_with(std::span<const std::uint8_t> data, const DecodeOptions& options);

}  // namespace davud_video::prores::decode
