/*
 * Keeps H.264 decoding state between calls, because pictures, references and output order reach
 * across NAL units. Parameter sets stay in tables, the slices of the picture being gathered wait
 * in one pending record with their frame, and the picture buffer holds references and frames
 * awaiting output. Calls change this shared state, so samples must come in decoding order, with
 * flush after the last.
 */
#pragma once
// The H.264 decoder: access units in decoding order in, cropped 8-bit 4:2:0
// pictures out in output order.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "davud/video/h264/dpb.hpp"
#include "davud/video/h264/error.hpp"
#include "davud/video/h264/params.hpp"
#include "davud/video/h264/slice.hpp"
#include "davud/video/h264/slicedec.hpp"
#include "davud/video/h264/transform.hpp"

namespace davud_video::h264 {

struct Picture {
  std::vector<uint8_t> y, u, v;
  // Rows start a stride apart, which need not equal the width; u and v share one stride.
  size_t y_stride = 0, uv_stride = 0;
  uint32_t width = 0, height = 0, chroma_width = 0, chroma_height = 0;
  uint64_t tag = 0;
  int32_t poc = 0;
  uint16_t sar_width = 0, sar_height = 0;
  uint8_t colour_primaries = 2, transfer_characteristic = 2, matrix_coefficients = 2;
  bool full_range = false;
  bool idr = false;
};

namespace decoder {

struct PendingPic {
  slice::SliceHeader header;
  std::vector<slicedec::SliceJob> slices;
  picture::FramePtr frame;
  // Shared ownership keeps these parameters alive even if the decoder's table entry is replaced
  // meanwhile.
  std::shared_ptr<const params::Sps> sps;
  slice::Poc poc;
  uint64_t tag = 0;
  bool idr = false;
};

// The crop travels with each frame, as the active parameter set may have changed before a
// reordered picture is output.
dpb::OutputMeta output_meta(const params::Sps& sps, uint64_t tag, bool idr);

class Decoder {
 public:
  // One thread per logical processor, at most 16.
  static Decoder create();
  static Decoder with_threads(size_t n);

  // Declaring the moves rules out copies.
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  error::Result<void> configure_avcc(std::span<const uint8_t> record);
  error::Result<std::vector<Picture>> decode(std::span<const uint8_t> data, uint64_t tag);
  std::vector<Picture> flush();

  size_t max_in_flight() const { return max_in_flight_; }

  // Internal steps, public for tests.
  error::Result<void> handle_nal(std::span<const uint8_t> nal, uint64_t tag);
  std::optional<error::Error> take_error();
  static bool is_new_picture(const slice::SliceHeader& previous, const slice::SliceHeader& current,
                             uint32_t pic_order_cnt_type);

 private:
  Decoder() = default;
  error::Result<void> handle_slice(uint8_t nal_ref_idc, uint8_t nal_unit_type, std::vector<uint8_t> rbsp,
                                   uint64_t tag);
  void start_picture(const slice::SliceHeader& h, std::shared_ptr<const params::Sps> sps, uint64_t tag);
  void submit_pending();
  void run_job(PendingPic& pic);
  std::shared_ptr<const transform::LevelScale> level_scale(const std::shared_ptr<const params::Pps>& pps);
  Picture make_picture(const dpb::Output& out) const;

  std::optional<unsigned> nal_length_size_;
  params::Pps::SpsTable sps_{};
  std::array<std::shared_ptr<const params::Pps>, 256> pps_{};
  dpb::Dpb dpb_;
  // Holding the key's pointer keeps its address from being reused by another parameter set while
  // the entry lives.
  std::vector<std::pair<std::shared_ptr<const params::Pps>, std::shared_ptr<const transform::LevelScale>>> level_scales_;
  std::deque<dpb::Output> output_;
  std::optional<PendingPic> pending_;
  std::optional<error::Error> stored_error_;
  slice::PocState poc_state_;
  std::shared_ptr<const params::Sps> active_sps_;
  size_t max_in_flight_ = 3;
  // Shows gaps in frame_num: with 4 here and 7 next, 5 and 6 are missing.
  uint32_t prev_ref_frame_num_ = 0;
  uint32_t next_id_ = 1;
  std::unique_ptr<slicedec::PicState> work_;
};

}  // namespace decoder

using decoder::Decoder;

}  // namespace davud_video::h264
