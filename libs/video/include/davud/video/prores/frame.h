#pragma once
// A decoded ProRes frame: 16-bit planes at the depth the caller chose. The
// caller owns it and may reuse it for a whole stream; its buffers keep their
// capacity from frame to frame.

#include <cstdint>
#include <optional>
#include <vector>

namespace davud_video::prores {

struct Frame {
  // width x height samples, rows without gaps.
  std::vector<std::uint16_t> y;
  // chroma width x height each: chroma width is the width for 4:4:4 and
  // (width + 1) / 2 for 4:2:2; chroma always has every line.
  std::vector<std::uint16_t> cb;
  std::vector<std::uint16_t> cr;
  // width x height, present exactly when the frame carries alpha.
  std::optional<std::vector<std::uint16_t>> alpha;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool chroma_444 = false;
  // 0 progressive, 1 top field first, 2 bottom field first; the lines of an
  // interlaced frame are stored in frame order, the fields interleaved.
  std::uint8_t interlace_mode = 0;
  std::uint8_t bit_depth = 10;
  std::uint8_t colour_primaries = 1;
  std::uint8_t transfer_characteristic = 1;
  std::uint8_t matrix_coefficients = 1;
  std::uint8_t aspect_ratio = 0;
  std::uint8_t frame_rate_code = 0;

  std::uint32_t chroma_width() const { return chroma_444 ? width : (width + 1) / 2; }
};

// A frame decoded at depth 8 for display, one byte a sample: depth-8 samples
// lie within 1 to 254, so each is the sample a Frame decoded at output depth 8
// holds. Alpha is decoded (a damaged alpha still fails the frame) but not
// kept. Reused like a Frame.
struct Frame8 {
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> cb;
  std::vector<std::uint8_t> cr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool chroma_444 = false;
  std::uint8_t interlace_mode = 0;
  std::uint8_t matrix_coefficients = 1;

  std::uint32_t chroma_width() const { return chroma_444 ? width : (width + 1) / 2; }
};

}  // namespace davud_video::prores
