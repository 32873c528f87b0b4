/*
 * Turns the bits of an H.264 slice header into a SliceHeader and derives each picture's order
 * counts from it. SliceHeader::parse reads the fields strictly in bitstream order, because the
 * presence and width of later fields depend on earlier ones and on the parameter sets it looks up
 * on the way. Its helpers read from the same reader and fill the same header, so whatever they
 * consult must be set before they run. PocState carries the counts from picture to picture:
 * compute only reads that state, and update then stores compute's result for the next picture.
 */
#include "davud/video/h264/slice.hpp"

#include <limits>
#include <string>

#include "davud/video/h264/bits.hpp"

namespace davud_video::h264::slice {

namespace {

using error::invalid;

error::Error bit_error(const bits::Reader& r) {
  return r.fail() == bits::Fail::ExpGolomb ? error::bad_exp_golomb() : error::end_of_data();
}

// Returns from the enclosing function, which must therefore return an error::Result. Several reads
// often share one check, which relies on the reader still reporting a failure that happened some
// reads earlier.
#define H264_CHECK(r)                                       \
  do {                                                      \
    if ((r).failed()) return std::unexpected(bit_error(r)); \
  } while (0)

// Order counts are summed in 64 bits and clamped here, so extreme stream values end at the limits
// of int32_t instead of overflowing: 2147483647 + 1 stays 2147483647.
int32_t sat(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The stream codes these counts minus one. 0xFFFFFFFF is refused because adding one would wrap to
// 0, which would then pass the caller's upper limit.
error::Result<uint32_t> plus_one(uint32_t v) {
  if (v == 0xFFFFFFFFu) return invalid("num_ref_idx_active out of range");
  return v + 1;
}

// Needs h.sps, h.slice_kind and the final num_ref_idx_active, whose counts are not coded again
// here. The table is built locally and moved into h only once complete, so a failure leaves h
// without a partial one.
error::Result<void> parse_weights(bits::Reader& r, SliceHeader& h) {
  PredWeightTable t;
  t.luma_log2_weight_denom = r.ue();
  H264_CHECK(r);
  if (t.luma_log2_weight_denom > 7) return invalid("luma_log2_weight_denom out of range");
  // With separate colour planes each slice codes one plane as if it were monochrome, so no chroma
  // weights are present.
  const bool chroma = h.sps->chroma_format_idc != 0 && !h.sps->separate_colour_plane_flag;
  if (chroma) {
    t.chroma_log2_weight_denom = r.ue();
    H264_CHECK(r);
    if (t.chroma_log2_weight_denom > 7) return invalid("chroma_log2_weight_denom out of range");
  }
  const int lists = h.slice_kind == SliceKind::B ? 2 : 1;
  for (int l = 0; l < lists; ++l) {
    for (uint32_t i = 0; i < h.num_ref_idx_active[l]; ++i) {
      WeightEntry e;
      // An entry whose flag is clear keeps a weight equal to one: a denominator of 5 gives 32,
      // later shifted down by 5. At denominator 7 this is 128, which a coded weight, limited to
      // 127, cannot express.
      e.luma_weight = 1 << t.luma_log2_weight_denom;
      e.chroma_weight[0] = e.chroma_weight[1] = 1 << t.chroma_log2_weight_denom;
      e.luma_weight_flag = r.flag();
      if (e.luma_weight_flag) {
        e.luma_weight = r.se();
        e.luma_offset = r.se();
        // Checked before the ranges, so that truncated data is reported as such and not as a bad
        // weight.
        H264_CHECK(r);
        if (e.luma_weight < -128 || e.luma_weight > 127) return invalid("luma_weight out of range");
        if (e.luma_offset < -128 || e.luma_offset > 127) return invalid("luma_offset out of range");
      }
      if (chroma) {
        e.chroma_weight_flag = r.flag();
        if (e.chroma_weight_flag) {
          for (int c = 0; c < 2; ++c) {
            e.chroma_weight[c] = r.se();
            e.chroma_offset[c] = r.se();
            H264_CHECK(r);
            if (e.chroma_weight[c] < -128 || e.chroma_weight[c] > 127) return invalid("chroma_weight out of range");
            if (e.chroma_offset[c] < -128 || e.chroma_offset[c] > 127) return invalid("chroma_offset out of range");
          }
        }
      }
      H264_CHECK(r);
      t.entries[l].push_back(e);
    }
  }
  h.pred_weight_table = std::move(t);
  return {};
}

// Reads three consecutive groups: list modifications, the weight table and reference marking. Each
// is coded only under its condition, and misjudging one would shift every field after it.
error::Result<void> parse_reference_fields(bits::Reader& r, SliceHeader& h) {
  // Reference picture list modification.
  for (int l = 0; l < 2; ++l) {
    const bool uses = l == 0 ? (h.slice_kind != SliceKind::I && h.slice_kind != SliceKind::SI)
                             : h.slice_kind == SliceKind::B;
    if (!uses) continue;
    const bool flag = r.flag();
    H264_CHECK(r);
    if (!flag) continue;
    for (;;) {
      const uint32_t idc = r.ue();
      H264_CHECK(r);
      if (idc == 3) break;
      if (idc > 5) return invalid("modification_of_pic_nums_idc out of range");
      const uint32_t v = r.ue();
      H264_CHECK(r);
      // Tested before the append, so a list takes at most 33 entries and a stream that never sends
      // the terminating 3 cannot grow it further.
      if (h.ref_pic_list_modification[l].size() > 32) return invalid("too many reference list modifications");
      h.ref_pic_list_modification[l].push_back({idc, v});
    }
  }
  // For B slices only weighted_bipred_idc 1 has a coded table; with 2 the weights are derived from
  // order counts.
  const bool weighted = (h.pps->weighted_pred_flag && (h.slice_kind == SliceKind::P || h.slice_kind == SliceKind::SP)) ||
                        (h.pps->weighted_bipred_idc == 1 && h.slice_kind == SliceKind::B);
  if (weighted) {
    if (auto e = parse_weights(r, h); !e) return e;
  }
  if (h.nal_ref_idc != 0) {
    if (h.idr) {
      h.no_output_of_prior_pics_flag = r.flag();
      h.long_term_reference_flag = r.flag();
      H264_CHECK(r);
    } else {
      h.adaptive_ref_pic_marking_mode_flag = r.flag();
      H264_CHECK(r);
      if (h.adaptive_ref_pic_marking_mode_flag) {
        for (;;) {
          Mmco m;
          m.op = r.ue();
          H264_CHECK(r);
          if (m.op == 0) break;
          if (m.op > 6) return invalid("memory_management_control_operation out of range");
          // Operation 3 carries two operands, so the order of these tests is the order in the
          // stream: the picture number difference first, then the long-term index. Operation 5 has
          // none.
          if (m.op == 1 || m.op == 3) m.difference_of_pic_nums_minus1 = r.ue();
          if (m.op == 2) m.long_term_pic_num = r.ue();
          if (m.op == 3 || m.op == 6) m.long_term_frame_idx = r.ue();
          if (m.op == 4) m.max_long_term_frame_idx_plus1 = r.ue();
          H264_CHECK(r);
          if (h.mmcos.size() >= 66) return invalid("too many memory management operations");
          h.mmcos.push_back(m);
        }
      }
    }
  }
  return {};
}

}  // namespace

bool SliceHeader::has_mmco5() const {
  for (const auto& m : mmcos)
    if (m.op == 5) return true;
  return false;
}

// The data must start at first_mb_in_slice, after the NAL unit header. If found is given, it is
// written as soon as the lookup succeeds, so the caller has the parameter sets even when a later
// field is refused.
error::Result<SliceHeader> SliceHeader::parse(std::span<const uint8_t> rbsp, uint8_t nal_ref_idc,
                                              uint8_t nal_unit_type, const Lookup& lookup, ParamPair* found) {
  bits::Reader r(rbsp);
  SliceHeader h;
  h.nal_ref_idc = nal_ref_idc;
  h.nal_unit_type = nal_unit_type;
  h.idr = nal_unit_type == 5;
  h.first_mb_in_slice = r.ue();
  H264_CHECK(r);
  h.slice_type = r.ue();
  H264_CHECK(r);
  if (h.slice_type > 9) return invalid("slice_type out of range");
  // Types 5 to 9 repeat 0 to 4 with the promise that the whole picture uses that kind: 7 % 5 = 2,
  // the same kind as 2. SliceKind's values must keep this order.
  h.slice_kind = static_cast<SliceKind>(h.slice_type % 5);
  h.pic_parameter_set_id = r.ue();
  H264_CHECK(r);
  if (h.pic_parameter_set_id > 255) return invalid("pic_parameter_set_id out of range");
  // Must come before the fields below: the widths of frame_num and pic_order_cnt_lsb are in the
  // SPS.
  auto pair = lookup(h.pic_parameter_set_id);
  if (!pair) return std::unexpected(pair.error());
  if (found) *found = *pair;
  h.pps = pair->first;
  h.sps = pair->second;
  const params::Sps& sps = *h.sps;
  const params::Pps& pps = *h.pps;
  if (sps.separate_colour_plane_flag) h.colour_plane_id = r.bits(2);
  h.frame_num = r.bits(sps.log2_max_frame_num);
  if (!sps.frame_mbs_only_flag) {
    h.field_pic_flag = r.flag();
    if (h.field_pic_flag) h.bottom_field_flag = r.flag();
  }
  if (nal_unit_type == 5) h.idr_pic_id = r.ue();
  if (sps.pic_order_cnt_type == 0) {
    h.pic_order_cnt_lsb = r.bits(sps.log2_max_pic_order_cnt_lsb);
    if (pps.bottom_field_pic_order_in_frame_present_flag && !h.field_pic_flag) h.delta_pic_order_cnt_bottom = r.se();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    h.delta_pic_order_cnt[0] = r.se();
    if (pps.bottom_field_pic_order_in_frame_present_flag && !h.field_pic_flag) h.delta_pic_order_cnt[1] = r.se();
  }
  if (pps.redundant_pic_cnt_present_flag) h.redundant_pic_cnt = r.ue();
  H264_CHECK(r);
  if (h.slice_kind == SliceKind::B) h.direct_spatial_mv_pred_flag = r.flag();
  h.num_ref_idx_active[0] = pps.num_ref_idx_default_active[0];
  h.num_ref_idx_active[1] = pps.num_ref_idx_default_active[1];
  const bool inter = h.slice_kind == SliceKind::P || h.slice_kind == SliceKind::SP || h.slice_kind == SliceKind::B;
  if (inter) {
    const bool override_flag = r.flag();
    H264_CHECK(r);
    if (override_flag) {
      auto a = plus_one(r.ue());
      H264_CHECK(r);
      if (!a) return std::unexpected(a.error());
      h.num_ref_idx_active[0] = *a;
      if (h.slice_kind == SliceKind::B) {
        auto b = plus_one(r.ue());
        H264_CHECK(r);
        if (!b) return std::unexpected(b.error());
        h.num_ref_idx_active[1] = *b;
      }
    }
    // A field slice can refer to each frame's two fields separately, hence twice the limit. List 1
    // is tested for B only, since other kinds still hold the PPS default at this point.
    const uint32_t limit = h.field_pic_flag ? 32 : 16;
    if (h.num_ref_idx_active[0] > limit || (h.slice_kind == SliceKind::B && h.num_ref_idx_active[1] > limit))
      return invalid("num_ref_idx_active out of range");
  }
  // The PPS defaults were copied for every kind. Lists the slice does not use are emptied before
  // the weight table and later readers loop over these counts.
  if (h.slice_kind != SliceKind::B) h.num_ref_idx_active[1] = 0;
  if (!inter) h.num_ref_idx_active[0] = 0;
  if (nal_unit_type == 20 || nal_unit_type == 21) return invalid("MVC slices are not supported");
  if (auto e = parse_reference_fields(r, h); !e) return std::unexpected(e.error());
  if (pps.entropy_coding_mode_flag && h.slice_kind != SliceKind::I && h.slice_kind != SliceKind::SI) {
    h.cabac_init_idc = r.ue();
    H264_CHECK(r);
    if (h.cabac_init_idc > 2) return invalid("cabac_init_idc out of range");
  }
  h.slice_qp_delta = r.se();
  H264_CHECK(r);
  // Widened first, as the coded delta can be any 32-bit value. With pic_init_qp 26, a delta of 25
  // gives 51 and is accepted, while 26 gives 52 and is refused.
  const int64_t qp = int64_t{pps.pic_init_qp} + h.slice_qp_delta;
  if (qp < 0 || qp > 51) return invalid("slice_qp_delta out of range");
  if (h.slice_kind == SliceKind::SP || h.slice_kind == SliceKind::SI) {
    if (h.slice_kind == SliceKind::SP) h.sp_for_switch_flag = r.flag();
    h.slice_qs_delta = r.se();
    H264_CHECK(r);
  }
  if (pps.deblocking_filter_control_present_flag) {
    h.disable_deblocking_filter_idc = r.ue();
    H264_CHECK(r);
    if (h.disable_deblocking_filter_idc > 2) return invalid("disable_deblocking_filter_idc out of range");
    if (h.disable_deblocking_filter_idc != 1) {
      h.slice_alpha_c0_offset_div2 = r.se();
      h.slice_beta_offset_div2 = r.se();
      H264_CHECK(r);
      if (h.slice_alpha_c0_offset_div2 < -6 || h.slice_alpha_c0_offset_div2 > 6)
        return invalid("slice_alpha_c0_offset_div2 out of range");
      if (h.slice_beta_offset_div2 < -6 || h.slice_beta_offset_div2 > 6)
        return invalid("slice_beta_offset_div2 out of range");
    }
  }
  if (pps.num_slice_groups > 1) {
    // slice_group_change_cycle is only coded for map types 3 to 5, which this
    // decoder never decodes (slice groups are refused after the header).
  }
  // The slice data begins at this bit; the CAVLC macroblock loop opens its reader here.
  h.header_bits = r.pos();
  return h;
}

// Changes no state. Type 0 extends the coded low bits from the last reference picture, type 1 adds
// up offsets from the SPS, and type 2 follows decoding order.
Poc PocState::compute(const SliceHeader& h, const params::Sps& sps) const {
  Poc p;
  const int64_t max_frame_num = int64_t{1} << sps.log2_max_frame_num;
  if (sps.pic_order_cnt_type == 0) {
    int32_t prev_msb = h.idr ? 0 : this->prev_msb;
    int32_t prev_lsb = h.idr ? 0 : this->prev_lsb;
    const int64_t max_lsb = int64_t{1} << sps.log2_max_pic_order_cnt_lsb;
    const int64_t lsb = h.pic_order_cnt_lsb;
    int64_t msb;
    // Picks the high part that puts the count nearest the previous one. With max_lsb 16, going
    // from lsb 14 to 2 is a wrap upwards (12 >= 8), so msb grows by 16 and top is 18 from msb 0;
    // going from 1 to 15 is a step back, giving -16 + 15 = -1.
    if (lsb < prev_lsb && (prev_lsb - lsb) >= max_lsb / 2) msb = int64_t{prev_msb} + max_lsb;
    else if (lsb > prev_lsb && (lsb - prev_lsb) > max_lsb / 2) msb = int64_t{prev_msb} - max_lsb;
    else msb = prev_msb;
    p.msb = sat(msb);
    p.top = sat(msb + lsb);
    p.bottom = sat(int64_t{p.top} + h.delta_pic_order_cnt_bottom);
    return p;
  }
  int64_t fno;
  // A frame_num below the previous one means it wrapped: with max_frame_num 16, going from 15 to 1
  // adds 16 to the offset.
  if (h.idr) fno = 0;
  else if (prev_frame_num > h.frame_num) fno = int64_t{prev_frame_num_offset} + max_frame_num;
  else fno = prev_frame_num_offset;
  p.frame_num_offset = sat(fno);
  fno = p.frame_num_offset;
  if (sps.pic_order_cnt_type == 1) {
    const int64_t cycle_len = static_cast<int64_t>(sps.offset_for_ref_frame.size());
    // An empty cycle gives 0, which also skips the divisions by cycle_len below.
    int64_t abs_frame_num = cycle_len != 0 ? fno + h.frame_num : 0;
    if (h.nal_ref_idc == 0 && abs_frame_num > 0) abs_frame_num -= 1;
    int64_t expected = 0;
    if (abs_frame_num > 0) {
      int64_t delta_cycle = 0;
      for (auto o : sps.offset_for_ref_frame) delta_cycle += o;
      // With offsets {2, 4} and abs_frame_num 5, two whole cycles give 2 * 6 = 12 and in_cycle 0
      // adds the first offset, so expected is 14.
      const int64_t cycle_cnt = (abs_frame_num - 1) / cycle_len;
      const int64_t in_cycle = (abs_frame_num - 1) % cycle_len;
      expected = sat(cycle_cnt * delta_cycle);
      for (int64_t i = 0; i <= in_cycle; ++i) expected = sat(expected + sps.offset_for_ref_frame[i]);
    }
    if (h.nal_ref_idc == 0) expected = sat(expected + sps.offset_for_non_ref_pic);
    p.top = sat(expected + h.delta_pic_order_cnt[0]);
    p.bottom = sat(int64_t{p.top} + sps.offset_for_top_to_bottom_field + h.delta_pic_order_cnt[1]);
    return p;
  }
  // Reference pictures get even counts and the others the odd one just below: with offset 0 and
  // frame_num 3, that is 6 or 5.
  int64_t t;
  if (h.idr) t = 0;
  else if (h.nal_ref_idc == 0) t = 2 * (fno + h.frame_num) - 1;
  else t = 2 * (fno + h.frame_num);
  p.top = p.bottom = sat(t);
  return p;
}

// Takes the Poc that compute returned for the same header. It must run after compute, which needs
// the previous picture's values.
void PocState::update(const SliceHeader& h, const Poc& poc) {
  if (h.has_mmco5()) {
    prev_msb = 0;
    // After memory_management_control_operation 5 the picture counts as having order 0.
    prev_lsb = poc.top - poc.frame();
    prev_frame_num_offset = 0;
    prev_frame_num = 0;
    return;
  }
  // A non-reference picture leaves msb and lsb alone, so type 0 keeps predicting from the last
  // reference picture, while the frame_num state below advances with every picture.
  if (h.nal_ref_idc != 0) {
    prev_msb = poc.msb;
    prev_lsb = static_cast<int32_t>(h.pic_order_cnt_lsb);
  }
  prev_frame_num_offset = poc.frame_num_offset;
  prev_frame_num = h.frame_num;
}

#undef H264_CHECK

}  // namespace davud_video::h264::slice
