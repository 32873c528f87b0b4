#pragma once

// A decoded ProRes frame: 16-bit samples scaled to the requested output depth.

#include <cstdint>
#include <vector>

namespace davud_video::prores {

enum class ChromaLayout {
  Yuv422,  // chroma width = width - width / 2
  Yuv444,  // chroma as wide as luma
};

struct Frame {
  std::vector<std::uint16_t> y;
  std::vector<std::uint16_t> cb;
  std::vector<std::uint16_t> cr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChromaLayout chroma = ChromaLayout::Yuv422;
  std::uint8_t matrix = 2;  // matrix-coefficients code of the frame header
};

}  // namespace davud_video::prores
