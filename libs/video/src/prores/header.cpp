// Stand-in ProRes frame header reader: the size fields and the picture size.
// The real decoder replaces this file behind the same interface.

#include "davud/video/prores/header.h"

namespace davud_video::prores::header {

std::expected<FrameHeader, Error> FrameHeader::parse(std::span<const std::uint8_t> data) {
  if (data.size() < 28) return std::unexpected(Error::truncated());
  const auto be16 = [&](std::size_t at) { return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]); };
  const auto be32 = [&](std::size_t at) { return (std::uint32_t{be16(at)} << 16) | be16(at + 2); };
  if (be32(4) != 0x69637066) return std::unexpected(Error::invalid("missing frame identifier"));
  FrameHeader header;
  header.frame_size = be32(0);
  header.header_size = be16(8);
  header.version = static_cast<std::uint8_t>(be16(10));
  header.creator = be32(12);
  header.width = be16(16);
  header.height = be16(18);
  header.chroma_format = static_cast<std::uint8_t>(data[20] >> 6);
  header.interlace_mode = static_cast<std::uint8_t>((data[20] >> 2) & 3);
  header.aspect_ratio = static_cast<std::uint8_t>(data[21] >> 4);
  header.frame_rate = static_cast<std::uint8_t>(data[21] & 15);
  header.color_primaries = data[22];
  header.transfer_characteristic = data[23];
  header.matrix_coefficients = data[24];
  header.alpha_channel_type = static_cast<std::uint8_t>(data[25] & 15);
  return header;
}

}  // namespace davud_video::prores::header
