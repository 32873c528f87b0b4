#pragma once

// JPEG pictures through libjpeg-turbo: 8-bit RGBA out, 8-bit RGB or RGBA in.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace davud_video::jpeg {

inline constexpr std::uint64_t max_pixels = 67'108'864;

struct Decoded {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The header is read first: a picture above max_pixels is refused as
// "picture too large" before anything is decompressed. A picture the
// decoder only warns about (premature end of data, extraneous bytes) is
// returned as decoded; fatal failures carry the decoder's text.
std::expected<Decoded, std::string> decode_rgba(std::span<const std::uint8_t> data);

// A complete JPEG file from RGB bytes (width × height × 3) at the given quality.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgb(std::span<const std::uint8_t> rgb,
                                                                 std::uint32_t width, std::uint32_t height,
                                                                 int quality);

// The same file from RGBA bytes (width × height × 4), alpha ignored: the
// bytes encode_rgb gives for the picture's RGB, without a copy of it.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  int quality);

}  // namespace davud_video::jpeg
