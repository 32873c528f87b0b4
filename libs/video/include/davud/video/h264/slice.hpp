#pragma once
// Slice header and picture order count.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/video/h264/error.hpp"
#include "davud/video/h264/params.hpp"

namespace davud_video::h264::slice {

enum class SliceKind : uint8_t { P = 0, B = 1, I = 2, SP = 3, SI = 4 };

struct RefPicListMod {
  uint32_t idc = 0;
  uint32_t value = 0;
};

struct WeightEntry {
  int32_t luma_weight = 1, luma_offset = 0;
  int32_t chroma_weight[2] = {1, 1};
  int32_t chroma_offset[2] = {0, 0};
  bool luma_weight_flag = false, chroma_weight_flag = false;
};

struct PredWeightTable {
  uint32_t luma_log2_weight_denom = 0, chroma_log2_weight_denom = 0;
  std::vector<WeightEntry> entries[2];
};

struct Mmco {
  uint32_t op = 0;
  uint32_t difference_of_pic_nums_minus1 = 0;
  uint32_t long_term_pic_num = 0;
  uint32_t long_term_frame_idx = 0;
  uint32_t max_long_term_frame_idx_plus1 = 0;
};

using ParamPair = std::pair<std::shared_ptr<const params::Pps>, std::shared_ptr<const params::Sps>>;
using Lookup = std::function<error::Result<ParamPair>(uint32_t pps_id)>;

struct SliceHeader {
  uint32_t first_mb_in_slice = 0;
  uint32_t slice_type = 0;
  SliceKind slice_kind = SliceKind::P;
  uint32_t pic_parameter_set_id = 0;
  uint32_t colour_plane_id = 0;
  uint32_t frame_num = 0;
  bool field_pic_flag = false, bottom_field_flag = false;
  bool idr = false;
  uint32_t idr_pic_id = 0;
  uint32_t pic_order_cnt_lsb = 0;
  int32_t delta_pic_order_cnt_bottom = 0;
  int32_t delta_pic_order_cnt[2] = {0, 0};
  uint32_t redundant_pic_cnt = 0;
  bool direct_spatial_mv_pred_flag = false;
  uint32_t num_ref_idx_active[2] = {0, 0};
  std::vector<RefPicListMod> ref_pic_list_modification[2];
  std::optional<PredWeightTable> pred_weight_table;
  bool no_output_of_prior_pics_flag = false, long_term_reference_flag = false;
  bool adaptive_ref_pic_marking_mode_flag = false;
  std::vector<Mmco> mmcos;
  uint32_t cabac_init_idc = 0;
  int32_t slice_qp_delta = 0;
  bool sp_for_switch_flag = false;
  int32_t slice_qs_delta = 0;
  uint32_t disable_deblocking_filter_idc = 0;
  int32_t slice_alpha_c0_offset_div2 = 0, slice_beta_offset_div2 = 0;
  uint32_t slice_group_change_cycle = 0;
  uint8_t nal_ref_idc = 0, nal_unit_type = 0;
  uint64_t header_bits = 0;
  std::shared_ptr<const params::Pps> pps;
  std::shared_ptr<const params::Sps> sps;

  // The parameter pair is handed back through `found` as soon as the lookup
  // succeeds, also when the rest of the header fails.
  static error::Result<SliceHeader> parse(std::span<const uint8_t> rbsp, uint8_t nal_ref_idc,
                                          uint8_t nal_unit_type, const Lookup& lookup,
                                          ParamPair* found = nullptr);
  bool has_mmco5() const;
};

struct Poc {
  int32_t top = 0, bottom = 0, msb = 0, frame_num_offset = 0;
  int32_t frame() const { return top < bottom ? top : bottom; }
};

struct PocState {
  int32_t prev_msb = 0, prev_lsb = 0, prev_frame_num_offset = 0;
  uint32_t prev_frame_num = 0;

  Poc compute(const SliceHeader& h, const params::Sps& sps) const;
  void update(const SliceHeader& h, const Poc& poc);
};

}  // namespace davud_video::h264::slice
