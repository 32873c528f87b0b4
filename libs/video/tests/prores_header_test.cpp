// Frame header parsing, slice layout and the cut of a row into slices.

#include <gtest/gtest.h>

#include <functional>

#include "davud/video/prores/decode.h"
#include "davud/video/prores/header.h"
#include "prores_builder.h"

namespace prores_header_test_detail {

using namespace davud_video::prores;
using header::FrameHeader;
using prores_test::Bytes;

Bytes plain_header(const prores_test::HeaderFields& f = {}) {
  Bytes b = prores_test::frame_header(f);
  return prores_test::finish(b);
}

TEST(ProresHeader, ReadsEveryField) {
  prores_test::HeaderFields f;
  f.width = 1920;
  f.height = 1080;
  f.chroma_format = 3;
  f.interlace_mode = 2;
  f.alpha_type = 2;
  f.primaries = 9;
  f.transfer = 16;
  f.matrix = 6;
  f.aspect = 1;
  f.frame_rate = 5;
  Bytes b = plain_header(f);
  b[11] = 0xAB;  // any version
  const auto h = FrameHeader::parse(b);
  ASSERT_TRUE(h.has_value()) << h.error().to_string();
  EXPECT_EQ(h->frame_size, b.size());
  EXPECT_EQ(h->header_size, 20);
  EXPECT_EQ(h->picture_offset, 28u);
  EXPECT_EQ(h->version, 0xAB);
  EXPECT_EQ(h->encoder_id, (std::array<std::uint8_t, 4>{'t', 'e', 's', 't'}));
  EXPECT_EQ(h->width, 1920);
  EXPECT_EQ(h->height, 1080);
  EXPECT_TRUE(h->chroma_444);
  EXPECT_EQ(h->interlace_mode, 2);
  EXPECT_EQ(h->aspect_ratio, 1);
  EXPECT_EQ(h->frame_rate_code, 5);
  EXPECT_EQ(h->colour_primaries, 9);
  EXPECT_EQ(h->transfer_characteristic, 16);
  EXPECT_EQ(h->matrix_coefficients, 6);
  EXPECT_EQ(h->alpha_type, 2);
  EXPECT_FALSE(h->luma_matrix_loaded);
  EXPECT_FALSE(h->chroma_matrix_loaded);
  for (auto v : h->luma_matrix) EXPECT_EQ(v, 4);
  for (auto v : h->chroma_matrix) EXPECT_EQ(v, 4);
}

struct HeaderCase {
  const char* name;
  std::function<void(Bytes&)> mutate;
  std::optional<std::string> error;  // display text; none means it parses
};

TEST(ProresHeader, ChecksInOrder) {
  const auto set16 = [](Bytes& b, std::size_t at, std::size_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
  };
  const std::string truncated = "truncated ProRes data";
  const std::vector<HeaderCase> cases = {
      {"27 bytes", [](Bytes& b) { b.resize(27); }, truncated},
      {"bad identifier, whatever the size", [](Bytes& b) { b[7] = 'g'; prores_test::set32(b, 0, 1000000); },
       "invalid ProRes data: missing 'icpf' frame identifier"},
      {"identifier's first byte", [](Bytes& b) { b[4] = 'I'; }, "invalid ProRes data: missing 'icpf' frame identifier"},
      {"frame size beyond the data", [](Bytes& b) { prores_test::set32(b, 0, b.size() + 1); }, truncated},
      {"frame size below 28", [](Bytes& b) { prores_test::set32(b, 0, 27); }, truncated},
      {"data longer than the frame", [](Bytes& b) { b.resize(b.size() + 10, 0xFF); }, std::nullopt},
      {"header size 19", [&](Bytes& b) { set16(b, 8, 19); }, "invalid ProRes data: bad frame header size"},
      {"header beyond the frame", [&](Bytes& b) { set16(b, 8, b.size() - 7); },
       "invalid ProRes data: bad frame header size"},
      {"header to the frame's end", [&](Bytes& b) { set16(b, 8, b.size() - 8); }, std::nullopt},
      {"chroma 4:2:0", [](Bytes& b) { b[20] = 1 << 6; }, "unsupported ProRes feature: chroma format"},
      {"chroma 0", [](Bytes& b) { b[20] = 0; }, "unsupported ProRes feature: chroma format"},
      {"interlace mode 3", [](Bytes& b) { b[20] = 2 << 6 | 3 << 2; }, "invalid ProRes data: interlace mode"},
      {"reserved bits ignored", [](Bytes& b) { b[20] = 2 << 6 | 0x33; b[25] = 0xF0; b[26] = 0xFF; b[27] = 0xFC; },
       std::nullopt},
      {"alpha type 3", [](Bytes& b) { b[25] = 3; }, "unsupported ProRes feature: alpha channel type"},
      {"alpha type 4", [](Bytes& b) { b[25] = 4; }, "unsupported ProRes feature: alpha channel type"},
      {"width 0", [&](Bytes& b) { set16(b, 16, 0); }, "invalid ProRes data: zero frame dimension"},
      {"height 0", [&](Bytes& b) { set16(b, 18, 0); }, "invalid ProRes data: zero frame dimension"},
      {"width 0 after chroma", [&](Bytes& b) { set16(b, 16, 0); b[20] = 0; },
       "unsupported ProRes feature: chroma format"},
      {"luma flag, header 20, frame long enough", [](Bytes& b) { b[27] = 2; b.resize(92); prores_test::set32(b, 0, 92); },
       "invalid ProRes data: quantisation matrices exceed frame header"},
      {"luma flag, frame 91 bytes", [](Bytes& b) { b[27] = 2; b.resize(91); prores_test::set32(b, 0, 91); }, truncated},
      {"chroma flag, frame too short", [](Bytes& b) { b[27] = 1; b.resize(91); prores_test::set32(b, 0, 91); },
       truncated},
  };
  for (const auto& c : cases) {
    Bytes b = plain_header();
    c.mutate(b);
    const auto h = FrameHeader::parse(b);
    if (c.error) {
      ASSERT_FALSE(h.has_value()) << c.name;
      EXPECT_EQ(h.error().to_string(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(h.has_value()) << c.name << ": " << h.error().to_string();
    }
  }
}

TEST(ProresHeader, QuantisationMatrices) {
  std::vector<std::uint8_t> luma(64), chroma(64);
  for (int i = 0; i < 64; ++i) {
    luma[i] = std::uint8_t(i + 1);
    chroma[i] = std::uint8_t(200 - i);
  }
  {
    prores_test::HeaderFields f;
    f.luma_matrix = luma;
    const auto h = FrameHeader::parse(plain_header(f));
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(h->luma_matrix_loaded);
    EXPECT_TRUE(std::ranges::equal(h->luma_matrix, luma));
    EXPECT_TRUE(std::ranges::equal(h->chroma_matrix, luma)) << "chroma follows the loaded luma matrix";
  }
  {
    prores_test::HeaderFields f;
    f.chroma_matrix = chroma;
    const auto h = FrameHeader::parse(plain_header(f));
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(std::ranges::equal(h->chroma_matrix, chroma)) << "read from offset 28";
    for (auto v : h->luma_matrix) EXPECT_EQ(v, 4);
  }
  {
    prores_test::HeaderFields f;
    f.luma_matrix = luma;
    f.chroma_matrix = chroma;
    f.extra_header_bytes = 5;
    const auto h = FrameHeader::parse(plain_header(f));
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(std::ranges::equal(h->luma_matrix, luma));
    EXPECT_TRUE(std::ranges::equal(h->chroma_matrix, chroma));
    EXPECT_EQ(h->picture_offset, 8u + 20 + 128 + 5);
  }
  for (const bool in_luma : {true, false}) {
    prores_test::HeaderFields f;
    f.luma_matrix = luma;
    f.chroma_matrix = chroma;
    (in_luma ? *f.luma_matrix : *f.chroma_matrix)[37] = 0;
    const auto h = FrameHeader::parse(plain_header(f));
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error().to_string(), "invalid ProRes data: zero quantisation matrix entry");
  }
}

TEST(ProresHeader, RowSliceWidths) {
  struct Case {
    std::size_t mb_width;
    unsigned log2;
    std::vector<std::size_t> widths;
  };
  const std::vector<Case> cases = {
      {120, 3, std::vector<std::size_t>(15, 8)},
      {63, 3, {8, 8, 8, 8, 8, 8, 8, 4, 2, 1}},
      {5, 3, {4, 1}},
      {5, 0, {1, 1, 1, 1, 1}},
      {7, 2, {4, 2, 1}},
      {6, 1, {2, 2, 2}},
      {3, 3, {2, 1}},
      {0, 3, {}},
      {0, 0, {}},
  };
  for (const auto& c : cases) {
    const auto w = header::row_slice_widths(c.mb_width, c.log2);
    EXPECT_EQ(std::vector<std::size_t>(w.begin(), w.end()), c.widths) << c.mb_width << " " << c.log2;
  }
}

TEST(ProresHeader, GeometryOf1080) {
  prores_test::HeaderFields f;
  f.width = 1920;
  f.height = 1080;
  auto h = FrameHeader::parse(plain_header(f));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->mb_width(), 120u);
  EXPECT_EQ(h->mb_rows(), 68u);
  EXPECT_EQ(h->pictures(), 1u);
  f.interlace_mode = 1;
  h = FrameHeader::parse(plain_header(f));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->mb_rows(), 34u);
  EXPECT_EQ(h->pictures(), 2u);
}

// --- Picture layout -------------------------------------------------------

// A 48 x 32 frame (3 macroblocks, 2 rows): log2 1 gives rows of 2 + 1.
Bytes layout_frame(unsigned interlace_mode = 0, std::size_t declared = 0) {
  prores_test::HeaderFields f;
  f.width = 48;
  f.height = interlace_mode ? 64 : 32;
  f.interlace_mode = interlace_mode;
  Bytes b = prores_test::frame_header(f);
  std::vector<Bytes> slices;
  for (int i = 0; i < 4; ++i) slices.push_back(Bytes(6 + i, std::uint8_t(i)));
  for (std::size_t p = 0; p < (interlace_mode ? 2u : 1u); ++p) prores_test::append_picture(b, slices, 1, declared);
  return prores_test::finish(b);
}

std::expected<std::pmr::vector<decode::PictureLayout>, Error> lay_out(const Bytes& b) {
  const auto h = FrameHeader::parse(b);
  if (!h) return std::unexpected(h.error());
  return decode::lay_out_pictures(b, *h);
}

TEST(ProresLayout, SlicesOfAFrame) {
  const Bytes b = layout_frame();
  const auto pictures = lay_out(b);
  ASSERT_TRUE(pictures.has_value()) << pictures.error().to_string();
  ASSERT_EQ(pictures->size(), 1u);
  const auto& p = (*pictures)[0];
  EXPECT_EQ(std::vector<std::size_t>(p.row_widths.begin(), p.row_widths.end()), (std::vector<std::size_t>{2, 1}));
  ASSERT_EQ(p.picture.slices.size(), 4u);
  std::size_t start = 28 + 8 + 8;  // frame header, picture header, 4 table entries
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.picture.slices[i].first, start);
    EXPECT_EQ(p.picture.slices[i].second, 6 + i);
    EXPECT_EQ(b[start], i);
    start += 6 + i;
  }
  EXPECT_EQ(p.picture.line_offset, 0u);
}

TEST(ProresLayout, FieldOrder) {
  for (const auto& [mode, first, second] : std::vector<std::tuple<unsigned, std::size_t, std::size_t>>{{1, 0, 1}, {2, 1, 0}}) {
    const auto pictures = lay_out(layout_frame(mode));
    ASSERT_TRUE(pictures.has_value()) << pictures.error().to_string();
    ASSERT_EQ(pictures->size(), 2u);
    EXPECT_EQ((*pictures)[0].picture.line_offset, first);
    EXPECT_EQ((*pictures)[1].picture.line_offset, second);
    EXPECT_GT((*pictures)[1].picture.slices[0].first, (*pictures)[0].picture.slices[3].first);
  }
}

TEST(ProresLayout, Refusals) {
  const std::size_t picture = 28;
  const std::string truncated = "truncated ProRes data";
  struct Case {
    const char* name;
    std::function<void(Bytes&)> mutate;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"declared count right", [](Bytes& b) { b = layout_frame(0, 4); }, std::nullopt},
      {"declared count off by one", [](Bytes& b) { b = layout_frame(0, 5); },
       "invalid ProRes data: slice count does not match frame geometry"},
      {"picture header 7", [&](Bytes& b) { b[picture] = 0x38; }, "invalid ProRes data: bad picture header size"},
      {"picture header 0x40 accepted", [&](Bytes& b) { b[picture] = 0x40 | 7; }, std::nullopt},
      {"fewer than 8 bytes left", [&](Bytes& b) { b.resize(picture + 7); b = prores_test::finish(b); }, truncated},
      {"no picture at all", [&](Bytes& b) { b.resize(picture); b = prores_test::finish(b); }, truncated},
      {"picture header beyond the frame",
       [&](Bytes& b) { b.resize(picture + 20); b[picture] = 31 << 3; b = prores_test::finish(b); },
       "invalid ProRes data: bad picture header size"},
      {"picture size beyond the frame", [&](Bytes& b) { prores_test::set32(b, picture + 1, b.size() - picture + 1); },
       truncated},
      {"picture size below its header", [&](Bytes& b) { prores_test::set32(b, picture + 1, 7); }, truncated},
      {"slice size 5", [&](Bytes& b) { b[picture + 8 + 1] = 5; }, truncated},
      {"last slice past the picture", [&](Bytes& b) { b[picture + 8 + 7] = 10; }, truncated},
      {"table past the picture", [&](Bytes& b) { prores_test::set32(b, picture + 1, 8 + 7); }, truncated},
  };
  for (const auto& c : cases) {
    Bytes b = layout_frame();
    c.mutate(b);
    const auto pictures = lay_out(b);
    if (c.error) {
      ASSERT_FALSE(pictures.has_value()) << c.name;
      EXPECT_EQ(pictures.error().to_string(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(pictures.has_value()) << c.name << ": " << pictures.error().to_string();
    }
  }
}

TEST(ProresLayout, SecondFieldTruncated) {
  Bytes b = layout_frame(1);
  b.resize(b.size() - 3);
  b = prores_test::finish(b);
  const auto pictures = lay_out(b);
  ASSERT_FALSE(pictures.has_value());
  EXPECT_EQ(pictures.error().to_string(), "truncated ProRes data");
}

TEST(ProresError, Display) {
  EXPECT_EQ(Error::corrupt_slice(1, 17).to_string(), "corrupt slice 17 in picture 1");
  EXPECT_EQ(Error::truncated().to_string(), "truncated ProRes data");
  EXPECT_EQ(Error::invalid("interlace mode").to_string(), "invalid ProRes data: interlace mode");
  EXPECT_EQ(Error::unsupported("frame size").to_string(), "unsupported ProRes feature: frame size");
}

}  // namespace prores_header_test_detail
