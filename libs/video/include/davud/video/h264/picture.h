#pragma once

// A decoded H.264 picture: 8-bit 4:2:0 planes cropped to the display size.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace davud_video::h264 {

struct Picture {
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> cb;
  std::vector<std::uint8_t> cr;
  std::size_t y_stride = 0;  // = width
  std::size_t c_stride = 0;  // = width - width / 2
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t id = 0;      // the value given to decode with the access unit
  bool full_range = false;   // video full-range flag, false when absent
  std::uint8_t matrix = 2;   // matrix-coefficients code, 2 (unspecified) when absent
};

}  // namespace davud_video::h264
