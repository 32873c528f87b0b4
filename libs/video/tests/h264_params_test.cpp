// Parameter sets written bit by bit: limits, defaults, refusals and the
// sizes derived from them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "davud/video/h264/error.hpp"
#include "davud/video/h264/params.hpp"
#include "bit_writer.h"

namespace h264_params_test_detail {

using namespace davud_video::h264::params;
using h264_test::BitWriter;

// Tests for reading parameter sets: each one starts from the field values here, which describe an
// 8-bit 4:2:0 High profile picture of 11 x 9 macroblocks, and changes only what it is about.
// sps_rbsp turns the fields into payload bytes, Sps::parse reads them back, and the test compares
// derived values or the exact error text. The picture parameter set is written by hand instead,
// and is parsed against a table of sequence sets, first empty and then filled.
struct SpsFields {
  uint8_t profile = 100, constraints = 0, level = 40;
  uint32_t id = 0, chroma_format_idc = 1;
  bool separate_planes = false;
  uint32_t depth_luma_minus8 = 0, depth_chroma_minus8 = 0;
  std::optional<std::vector<int>> first_list_deltas;  // scaling list 0 only, others absent
  uint32_t max_refs = 4;
  uint32_t width_mbs = 11, height_map_units = 9;
  bool frame_mbs_only = true;
  std::optional<std::array<uint32_t, 4>> crop;  // left, right, top, bottom
};

// The writes follow the syntax order of the standard. Nothing in the payload marks where an
// element begins, so one bit too many or too few shifts all that follows. Both sizes must be at
// least 1, as they are stored minus one and an unsigned 0 would wrap.
std::vector<uint8_t> sps_rbsp(const SpsFields& f) {
  BitWriter w;
  w.bits(f.profile, 8);
  w.bits(f.constraints, 8);
  w.bits(f.level, 8);
  w.ue(f.id);
  // For a profile outside these four the chroma, depth and scaling fields of f are left out of the
  // payload, whatever they hold.
  if (f.profile == 100 || f.profile == 110 || f.profile == 122 || f.profile == 244) {
    w.ue(f.chroma_format_idc);
    if (f.chroma_format_idc == 3) w.bit(f.separate_planes);
    w.ue(f.depth_luma_minus8);
    w.ue(f.depth_chroma_minus8);
    w.bit(0);  // no transform bypass
    w.bit(f.first_list_deltas.has_value());
    if (f.first_list_deltas) {
      // The list's present flag, its deltas, then seven absent lists: eight flags in all, which is
      // the count for chroma formats other than 4:4:4. The caller gives exactly as many deltas as
      // a parser reads, at most 16, and fewer when a scale of 0 ends the list.
      w.bit(1);
      for (int d : *f.first_list_deltas) w.se(d);
      for (int i = 1; i < 8; ++i) w.bit(0);
    }
  }
  w.ue(0);  // log2_max_frame_num_minus4
  w.ue(0);  // pic_order_cnt_type
  w.ue(2);  // log2_max_pic_order_cnt_lsb_minus4
  w.ue(f.max_refs);
  w.bit(0);
  w.ue(f.width_mbs - 1);
  w.ue(f.height_map_units - 1);
  w.bit(f.frame_mbs_only);
  // mb_adaptive_frame_field_flag is in the syntax only when frame_mbs_only is 0.
  if (!f.frame_mbs_only) w.bit(0);
  // Has to be 1 when frame_mbs_only is 0, so the constant suits both kinds of stream.
  w.bit(1);  // direct_8x8_inference_flag
  w.bit(f.crop.has_value());
  if (f.crop)
    for (uint32_t v : *f.crop) w.ue(v);
  w.bit(0);  // no VUI
  return w.finish();
}

// A successful parse gives an empty string, so comparing with a message also fails when the input
// is wrongly accepted.
std::string text(const davud_video::h264::error::Result<Sps>& r) { return r ? "" : r.error().to_string(); }

TEST(H264Sps, ShortAndOutOfRangeInputs) {
  const auto full = sps_rbsp({});
  // Two bytes end before the level; three hold the level but no bit of the id.
  EXPECT_EQ(text(Sps::parse(std::span(full).first(2))), "bitstream error: unexpected end of bitstream");
  EXPECT_EQ(text(Sps::parse(std::span(full).first(3))), "bitstream error: unexpected end of bitstream");
  SpsFields f;
  // Ids run from 0 to 31, so this is the first one refused.
  f.id = 32;
  EXPECT_EQ(text(Sps::parse(sps_rbsp(f))), "invalid bitstream: seq_parameter_set_id 32 out of range");
}

TEST(H264Sps, MainProfileTakesDefaultsWithoutReadingThem) {
  SpsFields f;
  f.profile = 77;
  auto s = Sps::parse(sps_rbsp(f));
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->chroma_format_idc, 1u);
  EXPECT_EQ(s->bit_depth_luma, 8u);
  EXPECT_EQ(s->bit_depth_chroma, 8u);
  EXPECT_EQ(s->scaling_matrices, ScalingMatrices::flat());
  EXPECT_TRUE(s->check_supported());
}

TEST(H264Sps, RefusalsComeFromTheSupportCheckNotTheParser) {
  struct Case {
    SpsFields fields;
    std::string refusal;
  };
  SpsFields separate;
  // The profile stays 100, so the case also expects the parser not to tie this chroma format to a
  // profile.
  separate.chroma_format_idc = 3;
  separate.separate_planes = true;
  SpsFields ten_bit;
  ten_bit.profile = 110;
  ten_bit.depth_luma_minus8 = 2;
  SpsFields interlaced;
  interlaced.frame_mbs_only = false;
  interlaced.width_mbs = 120;
  // Without frame_mbs_only a map unit covers two macroblock rows, so this is 136 rows.
  interlaced.height_map_units = 68;
  const Case cases[] = {
      {separate, "unsupported: chroma_format_idc 3 (only 4:2:0 is implemented)"},
      {ten_bit, "unsupported: bit depth luma 10 chroma 8 (only 8-bit is implemented)"},
      {interlaced, "unsupported: interlaced (field / MBAFF) coding"},
  };
  for (const auto& c : cases) {
    auto s = Sps::parse(sps_rbsp(c.fields));
    ASSERT_TRUE(s) << s.error().to_string();
    auto r = s->check_supported();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), c.refusal);
  }
}

TEST(H264Sps, PictureSizeLimitsAndCropping) {
  SpsFields big;
  // The bound is inclusive: 1024 x 256 = 262144 macroblocks pass, one more row is refused.
  big.width_mbs = 1024;
  big.height_map_units = 256;
  EXPECT_TRUE(Sps::parse(sps_rbsp(big)));
  big.height_map_units = 257;
  EXPECT_EQ(text(Sps::parse(sps_rbsp(big))), "invalid bitstream: picture too large");

  SpsFields hd;
  hd.width_mbs = 120;
  hd.height_map_units = 68;
  // Crop offsets count two luma samples in 4:2:0 frames: 68 x 16 = 1088 lines, less 4 x 2, leaves
  // 1080.
  hd.crop = std::array<uint32_t, 4>{0, 0, 0, 4};
  auto s = Sps::parse(sps_rbsp(hd));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->crop_rect(), (CropRect{0, 0, 1920, 1080}));
  // 544 x 2 = 1088 would leave no line at all.
  hd.crop = std::array<uint32_t, 4>{0, 0, 0, 544};
  EXPECT_EQ(text(Sps::parse(sps_rbsp(hd))), "invalid bitstream: frame cropping exceeds picture size");
}

TEST(H264Sps, PictureBufferSizeFromLevelAndReferences) {
  struct Case {
    uint8_t profile, constraints, level;
    uint32_t w, h, refs, frames;
  };
  // The expected count is the level's macroblock capacity divided by the picture's macroblocks,
  // rounded down, then raised to the reference count if that is larger. Constraint bit 0x10 turns
  // level 11 into 1b for Main but not for High.
  const Case cases[] = {
      {100, 0, 40, 120, 68, 1, 4},     // 32768 / 8160
      {100, 0, 40, 120, 68, 6, 6},     // raised to max_num_ref_frames
      {77, 0x10, 11, 11, 9, 1, 4},     // level 1b: 396 / 99
      {100, 0x10, 11, 11, 9, 1, 9},    // High: level 1.1, 900 / 99
  };
  for (const auto& c : cases) {
    SpsFields f;
    f.profile = c.profile;
    f.constraints = c.constraints;
    f.level = c.level;
    f.width_mbs = c.w;
    f.height_map_units = c.h;
    f.max_refs = c.refs;
    auto s = Sps::parse(sps_rbsp(f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->max_dpb_frames(), c.frames) << int(c.level) << " " << c.refs;
  }
}

TEST(H264Sps, ScalingListDefaultsAndDeltaRange) {
  SpsFields f;
  f.first_list_deltas = std::vector<int>{-8};  // next scale 0 at once: the default list
  auto s = Sps::parse(sps_rbsp(f));
  ASSERT_TRUE(s) << s.error().to_string();
  // The first and last positions are the same in zigzag and raster order, so these two checks do
  // not depend on how the list is stored.
  EXPECT_EQ(s->scaling_lists.l4[0][0], 6);
  EXPECT_EQ(s->scaling_lists.l4[0][15], 42);
  EXPECT_EQ(s->scaling_lists.l4[1], s->scaling_lists.l4[0]);  // list 1 copies list 0
  EXPECT_EQ(s->scaling_lists.l4[3][0], 10);                   // list 3: default inter
  // Deltas run from -128 to 127.
  f.first_list_deltas = std::vector<int>{128};
  EXPECT_EQ(text(Sps::parse(sps_rbsp(f))), "invalid bitstream: delta_scale out of range");
}

TEST(H264Pps, MissingSequenceSetAndDefaultsWithoutTrailingSyntax) {
  Pps::SpsTable table{};
  BitWriter w;
  w.ue(0);  // pps id
  w.ue(3);  // sps id
  for (int i = 0; i < 2; ++i) w.bit(0);
  w.ue(0);
  w.ue(0);
  w.ue(0);
  w.bit(0);
  w.bits(0, 2);
  w.se(0);
  w.se(0);
  w.se(-3);  // chroma_qp_index_offset
  // These three flags end the basic syntax. With nothing after them the parser has to infer the
  // 8x8 flag, the matrices and the second chroma offset, which takes the value of the first, -3.
  w.bits(0, 3);
  const auto rbsp = w.finish();
  auto missing = Pps::parse(rbsp, table);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "missing parameter set: SPS 3 for PPS 0");
  // The stored set carries id 0 yet sits in slot 3, so the lookup goes by slot.
  table[3] = std::make_shared<const Sps>(*Sps::parse(sps_rbsp({})));
  auto p = Pps::parse(rbsp, table);
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->second_chroma_qp_index_offset, -3);
  EXPECT_FALSE(p->transform_8x8_mode_flag);
  EXPECT_EQ(p->scaling_matrices, ScalingMatrices::flat());
}

}  // namespace h264_params_test_detail
