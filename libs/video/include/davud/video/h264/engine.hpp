#pragma once
// The H.264 decoding engine behind the public Decoder: NAL dispatch,
// picture assembly, the decoded picture buffer and the output queue.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "davud/video/h264/dpb.hpp"
#include "davud/video/h264/error.hpp"
#include "davud/video/h264/params.hpp"
#include "davud/video/simd_path.h"
#include "davud/video/h264/picture.h"
#include "davud/video/h264/slice.hpp"
#include "davud/video/h264/slicedec.hpp"
#include "davud/video/h264/transform.hpp"

namespace davud_video::h264::pool {
class ThreadPool;
}

namespace davud_video::h264 {


namespace decoder {

struct PendingPic {
  slice::SliceHeader header;
  std::vector<slicedec::SliceJob> slices;
  picture::FramePtr frame;
  std::shared_ptr<const params::Sps> sps;
  slice::Poc poc;
  uint64_t tag = 0;
  bool idr = false;
};

// What the decoder shares with its picture jobs.
struct Shared {
  std::mutex error_mu;
  std::optional<error::Error> error;  // the first error of picture decoding
  std::mutex states_mu;
  std::vector<std::unique_ptr<slicedec::PicState>> work_states;  // at most 4 kept for reuse
};

// How a picture job decodes one slice into its working state.
using SliceDecode = error::Result<void> (*)(slicedec::PicState&, const slicedec::SliceJob&, int32_t cur_poc);

// Decodes one picture completely and publishes all its rows; the first
// slice error goes to `shared`. An internal fault while its slices are
// decoded (an exception: a failed allocation, a broken check of the standard
// library) spoils this picture alone: the rows not yet published are
// mid-grey, without motion or references, and the error is "internal error
// while decoding a picture".
void run_job(const picture::FramePtr& frame, std::vector<slicedec::SliceJob>& slices, Shared& shared,
             SliceDecode decode = slicedec::decode_slice);

dpb::OutputMeta output_meta(const params::Sps& sps, uint64_t tag, bool idr);

class Engine {
 public:
  Engine(size_t threads, SimdPath path);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  error::Result<void> configure_avcc(std::span<const uint8_t> record);
  error::Result<std::vector<Picture>> decode(std::span<const uint8_t> data, uint64_t tag);
  std::vector<Picture> flush();
  // Keeps the planes of the pictures handed back for the next pictures
  // made, the last one handed back first; up to kSpares of them.
  void give_back(Picture&& picture);
  static constexpr size_t kSpares = 4;
  // Pictures from then on lent (their frame held) or copied.
  void set_lending(bool lend) { lend_ = lend; }

  size_t max_in_flight() const { return max_in_flight_; }
  // Sets a picture's samples from its frame (waiting for its lines).
  static void copy_samples(const dpb::Output& out, Picture& picture);
  // Lends a picture its frame's samples (waiting for the frame to be complete).
  static void lend_samples(const dpb::Output& out, Picture& picture);

  // Internal steps, public for tests.
  error::Result<void> handle_nal(std::span<const uint8_t> nal, uint64_t tag);
  std::optional<error::Error> take_error();
  static bool is_new_picture(const slice::SliceHeader& previous, const slice::SliceHeader& current,
                             uint32_t pic_order_cnt_type);

 private:
  error::Result<void> handle_slice(uint8_t nal_ref_idc, uint8_t nal_unit_type, std::vector<uint8_t> rbsp,
                                   uint64_t tag);
  void start_picture(const slice::SliceHeader& h, std::shared_ptr<const params::Sps> sps, uint64_t tag);
  void submit_pending();
  std::shared_ptr<const transform::LevelScale> level_scale(const std::shared_ptr<const params::Pps>& pps);
  Picture make_picture(const dpb::Output& out);
  // A picture's planes (handed back ones first) and description; copy_samples
  // sets its samples.
  Picture picture_for(const dpb::Output& out);
  // Every picture of the output queue, in order, its samples copied on the pool.
  std::vector<Picture> hand_out_on_pool();
  picture::FramePtr new_frame(uint32_t mb_width, uint32_t mb_height, int32_t poc);
  void queue_output(std::vector<dpb::Output>& outs);

  std::optional<unsigned> nal_length_size_;
  params::Pps::SpsTable sps_{};
  std::array<std::shared_ptr<const params::Pps>, 256> pps_{};
  dpb::Dpb dpb_;
  std::vector<std::pair<std::shared_ptr<const params::Pps>, std::shared_ptr<const transform::LevelScale>>> level_scales_;
  std::deque<dpb::Output> output_;
  // Planes handed back, the newest last, reused by make_picture: as many as
  // one call hands out at once on several threads.
  std::vector<Picture> spares_;
  bool lend_ = false;
  std::optional<PendingPic> pending_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::deque<picture::FramePtr> in_flight_;
  // Every frame made for a picture, reused once nothing else holds it: a
  // new picture then neither maps fresh memory nor clears it on this thread.
  std::vector<picture::FramePtr> frames_;
  slice::PocState poc_state_;
  std::shared_ptr<const params::Sps> active_sps_;
  size_t max_in_flight_ = 3;
  SimdPath path_;
  uint32_t prev_ref_frame_num_ = 0;
  uint32_t next_id_ = 1;
  // Decoding that begins at a picture other than an IDR (a recovery point):
  // the id of that first frame until it has been output. Pictures that leave
  // before it are its leading pictures, predicted from pictures that were
  // never fed, and are not output.
  bool started_ = false;
  std::optional<uint32_t> entry_frame_;
  std::unique_ptr<pool::ThreadPool> pool_;  // declared last: its threads stop first
};

}  // namespace decoder

}  // namespace davud_video::h264
