#pragma once
// Sequence and picture parameter sets.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "davud/video/h264/error.hpp"

namespace davud_video::h264::params {

// Scaling lists in zig-zag order as coded: 6 of 16 entries, 6 of 64.
struct ZzLists {
  std::array<std::array<uint8_t, 16>, 6> l4;
  std::array<std::array<uint8_t, 64>, 6> l8;
  static ZzLists flat();
};

// The same lists in raster order.
struct ScalingMatrices {
  std::array<std::array<uint8_t, 16>, 6> m4;
  std::array<std::array<uint8_t, 64>, 6> m8;
  static ScalingMatrices flat();
  bool operator==(const ScalingMatrices&) const = default;
};
ScalingMatrices to_matrices(const ZzLists& lists);

struct FrameCrop {
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct BitstreamRestriction {
  uint32_t max_num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 0;
};

struct Vui {
  uint8_t aspect_ratio_idc = 0;
  uint16_t sar_width = 0, sar_height = 0;
  bool video_full_range_flag = false;
  uint8_t colour_primaries = 2, transfer_characteristics = 2, matrix_coefficients = 2;
  std::optional<BitstreamRestriction> bitstream_restriction;
};

struct CropRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
};

struct Sps {
  uint8_t profile_idc = 0, constraint_flags = 0, level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  uint32_t bit_depth_luma = 8, bit_depth_chroma = 8;
  bool qpprime_y_zero_transform_bypass_flag = false;
  bool seq_scaling_matrix_present_flag = false;
  ZzLists scaling_lists = ZzLists::flat();
  ScalingMatrices scaling_matrices = ScalingMatrices::flat();
  uint32_t log2_max_frame_num = 4;
  uint32_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb = 0;
  bool delta_pic_order_always_zero_flag = false;
  int32_t offset_for_non_ref_pic = 0, offset_for_top_to_bottom_field = 0;
  std::vector<int32_t> offset_for_ref_frame;
  uint32_t max_num_ref_frames = 0;
  bool gaps_in_frame_num_value_allowed_flag = false;
  uint32_t pic_width_in_mbs = 1, pic_height_in_map_units = 1;
  bool frame_mbs_only_flag = true;
  bool mb_adaptive_frame_field_flag = false;
  bool direct_8x8_inference_flag = false;
  std::optional<FrameCrop> frame_crop;
  std::optional<Vui> vui;

  uint32_t frame_height_in_mbs() const { return (2 - frame_mbs_only_flag) * pic_height_in_map_units; }
  uint32_t max_frame_num() const { return 1u << log2_max_frame_num; }

  static error::Result<Sps> parse(std::span<const uint8_t> rbsp);
  error::Result<void> check_supported() const;
  uint32_t max_dpb_frames() const;
  uint32_t max_num_reorder_frames() const;
  CropRect crop_rect() const;
};

struct Pps {
  uint32_t pic_parameter_set_id = 0, seq_parameter_set_id = 0;
  bool entropy_coding_mode_flag = false;
  bool bottom_field_pic_order_in_frame_present_flag = false;
  uint32_t num_slice_groups = 1;
  uint32_t num_ref_idx_default_active[2] = {1, 1};
  bool weighted_pred_flag = false;
  uint32_t weighted_bipred_idc = 0;
  int32_t pic_init_qp = 26, pic_init_qs = 26;
  int32_t chroma_qp_index_offset = 0;
  bool deblocking_filter_control_present_flag = false;
  bool constrained_intra_pred_flag = false;
  bool redundant_pic_cnt_present_flag = false;
  bool transform_8x8_mode_flag = false;
  ScalingMatrices scaling_matrices = ScalingMatrices::flat();
  int32_t second_chroma_qp_index_offset = 0;

  using SpsTable = std::array<std::shared_ptr<const Sps>, 32>;
  static error::Result<Pps> parse(std::span<const uint8_t> rbsp, const SpsTable& sps);
};

}  // namespace davud_video::h264::params
