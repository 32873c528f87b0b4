#pragma once

// A decoded H.264 picture: 8-bit 4:2:0 planes cropped to the display size,
// with the order value it left the picture buffer under and the sequence's
// aspect ratio and colour description.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace davud_video::h264 {

struct Picture {
  std::vector<std::uint8_t> y;  // width x height, row after row
  std::vector<std::uint8_t> u;  // Cb, chroma_width x chroma_height
  std::vector<std::uint8_t> v;  // Cr, chroma_width x chroma_height
  std::size_t y_stride = 0;     // = width
  std::size_t uv_stride = 0;    // = chroma_width
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t chroma_width = 0;   // width - width / 2
  std::uint32_t chroma_height = 0;  // height - height / 2
  std::uint64_t tag = 0;            // the value given to decode with the access unit that started it
  std::int32_t poc = 0;             // picture order count it was output under
  std::uint16_t sar_width = 0;      // sample aspect ratio; 0:0 when the sequence has none
  std::uint16_t sar_height = 0;
  std::uint8_t colour_primaries = 2;  // colour description codes, 2 (unspecified) when absent
  std::uint8_t transfer_characteristic = 2;
  std::uint8_t matrix_coefficients = 2;
  bool full_range = false;  // video full-range flag, false when absent
  bool idr = false;         // an IDR picture
};

}  // namespace davud_video::h264
