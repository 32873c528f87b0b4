#pragma once
// Decoded picture buffer: reference marking, output order, reference lists.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "davud/video/h264/error.hpp"
#include "davud/video/h264/picture.hpp"
#include "davud/video/h264/slice.hpp"

namespace davud_video::h264::dpb {

struct OutputMeta {
  uint32_t crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
  uint64_t tag = 0;
  uint16_t sar_width = 0, sar_height = 0;
  uint8_t colour_primaries = 2, transfer_characteristic = 2, matrix_coefficients = 2;
  bool idr = false;
  bool full_range = false;
};

struct Output {
  picture::FramePtr frame;
  std::shared_ptr<const OutputMeta> meta;
  int32_t poc = 0;
};

struct DpbEntry {
  picture::FramePtr frame;
  std::shared_ptr<const OutputMeta> meta;
  uint32_t frame_num = 0;
  int32_t poc = 0;
  bool short_ref = false, long_ref = false;
  uint32_t long_term_frame_idx = 0;
  bool needed_for_output = false;
  bool non_existing = false;  // made for a gap in frame_num, never output
};

class Dpb {
 public:
  uint32_t max_frames = 16;
  uint32_t reorder = 16;

  // An IDR picture: every reference is dropped; waiting pictures are output
  // unless `no_output` (then they are dropped).
  void idr(bool no_output, std::vector<Output>& out);
  // Marks references after decoding the picture of `h` and stores it.
  void store(const slice::SliceHeader& h, picture::FramePtr frame, int32_t poc,
             std::shared_ptr<const OutputMeta> meta, std::vector<Output>& out);
  // Outputs the waiting picture with the lowest order value; false when none waits.
  bool bump(std::vector<Output>& out);
  void flush(std::vector<Output>& out);
  void clear() { entries_.clear(); }
  // Frames for the frame_num values missing between prev_ref_frame_num and
  // frame_num: every missing value is told to `per_number`, the last
  // max(max_num_ref_frames, 1) get a short-term frame from `make_frame`.
  void fill_frame_num_gap(uint32_t prev_ref_frame_num, uint32_t frame_num, uint32_t max_frame_num,
                          uint32_t max_num_ref_frames,
                          const std::function<std::pair<picture::FramePtr, std::shared_ptr<const OutputMeta>>()>& make_frame,
                          const std::function<void(uint32_t)>& per_number);
  const std::vector<DpbEntry>& entries() const { return entries_; }

  error::Result<void> build_ref_lists(const slice::SliceHeader& h, int32_t cur_poc,
                                      std::vector<picture::RefPic> lists[2]) const;

 private:
  void prune();
  void sliding_window(uint32_t max_refs, uint32_t cur_frame_num, uint32_t max_frame_num);
  int32_t pic_num(const DpbEntry& e, uint32_t cur_frame_num, uint32_t max_frame_num) const;

  std::vector<DpbEntry> entries_;
  std::optional<uint32_t> max_long_term_frame_idx_;
};

}  // namespace davud_video::h264::dpb
