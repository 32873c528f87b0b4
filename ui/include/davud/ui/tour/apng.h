#pragma once
// The feature tour's clips are animated PNGs. Our reader cuts the file into
// its chunks, rebuilds each frame as a plain PNG for libpng to decode, and
// composes the frames on a full canvas with their blend and dispose
// operations, looping without end.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace davud_ui::tour {

// Straight (not premultiplied) RGBA, row after row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const Image&, const Image&) = default;
};

struct Frame {
  Image canvas;
  std::uint32_t delay_ms = 0;
};

// One PNG (any colour type) decoded to RGBA by libpng.
std::expected<Image, std::string> decode_png(std::span<const std::uint8_t> bytes);

// A frame's display time in whole milliseconds, held to 20 ... 500.
std::uint32_t delay_ms(std::uint16_t numerator, std::uint16_t denominator);

// Each channel times alpha / 255, rounded.
std::vector<std::uint8_t> premultiplied(const Image& image);

class Animation {
 public:
  // The header and the chunk layout; frames are decoded on demand.
  static std::expected<Animation, std::string> open(std::span<const std::uint8_t> bytes);

  bool animated() const { return !controls_.empty(); }
  std::size_t frame_count() const { return controls_.empty() ? 1 : controls_.size(); }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The next frame on the full canvas; after the last, the first again.
  std::expected<Frame, std::string> next();

  struct Control {
    std::uint32_t width = 0, height = 0, x = 0, y = 0;
    std::uint16_t delay_num = 0, delay_den = 0;
    std::uint8_t dispose = 0, blend = 0;
    std::vector<std::uint8_t> data;  // the frame's zlib stream
  };

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> ihdr_;
  std::vector<std::vector<std::uint8_t>> shared_;  // whole chunks before the image data (PLTE, tRNS, ...)
  std::vector<std::uint8_t> still_;                // IDAT data when not animated
  std::vector<Control> controls_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::size_t at_ = 0;
  Image canvas_;
  Image before_;  // the canvas before the last frame, for "dispose to previous"
};

}  // namespace davud_ui::tour
