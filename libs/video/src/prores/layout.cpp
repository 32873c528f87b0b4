// Where the pictures and slices of a frame lie.

#include "davud/video/prores/decode.h"

namespace davud_video::prores::decode {

namespace {

// Finds where each picture of a frame and each of its slices lies, without decoding them.
// lay_out_pictures starts at the header's picture_offset and steps from picture to picture by the
// size each one declares, reading its slice table on the way. Each slice ends up as an offset from
// the start of data and a size, both checked against the picture's end. The checks use frame_size,
// so data has to hold at least that many bytes.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::size_t be16(const std::uint8_t* p) { return std::size_t{p[0]} << 8 | p[1]; }

}  // namespace

std::expected<std::pmr::vector<PictureLayout>, Error> lay_out_pictures(std::span<const std::uint8_t> data,
                                                                       const header::FrameHeader& header,
                                                                       std::pmr::memory_resource* memory) {
  const std::size_t frame_size = header.frame_size;
  const std::size_t mb_rows = header.mb_rows();
  std::pmr::vector<PictureLayout> pictures(memory);
  pictures.reserve(header.pictures());
  std::size_t position = header.picture_offset;
  for (std::size_t p = 0; p < header.pictures(); ++p) {
    // The first test keeps the subtraction from wrapping; eight bytes are the least a picture
    // header takes.
    if (position > frame_size || frame_size - position < 8) return std::unexpected(Error::truncated());
    const std::uint8_t* ph = data.data() + position;
    const std::size_t header_size = ph[0] >> 3;
    // The top five bits hold the header size, so a first byte under 64 means fewer than 8 bytes.
    if (ph[0] < 64 || frame_size - position < header_size)
      return std::unexpected(Error::invalid("bad picture header size"));
    const std::size_t picture_size = be32(ph + 1);
    // With both bounds held, table cannot pass picture_end, and the subtraction in the table check
    // below cannot wrap.
    if (picture_size < header_size || picture_size > frame_size - position)
      return std::unexpected(Error::truncated());
    const std::size_t picture_end = position + picture_size;

    PictureLayout layout{Picture{std::pmr::vector<std::pair<std::size_t, std::size_t>>(memory), 0},
                         header::row_slice_widths(header.mb_width(), (ph[7] >> 4) & 3, memory)};
    const std::size_t slice_count = layout.row_widths.size() * mb_rows;
    const std::size_t declared = be16(ph + 5);
    // A declared count of 0 is accepted, and the count from the geometry is used.
    if (declared != 0 && declared != slice_count)
      return std::unexpected(Error::invalid("slice count does not match frame geometry"));
    const std::size_t table = position + header_size;
    if (slice_count * 2 > picture_end - table) return std::unexpected(Error::truncated());
    std::size_t start = table + slice_count * 2;
    layout.picture.slices.reserve(slice_count);
    for (std::size_t i = 0; i < slice_count; ++i) {
      const std::size_t size = be16(data.data() + table + 2 * i);
      // start never passes picture_end, because each size is checked before it is added.
      if (size < 6 || size > picture_end - start) return std::unexpected(Error::truncated());
      layout.picture.slices.emplace_back(start, size);
      start += size;
    }
    const bool lower_field_first = header.interlace_mode == 2;
    // Mode 2 gives the first picture line offset 1 and the second 0; other interlaced modes give
    // 0, then 1.
    layout.picture.line_offset = header.interlace_mode == 0 ? 0 : (p == 1) != lower_field_first ? 1 : 0;
    pictures.push_back(std::move(layout));
    position = picture_end;
  }
  return pictures;
}

}  // namespace davud_video::prores::decode
