#pragma once
// Per-picture working state and the per-slice macroblock decoder.

#include <cstdint>
#include <memory>
#include <vector>

#include "davud/video/h264/bits.hpp"
#include "davud/video/h264/error.hpp"
#include "davud/video/h264/picture.hpp"
#include "davud/video/h264/slice.hpp"
#include "davud/video/h264/transform.hpp"
#include "davud/video/simd_path.h"

namespace davud_video::h264::slicedec {

enum class MbKind : uint8_t { Unknown, I4x4, I8x8, I16x16, IPcm, PSkip, BSkip, BDirect16x16, Inter };

struct MbState {
  uint8_t intra_modes[16];
  uint8_t luma_counts[16];
  uint8_t chroma_counts[2][4];
  uint32_t slice = ~0u;  // number of the slice that decoded it (see PicState::first_slice)
  uint8_t qp = 0, qp_c[2] = {0, 0};
  uint16_t nonzero = 0;  // per 4x4 luma block, for deblocking
  uint8_t cbp = 0;
  uint8_t direct_mask = 0;  // 8x8 quarters predicted in direct mode
  uint8_t dc_coded = 0;     // bit 0 luma DC, bit 1 Cb DC, bit 2 Cr DC had coefficients
  uint8_t chroma_mode = 0;  // intra_chroma_pred_mode
  // |mvd| per list and component, at most 127, of the 4x4 blocks that the
  // macroblocks right and below read: the right column (y = 0..3 at 0..3)
  // and the bottom row (x = 0..2 at 4..6, x = 3 at 3). See mvd_edge_index.
  uint8_t mvd_edge[2][7][2] = {};
  MbKind kind = MbKind::Unknown;
  bool transform_8x8 = false;
  bool one_motion = false;  // every 4x4 block has the same motion (set once it is stored)
  bool is_skip() const { return kind == MbKind::PSkip || kind == MbKind::BSkip; }
  bool is_intra() const {
    return kind == MbKind::I4x4 || kind == MbKind::I8x8 || kind == MbKind::I16x16 || kind == MbKind::IPcm;
  }
};

// Where MbState::mvd_edge keeps 4x4 block (x, y) of the right column or the bottom row.
inline constexpr int mvd_edge_index(int x, int y) { return x == 3 ? y : 4 + x; }

struct SliceInfo {
  uint32_t deblock_idc = 0;
  int32_t filter_offset_a = 0, filter_offset_b = 0;
  int32_t chroma_qp_offset[2] = {0, 0};
};

// Everything one picture's decoding owns.
struct PicState {
  picture::FramePtr frame;
  std::vector<MbState> mbs;
  std::vector<SliceInfo> slices;
  // Macroblocks carry the number of their slice, first_slice + its index
  // in `slices`; each picture numbers on from the last one's, so that a
  // state left by an earlier picture never reads as this one's and reset
  // need not rewrite every macroblock's state.
  uint32_t first_slice = 0;
  // The slice of this picture that decoded `m`, or null where none did.
  const SliceInfo* slice_of(const MbState& m) const {
    const uint32_t k = m.slice - first_slice;
    return m.slice >= first_slice && k < slices.size() ? &slices[k] : nullptr;
  }
  uint32_t rows_decoded = 0;    // rows whose every macroblock is decoded
  uint32_t rows_deblocked = 0;
  // Rows whose samples are set: the frame's own, or cleared as a new
  // frame's where its clearing was left to the decoding (clear_if_renewed).
  uint32_t rows_cleared = 0;
  SimdPath path = SimdPath::kBaseline;  // the deblocking filter's
  // `samples_unset`: the frame's samples are to be cleared row by row.
  void reset(picture::FramePtr f, bool samples_unset = false);
  // Clears the rows from rows_cleared up to `end` (a slice is about to
  // write into row end - 1; or, at the end, the rows no slice reached).
  void clear_rows_to(uint32_t end) {
    if (end > rows_cleared) {
      frame->clear_sample_rows(rows_cleared, end);
      rows_cleared = end;
    }
  }
  // A macroblock row is complete: filters every decoded row and publishes
  // the lines no filter changes any more; with `last` everything left is
  // filtered and published.
  void flush_rows(bool last);

 private:
  // Intra prediction of the next row reads the lowest line of the row above
  // (luma and both chroma planes) as it was before filtering. So that a row
  // is filtered, and mostly published, as soon as it is decoded, that line
  // stays unfiltered in the picture until the next row is filtered, and its
  // filtered samples wait here; `held_row_` is the row they belong to.
  void hold_lowest_line(uint32_t row);  // keeps a copy of the line as it is
  void swap_lowest_line();              // the held line and the picture's trade places
  std::vector<uint8_t> held_y_, held_u_, held_v_;
  uint32_t held_row_ = ~0u;
};

struct SliceJob {
  slice::SliceHeader header;
  std::vector<uint8_t> rbsp;
  std::vector<picture::RefPic> ref_lists[2];
  std::shared_ptr<const transform::LevelScale> level_scale;
  SimdPath path = SimdPath::kBaseline;
};

// Decodes one slice into the picture state.
error::Result<void> decode_slice(PicState& pic, const SliceJob& job, int32_t cur_poc);

}  // namespace davud_video::h264::slicedec
