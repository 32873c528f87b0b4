/*
 * Reads a frame's big-endian header into a FrameHeader and, separately, splits a macroblock row
 * into slice widths. The parse checks sizes before it reads what they cover, takes the fixed
 * fields, then the optional luma and chroma matrices in that order. Any failure returns an Error
 * and no header.
 */
#include "davud/video/prores/header.h"

#include <algorithm>
#include <cstring>

namespace davud_video::prores::header {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

constexpr std::size_t fixed_header = 20;  // bytes 8 to 27
constexpr std::size_t matrix_bytes = 64;

}  // namespace

std::expected<FrameHeader, Error> FrameHeader::parse(std::span<const std::uint8_t> data) {
  if (data.size() < 28) return std::unexpected(Error::truncated());
  if (std::memcmp(data.data() + 4, "icpf", 4) != 0)
    return std::unexpected(Error::invalid("missing 'icpf' frame identifier"));
  FrameHeader h;
  h.frame_size = be32(data.data());
  // Data longer than the frame is accepted; only a frame that claims more bytes than were given is
  // truncated.
  if (h.frame_size < 28 || h.frame_size > data.size()) return std::unexpected(Error::truncated());
  h.header_size = be16(data.data() + 8);
  // The header size counts from offset 8, hence the 8 added before comparing it with the whole
  // frame.
  if (h.header_size < fixed_header || std::size_t{h.header_size} + 8 > h.frame_size)
    return std::unexpected(Error::invalid("bad frame header size"));
  h.picture_offset = 8 + std::size_t{h.header_size};

  // Every field below lies within the 20 fixed bytes, which the checks above
  // place inside the frame.
  const std::uint8_t* b = data.data();
  h.version = b[11];
  std::copy(b + 12, b + 16, h.encoder_id.begin());
  h.width = be16(b + 16);
  h.height = be16(b + 18);
  const unsigned chroma_format = b[20] >> 6;
  if (chroma_format != 2 && chroma_format != 3) return std::unexpected(Error::unsupported("chroma format"));
  h.chroma_444 = chroma_format == 3;
  h.interlace_mode = (b[20] >> 2) & 3;
  if (h.interlace_mode == 3) return std::unexpected(Error::invalid("interlace mode"));
  h.aspect_ratio = b[21] >> 4;
  h.frame_rate_code = b[21] & 15;
  h.colour_primaries = b[22];
  h.transfer_characteristic = b[23];
  h.matrix_coefficients = b[24];
  h.alpha_type = b[25] & 15;
  if (h.alpha_type >= 3) return std::unexpected(Error::unsupported("alpha channel type"));
  h.luma_matrix_loaded = (b[27] >> 1) & 1;
  h.chroma_matrix_loaded = b[27] & 1;

  h.luma_matrix.fill(4);
  std::size_t position = fixed_header;  // counted from offset 8
  if (h.luma_matrix_loaded) {
    if (h.frame_size < 8 + fixed_header + matrix_bytes) return std::unexpected(Error::truncated());
    std::copy(b + 28, b + 28 + matrix_bytes, h.luma_matrix.begin());
    position += matrix_bytes;
  }
  // Without a matrix of its own, chroma uses the luma one, whether loaded or the flat default of
  // 4.
  h.chroma_matrix = h.luma_matrix;
  if (h.chroma_matrix_loaded) {
    // The chroma matrix starts at byte 92 after a loaded luma matrix, otherwise at byte 28.
    if (position + matrix_bytes > h.frame_size - 8) return std::unexpected(Error::truncated());
    std::copy(b + 8 + position, b + 8 + position + matrix_bytes, h.chroma_matrix.begin());
    position += matrix_bytes;
  }
  // With both matrices loaded the header must declare at least 20 + 64 + 64 = 148 bytes.
  if (position > h.header_size) return std::unexpected(Error::invalid("quantisation matrices exceed frame header"));
  const auto has_zero = [](const std::array<std::uint8_t, 64>& m) { return std::ranges::find(m, 0) != m.end(); };
  if (has_zero(h.luma_matrix) || has_zero(h.chroma_matrix))
    return std::unexpected(Error::invalid("zero quantisation matrix entry"));
  if (h.width == 0 || h.height == 0) return std::unexpected(Error::invalid("zero frame dimension"));
  return h;
}

std::pmr::vector<std::size_t> row_slice_widths(std::size_t mb_width, unsigned log2_slice_width,
                                               std::pmr::memory_resource* memory) {
  const std::size_t w = std::size_t{1} << log2_slice_width;
  std::pmr::vector<std::size_t> widths(memory);
  std::size_t remainder = mb_width % w;
  // The remainder is below 2^log2_slice_width, so it splits into at most log2_slice_width smaller
  // powers of two.
  widths.reserve(mb_width / w + log2_slice_width);
  widths.assign(mb_width / w, w);
  // Takes the remainder's binary digits from the top: 45 macroblocks at width 8 give five slices
  // of 8, then 4 and 1.
  for (std::size_t f = w; remainder != 0;) {
    f /= 2;
    if (remainder >= f) {
      widths.push_back(f);
      remainder -= f;
    }
  }
  return widths;
}

}  // namespace davud_video::prores::header
