#pragma once

// A decoded H.264 picture: 8-bit 4:2:0 planes cropped to the display size,
// with the order value it left the picture buffer under and the sequence's
// aspect ratio and colour description.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace davud_video::h264 {

struct Picture {
  std::vector<std::uint8_t> y;  // width x height, row after row
  std::vector<std::uint8_t> u;  // Cb, chroma_width x chroma_height
  std::vector<std::uint8_t> v;  // Cr, chroma_width x chroma_height
  std::size_t y_stride = 0;     // = width, or the lent frame's
  std::size_t uv_stride = 0;    // = chroma_width, or the lent frame's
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

  // A lent picture (Decoder::set_lending) holds the decoder's frame instead
  // of planes of its own, and keeps it from reuse for as long as it lives:
  // y, u and v stay empty, and its planes are the frame's from the crop on,
  // with rows y_stride and uv_stride apart.
  std::shared_ptr<const void> lent;
  std::span<const std::uint8_t> lent_y, lent_u, lent_v;

  // Each plane's samples from the first of the picture, its own or lent.
  std::span<const std::uint8_t> y_plane() const { return lent ? lent_y : std::span<const std::uint8_t>(y); }
  std::span<const std::uint8_t> u_plane() const { return lent ? lent_u : std::span<const std::uint8_t>(u); }
  std::span<const std::uint8_t> v_plane() const { return lent ? lent_v : std::span<const std::uint8_t>(v); }
};

}  // namespace davud_video::h264
