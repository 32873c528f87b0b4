/*
 * Turns the raw bytes of H.264 sequence and picture parameter sets into checked Sps and Pps
 * values, and derives from them the buffer size, reorder depth and visible rectangle. Both parsers
 * walk a bits::Reader strictly in stream order, so even values nobody keeps must be read at their
 * exact width, or every later field shifts. An SPS has to be parsed and stored in the table before
 * a PPS that names it, because the PPS takes its scaling matrices, fallback lists and chroma
 * format from there. Range checks sit next to the reads, since later loops, table indexes and
 * arithmetic depend on them.
 */
#include "davud/video/h264/params.hpp"

#include <algorithm>
#include <string>

#include "davud/video/h264/bits.hpp"
#include "tables.hpp"

namespace davud_video::h264::params {

namespace {

using error::Error;
using error::invalid;

// Any failure other than a bad Exp-Golomb code is reported as running out of data.
Error bit_error(const bits::Reader& r) {
  return r.fail() == bits::Fail::ExpGolomb ? error::bad_exp_golomb() : error::end_of_data();
}

// Returns from the enclosing function, so it only fits functions that return an error::Result.
// Several reads often share one check, which relies on the reader staying failed once a read has
// failed; a check must still come before a value bounds a loop or picks a branch that matters.
#define H264_CHECK(r)                                           \
  do {                                                          \
    if ((r).failed()) return std::unexpected(bit_error(r));     \
  } while (0)

// Parses `count` lists (at least 8 are filled); `fallback` is the list set of
// rule B, or null for rule A.
error::Result<ZzLists> parse_scaling_lists(bits::Reader& r, unsigned count, const ZzLists* fallback) {
  ZzLists out = ZzLists::flat();
  const unsigned total = std::max(count, 8u);
  for (unsigned i = 0; i < total && i < 12; ++i) {
    const bool is4 = i < 6;
    const unsigned size = is4 ? 16 : 64;
    const unsigned li = is4 ? i : i - 6;
    uint8_t* list = is4 ? out.l4[li].data() : out.l8[li].data();
    bool present = false;
    // Lists past `count` have no flag in the stream and count as absent. With count 6, the 8x8
    // lists 6 and 7 therefore still get values from the fall-back rules below.
    if (i < count) {
      present = r.flag();
      H264_CHECK(r);
    }
    if (present) {
      // The first delta is relative to 8: a delta of 8 makes the first entry 16, and a delta of -8
      // makes it 0, which selects the default list.
      int last = 8, next = 8;
      bool use_default = false;
      for (unsigned j = 0; j < size; ++j) {
        if (next != 0) {
          const int32_t delta = r.se();
          H264_CHECK(r);
          if (delta < -128 || delta > 127) return invalid("delta_scale out of range");
          // Adding 256 keeps the left side of % positive: `last` is at least 1 and delta at least
          // -128, so the sum never drops below 129.
          next = (last + delta + 256) % 256;
          if (j == 0 && next == 0) {
            use_default = true;
            break;
          }
        }
        // A zero `next` after the first entry ends the coded part: no more deltas are read and the
        // last value fills the rest. After 16, a delta of -16 gives 0, and all remaining entries
        // become 16.
        list[j] = static_cast<uint8_t>(next == 0 ? last : next);
        last = list[j];
      }
      if (use_default) {
        if (is4) {
          std::copy_n((i < 3 ? tables::kDefault4x4Intra : tables::kDefault4x4Inter).data(), 16, list);
        } else {
          // The 8x8 lists alternate intra and inter (even i is intra), while the 4x4 lists come as
          // three intra, then three inter.
          std::copy_n(((i % 2) == 0 ? tables::kDefault8x8Intra : tables::kDefault8x8Inter).data(), 64, list);
        }
      }
      continue;
    }
    // Fall-back rules.
    if (i == 0 || i == 3) {
      if (fallback) out.l4[li] = fallback->l4[li];
      else out.l4[li] = i == 0 ? tables::kDefault4x4Intra : tables::kDefault4x4Inter;
    } else if (i == 6 || i == 7) {
      if (fallback) out.l8[li] = fallback->l8[li];
      else out.l8[li] = i == 6 ? tables::kDefault8x8Intra : tables::kDefault8x8Inter;
    } else if (is4) {
      out.l4[li] = out.l4[li - 1];
    } else {
      // Two back, not one, to stay within the same intra or inter chain: l8[2] copies l8[0], l8[3]
      // copies l8[1].
      out.l8[li] = out.l8[li - 2];
    }
  }
  // With 8 lists or fewer the loop stops before l8[2], which would leave l8[2] to l8[5] flat. They
  // take the list at the head of their chain instead.
  if (count < 9) {
    out.l8[2] = out.l8[0];
    out.l8[4] = out.l8[0];
    out.l8[3] = out.l8[1];
    out.l8[5] = out.l8[1];
  }
  return out;
}

// Keeps nothing; it only moves the reader past the structure so that the VUI fields after it are
// read from the right bit. The bound on the count limits the loop to 32 rounds.
error::Result<void> parse_hrd(bits::Reader& r) {
  const uint32_t cpb = r.ue();
  H264_CHECK(r);
  if (cpb >= 32) return invalid("cpb_cnt_minus1 out of range");
  r.bits(8);
  for (uint32_t i = 0; i <= cpb; ++i) {
    r.ue();
    r.ue();
    r.flag();
    H264_CHECK(r);
  }
  r.bits(20);
  H264_CHECK(r);
  return {};
}

error::Result<Vui> parse_vui(bits::Reader& r) {
  static constexpr uint16_t kSar[17][2] = {{0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};
  Vui v;
  if (r.flag()) {
    v.aspect_ratio_idc = static_cast<uint8_t>(r.bits(8));
    // 255 means the ratio is written out in the stream, and 0 to 16 index the table. Any other
    // value leaves the width and height at their Vui defaults.
    if (v.aspect_ratio_idc == 255) {
      v.sar_width = static_cast<uint16_t>(r.bits(16));
      v.sar_height = static_cast<uint16_t>(r.bits(16));
    } else if (v.aspect_ratio_idc <= 16) {
      v.sar_width = kSar[v.aspect_ratio_idc][0];
      v.sar_height = kSar[v.aspect_ratio_idc][1];
    }
  }
  // The second flag exists only when the first is set; its value is not needed.
  if (r.flag()) r.flag();
  if (r.flag()) {
    r.bits(3);
    v.video_full_range_flag = r.flag();
    if (r.flag()) {
      v.colour_primaries = static_cast<uint8_t>(r.bits(8));
      v.transfer_characteristics = static_cast<uint8_t>(r.bits(8));
      v.matrix_coefficients = static_cast<uint8_t>(r.bits(8));
    }
  }
  if (r.flag()) {
    r.ue();
    r.ue();
  }
  if (r.flag()) {
    r.bits(32);
    r.bits(32);
    r.flag();
  }
  H264_CHECK(r);
  const bool nal_hrd = r.flag();
  H264_CHECK(r);
  if (nal_hrd) {
    if (auto e = parse_hrd(r); !e) return std::unexpected(e.error());
  }
  const bool vcl_hrd = r.flag();
  H264_CHECK(r);
  if (vcl_hrd) {
    if (auto e = parse_hrd(r); !e) return std::unexpected(e.error());
  }
  // Present once if either HRD structure was, not once for each.
  if (nal_hrd || vcl_hrd) r.flag();
  r.flag();  // pic_struct_present_flag
  H264_CHECK(r);
  // A VUI that ends here is accepted without bitstream restrictions.
  if (r.bits_left() == 0) return v;
  if (r.flag()) {
    // The tail is read through a copy, so a truncated or malformed one does not fail the whole
    // SPS: the restriction is just left unset and the level-based limits apply. `r` stays behind
    // at this point, which is fine only because Sps::parse reads nothing after the VUI.
    bits::Reader probe = r;
    probe.flag();
    probe.ue();
    probe.ue();
    probe.ue();
    probe.ue();
    BitstreamRestriction b;
    b.max_num_reorder_frames = probe.ue();
    b.max_dec_frame_buffering = probe.ue();
    if (!probe.failed()) v.bitstream_restriction = b;
  }
  return v;
}

// Picks the profiles whose SPS carries chroma format, bit depths and scaling lists. For other
// profiles those bits are absent, and Sps keeps its defaults.
bool high_profile(uint8_t p) {
  switch (p) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

// 16 is the neutral weight in H.264 scaling, so a flat set leaves the quantiser steps unchanged.
ZzLists ZzLists::flat() {
  ZzLists z;
  for (auto& l : z.l4) l.fill(16);
  for (auto& l : z.l8) l.fill(16);
  return z;
}

ScalingMatrices ScalingMatrices::flat() {
  ScalingMatrices m;
  for (auto& l : m.m4) l.fill(16);
  for (auto& l : m.m8) l.fill(16);
  return m;
}

// Lists are in zigzag scan order, as coded; the matrices are indexed by coefficient position. Sps
// keeps both forms, since a PPS falls back to the lists, not to the matrices.
ScalingMatrices to_matrices(const ZzLists& lists) {
  ScalingMatrices m;
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 16; ++k) m.m4[i][tables::kZigzag4x4[k]] = lists.l4[i][k];
    for (int k = 0; k < 64; ++k) m.m8[i][tables::kZigzag8x8[k]] = lists.l8[i][k];
  }
  return m;
}

error::Result<Sps> Sps::parse(std::span<const uint8_t> rbsp) {
  bits::Reader r(rbsp);
  Sps s;
  s.profile_idc = static_cast<uint8_t>(r.bits(8));
  s.constraint_flags = static_cast<uint8_t>(r.bits(8));
  s.level_idc = static_cast<uint8_t>(r.bits(8));
  H264_CHECK(r);
  s.seq_parameter_set_id = r.ue();
  H264_CHECK(r);
  if (s.seq_parameter_set_id > 31)
    return invalid("seq_parameter_set_id " + std::to_string(s.seq_parameter_set_id) + " out of range");
  if (high_profile(s.profile_idc)) {
    s.chroma_format_idc = r.ue();
    H264_CHECK(r);
    if (s.chroma_format_idc > 3) return invalid("chroma_format_idc out of range");
    if (s.chroma_format_idc == 3) s.separate_colour_plane_flag = r.flag();
    const uint32_t bl = r.ue();
    const uint32_t bc = r.ue();
    H264_CHECK(r);
    // Coded as an offset from 8, so 6 stands for 14 bits.
    if (bl > 6 || bc > 6) return invalid("bit depth out of range");
    s.bit_depth_luma = bl + 8;
    s.bit_depth_chroma = bc + 8;
    s.qpprime_y_zero_transform_bypass_flag = r.flag();
    s.seq_scaling_matrix_present_flag = r.flag();
    H264_CHECK(r);
    if (s.seq_scaling_matrix_present_flag) {
      // Only 4:4:4 codes all 12 lists; an SPS has no earlier set to fall back to, hence null (rule
      // A).
      auto lists = parse_scaling_lists(r, s.chroma_format_idc != 3 ? 8 : 12, nullptr);
      if (!lists) return std::unexpected(lists.error());
      s.scaling_lists = *lists;
      s.scaling_matrices = to_matrices(*lists);
    }
  }
  const uint32_t lmf = r.ue();
  H264_CHECK(r);
  if (lmf > 12) return invalid("log2_max_frame_num out of range");
  s.log2_max_frame_num = lmf + 4;
  s.pic_order_cnt_type = r.ue();
  H264_CHECK(r);
  if (s.pic_order_cnt_type > 2) return invalid("pic_order_cnt_type out of range");
  // Type 2 carries no further fields, so it needs no branch.
  if (s.pic_order_cnt_type == 0) {
    const uint32_t l = r.ue();
    H264_CHECK(r);
    if (l > 12) return invalid("log2_max_pic_order_cnt_lsb out of range");
    s.log2_max_pic_order_cnt_lsb = l + 4;
  } else if (s.pic_order_cnt_type == 1) {
    s.delta_pic_order_always_zero_flag = r.flag();
    s.offset_for_non_ref_pic = r.se();
    s.offset_for_top_to_bottom_field = r.se();
    const uint32_t n = r.ue();
    H264_CHECK(r);
    if (n > 255) return invalid("num_ref_frames_in_pic_order_cnt_cycle out of range");
    for (uint32_t i = 0; i < n; ++i) {
      s.offset_for_ref_frame.push_back(r.se());
      H264_CHECK(r);
    }
  }
  s.max_num_ref_frames = r.ue();
  H264_CHECK(r);
  if (s.max_num_ref_frames > 16) return invalid("max_num_ref_frames out of range");
  s.gaps_in_frame_num_value_allowed_flag = r.flag();
  const uint32_t w = r.ue();
  const uint32_t h = r.ue();
  H264_CHECK(r);
  if (w >= 1024 || h >= 1024) return invalid("picture too large");
  s.pic_width_in_mbs = w + 1;
  s.pic_height_in_map_units = h + 1;
  s.frame_mbs_only_flag = r.flag();
  H264_CHECK(r);
  if (!s.frame_mbs_only_flag) s.mb_adaptive_frame_field_flag = r.flag();
  // The area limit is tighter than the two side limits together: 1024 by 256 macroblocks just
  // passes, 1024 by 1024 does not. The 64-bit product cannot wrap.
  if (uint64_t{s.pic_width_in_mbs} * s.frame_height_in_mbs() > 262144) return invalid("picture too large");
  s.direct_8x8_inference_flag = r.flag();
  const bool crop = r.flag();
  H264_CHECK(r);
  if (crop) {
    FrameCrop c;
    c.left = r.ue();
    c.right = r.ue();
    c.top = r.ue();
    c.bottom = r.ue();
    H264_CHECK(r);
    s.frame_crop = c;
  }
  const bool vui = r.flag();
  H264_CHECK(r);
  if (vui) {
    auto v = parse_vui(r);
    if (!v) return std::unexpected(v.error());
    s.vui = *v;
  }
  // Crop offsets count in chroma-sized units, doubled vertically when frame_mbs_only_flag is 0.
  // For a 4:2:0 progressive picture of 68 macroblock rows, a bottom offset of 4 removes 4 * 2 = 8
  // of 1088 lines, leaving 1080. The sums are 64-bit because two 32-bit offsets can wrap, and >=
  // also refuses a crop that leaves no pixels.
  if (s.frame_crop) {
    const uint32_t cf = s.separate_colour_plane_flag ? 0 : s.chroma_format_idc;
    const uint64_t ux = (cf == 1 || cf == 2) ? 2 : 1;
    const uint64_t uy = (cf == 1 ? 2 : 1) * (2 - s.frame_mbs_only_flag);
    const auto& c = *s.frame_crop;
    if (ux * (uint64_t{c.left} + c.right) >= 16ull * s.pic_width_in_mbs ||
        uy * (uint64_t{c.top} + c.bottom) >= 16ull * s.frame_height_in_mbs())
      return invalid("frame cropping exceeds picture size");
  }
  return s;
}

// Kept apart from parse, which accepts valid streams beyond these limits; a caller that goes on to
// decode has to call this itself.
error::Result<void> Sps::check_supported() const {
  if (!frame_mbs_only_flag) return error::unsupported("interlaced (field / MBAFF) coding");
  if (separate_colour_plane_flag || chroma_format_idc != 1)
    return error::unsupported("chroma_format_idc " + std::to_string(chroma_format_idc) +
                              " (only 4:2:0 is implemented)");
  if (bit_depth_luma != 8 || bit_depth_chroma != 8)
    return error::unsupported("bit depth luma " + std::to_string(bit_depth_luma) + " chroma " +
                              std::to_string(bit_depth_chroma) + " (only 8-bit is implemented)");
  if (qpprime_y_zero_transform_bypass_flag)
    return error::unsupported("qpprime_y_zero_transform_bypass (lossless)");
  return {};
}

// Divides the level's buffer limit, in macroblocks, by the frame size. At level 40 a 120 by 68
// frame has 8160 macroblocks, and 32768 / 8160 gives 4 frames. Levels not listed use the largest
// limit. The frame size must not be zero; parse ensures a width of at least 1 by adding 1 to the
// coded value.
uint32_t Sps::max_dpb_frames() const {
  uint32_t mbs = 184320;
  switch (level_idc) {
    case 9: case 10: mbs = 396; break;
    case 11:
      // Level 11 with this constraint bit means level 1b, with the smaller limit, except in the
      // profiles excluded here, where the bit has another meaning.
      mbs = ((constraint_flags & 0x10) && profile_idc != 44 && profile_idc != 100 && profile_idc != 110 &&
             profile_idc != 122 && profile_idc != 244)
                ? 396
                : 900;
      break;
    case 12: case 13: case 20: mbs = 2376; break;
    case 21: mbs = 4752; break;
    case 22: case 30: mbs = 8100; break;
    case 31: mbs = 18000; break;
    case 32: mbs = 20480; break;
    case 40: case 41: mbs = 32768; break;
    case 42: mbs = 34816; break;
    case 50: mbs = 110400; break;
    default: break;
  }
  const uint32_t size = pic_width_in_mbs * frame_height_in_mbs();
  uint32_t n;
  if (vui && vui->bitstream_restriction) n = std::min<uint32_t>(vui->bitstream_restriction->max_dec_frame_buffering, 16);
  else n = size > mbs ? 1 : std::min<uint32_t>(mbs / size, 16);
  // Raised to max_num_ref_frames even when the VUI or level gives less, so that all reference
  // frames fit.
  return std::max({n, max_num_ref_frames, 1u});
}

// An explicit VUI value wins; next, the intra-only variants of the listed profiles need no
// reordering; otherwise the whole buffer size serves as the upper bound.
uint32_t Sps::max_num_reorder_frames() const {
  if (vui && vui->bitstream_restriction) return vui->bitstream_restriction->max_num_reorder_frames;
  if ((constraint_flags & 0x10) && (profile_idc == 44 || profile_idc == 86 || profile_idc == 100 ||
                                    profile_idc == 110 || profile_idc == 122 || profile_idc == 244))
    return 0;
  return max_dpb_frames();
}

CropRect Sps::crop_rect() const {
  CropRect c{0, 0, 16 * pic_width_in_mbs, 16 * frame_height_in_mbs()};
  if (!frame_crop) return c;
  const uint32_t cf = separate_colour_plane_flag ? 0 : chroma_format_idc;
  const uint64_t ux = (cf == 1 || cf == 2) ? 2 : 1;
  const uint64_t uy = (cf == 1 ? 2 : 1) * (2 - frame_mbs_only_flag);
  // Saturating before the narrowing casts keeps huge offsets from wrapping into small ones: an
  // oversized crop yields width or height 0 below.
  auto sat = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFull : v; };
  const uint64_t l = sat(ux * frame_crop->left), rr = sat(ux * (uint64_t{frame_crop->left} + frame_crop->right));
  const uint64_t t = sat(uy * frame_crop->top), bb = sat(uy * (uint64_t{frame_crop->top} + frame_crop->bottom));
  c.x = static_cast<uint32_t>(l);
  c.y = static_cast<uint32_t>(t);
  c.width = c.width > rr ? c.width - static_cast<uint32_t>(rr) : 0;
  c.height = c.height > bb ? c.height - static_cast<uint32_t>(bb) : 0;
  return c;
}

error::Result<Pps> Pps::parse(std::span<const uint8_t> rbsp, const SpsTable& sps_table) {
  bits::Reader r(rbsp);
  Pps p;
  p.pic_parameter_set_id = r.ue();
  H264_CHECK(r);
  if (p.pic_parameter_set_id > 255) return invalid("pic_parameter_set_id out of range");
  p.seq_parameter_set_id = r.ue();
  H264_CHECK(r);
  if (p.seq_parameter_set_id > 31) return invalid("seq_parameter_set_id out of range");
  // The index was checked against 31 above. An empty slot is a "missing" error, distinct from
  // invalid data.
  const auto& sps = sps_table[p.seq_parameter_set_id];
  if (!sps)
    return error::missing("SPS " + std::to_string(p.seq_parameter_set_id) + " for PPS " +
                          std::to_string(p.pic_parameter_set_id));
  p.entropy_coding_mode_flag = r.flag();
  p.bottom_field_pic_order_in_frame_present_flag = r.flag();
  const uint32_t groups = r.ue();
  H264_CHECK(r);
  if (groups >= 8) return invalid("num_slice_groups out of range");
  p.num_slice_groups = groups + 1;
  // The slice group map is read only to reach the fields behind it; of all this, just
  // num_slice_groups is kept.
  if (p.num_slice_groups > 1) {
    const uint32_t type = r.ue();
    H264_CHECK(r);
    if (type == 0) {
      for (uint32_t i = 0; i < p.num_slice_groups; ++i) r.ue();
    } else if (type == 2) {
      for (uint32_t i = 0; i + 1 < p.num_slice_groups; ++i) {
        r.ue();
        r.ue();
      }
    } else if (type >= 3 && type <= 5) {
      r.flag();
      r.ue();
    } else if (type == 6) {
      const uint32_t n = r.ue();
      H264_CHECK(r);
      if (n == 0xFFFFFFFFu) return invalid("pic_size_in_map_units_minus1 out of range");
      // Width of one group id, the base-2 logarithm of the group count rounded up: 3 groups take 2
      // bits, 8 take 3.
      unsigned bitsn = 0;
      while ((1u << bitsn) < p.num_slice_groups) ++bitsn;
      // A 64-bit counter, with a check in each round so that a large count stops at the end of the
      // data.
      for (uint64_t i = 0; i <= n; ++i) {
        r.bits(bitsn);
        H264_CHECK(r);
      }
    }
    H264_CHECK(r);
  }
  const uint32_t l0 = r.ue();
  const uint32_t l1 = r.ue();
  H264_CHECK(r);
  if (l0 >= 32 || l1 >= 32) return invalid("num_ref_idx_default_active out of range");
  p.num_ref_idx_default_active[0] = l0 + 1;
  p.num_ref_idx_default_active[1] = l1 + 1;
  p.weighted_pred_flag = r.flag();
  p.weighted_bipred_idc = r.bits(2);
  // Widened first, since adding 26 to a value near INT32_MAX would overflow a 32-bit int.
  const int64_t qp = int64_t{r.se()} + 26;
  const int64_t qs = int64_t{r.se()} + 26;
  H264_CHECK(r);
  if (qp > INT32_MAX) return invalid("pic_init_qp_minus26 out of range");
  if (qs > INT32_MAX) return invalid("pic_init_qs_minus26 out of range");
  p.pic_init_qp = static_cast<int32_t>(qp);
  p.pic_init_qs = static_cast<int32_t>(qs);
  p.chroma_qp_index_offset = r.se();
  H264_CHECK(r);
  if (p.chroma_qp_index_offset < -12 || p.chroma_qp_index_offset > 12)
    return invalid("chroma_qp_index_offset out of range");
  p.deblocking_filter_control_present_flag = r.flag();
  p.constrained_intra_pred_flag = r.flag();
  p.redundant_pic_cnt_present_flag = r.flag();
  H264_CHECK(r);
  // Values for a PPS that ends before the optional tail. The matrices are copied, so replacing the
  // SPS later does not update a PPS already parsed.
  p.scaling_matrices = sps->scaling_matrices;
  p.second_chroma_qp_index_offset = p.chroma_qp_index_offset;
  if (r.more_rbsp_data()) {
    p.transform_8x8_mode_flag = r.flag();
    const bool present = r.flag();
    H264_CHECK(r);
    if (present) {
      // Without the 8x8 transform only the six 4x4 lists are coded. The fallback is the SPS's own
      // lists if it sent them (rule B), otherwise the default tables (rule A).
      const unsigned count = p.transform_8x8_mode_flag ? (sps->chroma_format_idc == 3 ? 12 : 8) : 6;
      auto lists = parse_scaling_lists(r, count, sps->seq_scaling_matrix_present_flag ? &sps->scaling_lists : nullptr);
      if (!lists) return std::unexpected(lists.error());
      p.scaling_matrices = to_matrices(*lists);
    }
    p.second_chroma_qp_index_offset = r.se();
    H264_CHECK(r);
    if (p.second_chroma_qp_index_offset < -12 || p.second_chroma_qp_index_offset > 12)
      return invalid("second_chroma_qp_index_offset out of range");
  }
  return p;
}

#undef H264_CHECK

}  // namespace davud_video::h264::params
