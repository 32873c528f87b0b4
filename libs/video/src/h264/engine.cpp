#include "davud/video/h264/engine.hpp"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "davud/media/bitstream.h"
#include "davud/video/h264/cavlc.hpp"
#include "davud/video/h264/deblock.hpp"
#include "pool.hpp"

namespace davud_video::h264::decoder {

dpb::OutputMeta output_meta(const params::Sps& sps, uint64_t tag, bool idr) {
  dpb::OutputMeta m;
  const auto c = sps.crop_rect();
  m.crop_x = c.x;
  m.crop_y = c.y;
  m.crop_width = c.width;
  m.crop_height = c.height;
  m.tag = tag;
  m.idr = idr;
  if (sps.vui) {
    m.sar_width = sps.vui->sar_width;
    m.sar_height = sps.vui->sar_height;
    m.colour_primaries = sps.vui->colour_primaries;
    m.transfer_characteristic = sps.vui->transfer_characteristics;
    m.matrix_coefficients = sps.vui->matrix_coefficients;
    m.full_range = sps.vui->video_full_range_flag;
  }
  return m;
}

namespace {

// Pictures in flight: one on each thread and one queued for each (at most
// four queued). Pictures decoded together trail one another by a row or two
// and so end within a few rows of each other; with fewer queued, the threads
// that end last of such a burst found nothing to start and idled until this
// thread, woken by the first of them, had parsed and queued the next.
size_t pictures_in_flight(size_t threads) { return threads < 2 ? 3 : threads + std::min<size_t>(threads, 4); }

}  // namespace

Engine::Engine(size_t n, SimdPath path) : max_in_flight_(pictures_in_flight(n)), path_(path) {
  cavlc::init_tables();
  if (n >= 2) {
    pool_ = std::make_unique<pool::ThreadPool>(n, "h264-");
    if (!pool_->started()) pool_.reset();
  }
}

Engine::~Engine() {
  // Jobs still queued finish on the pool before it goes; they own what they use.
  pool_.reset();
}

std::optional<error::Error> Engine::take_error() {
  std::lock_guard lock(shared_->error_mu);
  auto e = std::move(shared_->error);
  shared_->error.reset();
  return e;
}

error::Result<void> Engine::configure_avcc(std::span<const uint8_t> rec) {
  if (rec.size() < 7) return error::invalid("avcC too short");
  if (rec[0] != 1) return error::invalid("unsupported avcC version " + std::to_string(rec[0]));
  nal_length_size_ = (rec[4] & 3u) + 1;
  size_t pos = 6;
  auto read_units = [&](unsigned count) -> error::Result<void> {
    for (unsigned i = 0; i < count; ++i) {
      if (rec.size() - pos < 2) return error::invalid("avcC truncated");
      const size_t len = (size_t{rec[pos]} << 8) | rec[pos + 1];
      pos += 2;
      if (rec.size() - pos < len) return error::invalid("avcC truncated");
      if (auto e = handle_nal(rec.subspan(pos, len), 0); !e) return e;
      pos += len;
    }
    return {};
  };
  if (auto e = read_units(rec[5] & 31u); !e) return e;
  if (pos >= rec.size()) return error::invalid("avcC truncated");
  const unsigned npps = rec[pos++];
  return read_units(npps);
}

bool Engine::is_new_picture(const slice::SliceHeader& a, const slice::SliceHeader& b, uint32_t poc_type) {
  if (a.frame_num != b.frame_num || a.pic_parameter_set_id != b.pic_parameter_set_id ||
      a.field_pic_flag != b.field_pic_flag || a.bottom_field_flag != b.bottom_field_flag ||
      (a.nal_ref_idc == 0) != (b.nal_ref_idc == 0) || a.idr != b.idr)
    return true;
  if (a.idr && b.idr && a.idr_pic_id != b.idr_pic_id) return true;
  if (poc_type == 0 &&
      (a.pic_order_cnt_lsb != b.pic_order_cnt_lsb || a.delta_pic_order_cnt_bottom != b.delta_pic_order_cnt_bottom))
    return true;
  if (poc_type == 1 &&
      (a.delta_pic_order_cnt[0] != b.delta_pic_order_cnt[0] || a.delta_pic_order_cnt[1] != b.delta_pic_order_cnt[1]))
    return true;
  return false;
}

error::Result<void> Engine::handle_nal(std::span<const uint8_t> nal, uint64_t tag) {
  if (nal.empty()) return {};
  if (nal[0] & 0x80) return error::invalid("forbidden_zero_bit set");
  const uint8_t ref_idc = (nal[0] >> 5) & 3, type = nal[0] & 31;
  switch (type) {
    case 1:
    case 5:
      return handle_slice(ref_idc, type, davud_media::bitstream::unescape_rbsp(nal.subspan(1)), tag);
    case 2:
    case 3:
    case 4:
      return error::unsupported("data partitioning (Extended profile)");
    case 7: {
      auto s = params::Sps::parse(davud_media::bitstream::unescape_rbsp(nal.subspan(1)));
      if (!s) return std::unexpected(s.error());
      sps_[s->seq_parameter_set_id] = std::make_shared<const params::Sps>(std::move(*s));
      return {};
    }
    case 8: {
      auto p = params::Pps::parse(davud_media::bitstream::unescape_rbsp(nal.subspan(1)), sps_);
      if (!p) return std::unexpected(p.error());
      pps_[p->pic_parameter_set_id] = std::make_shared<const params::Pps>(std::move(*p));
      return {};
    }
    case 10:
    case 11:
      submit_pending();
      return {};
    default:
      return {};
  }
}

std::shared_ptr<const transform::LevelScale> Engine::level_scale(const std::shared_ptr<const params::Pps>& pps) {
  for (const auto& [p, ls] : level_scales_)
    if (p == pps) return ls;
  auto ls = std::make_shared<const transform::LevelScale>(transform::LevelScale::build(pps->scaling_matrices));
  if (level_scales_.size() >= 8) level_scales_.erase(level_scales_.begin());
  level_scales_.emplace_back(pps, ls);
  return ls;
}

error::Result<void> Engine::handle_slice(uint8_t ref_idc, uint8_t type, std::vector<uint8_t> rbsp, uint64_t tag) {
  auto lookup = [this](uint32_t id) -> error::Result<slice::ParamPair> {
    const auto& p = pps_[id];
    if (!p) return error::missing("PPS " + std::to_string(id));
    const auto& s = sps_[p->seq_parameter_set_id];
    if (!s) return error::missing("SPS " + std::to_string(p->seq_parameter_set_id));
    return slice::ParamPair{p, s};
  };
  auto hr = slice::SliceHeader::parse(rbsp, ref_idc, type, lookup);
  if (!hr) return std::unexpected(hr.error());
  slice::SliceHeader h = std::move(*hr);
  if (auto e = h.sps->check_supported(); !e) return e;
  if (h.pps->num_slice_groups > 1) return error::unsupported("slice groups (FMO)");
  if (h.field_pic_flag) return error::unsupported("field pictures");
  if (h.slice_kind == slice::SliceKind::SP || h.slice_kind == slice::SliceKind::SI)
    return error::unsupported("SP/SI slices");
  if (h.redundant_pic_cnt != 0) return {};
  const bool continues = pending_ && !is_new_picture(pending_->header, h, h.sps->pic_order_cnt_type) &&
                         h.first_mb_in_slice != 0 && pending_->sps == h.sps;
  if (!continues) {
    submit_pending();
    if (h.first_mb_in_slice != 0 && !active_sps_)
      return error::invalid("stream does not start with the first slice of a picture");
    start_picture(h, h.sps, tag);
  }
  auto ls = level_scale(h.pps);
  slicedec::SliceJob job;
  if (auto e = dpb_.build_ref_lists(h, pending_->poc.frame(), job.ref_lists); !e) return e;
  if ((h.slice_kind == slice::SliceKind::P || h.slice_kind == slice::SliceKind::B) && job.ref_lists[0].empty())
    return error::invalid("no reference pictures available for inter slice");
  if (h.slice_kind == slice::SliceKind::B && job.ref_lists[1].empty())
    return error::invalid("empty RefPicList1 in B slice");
  job.header = std::move(h);
  job.rbsp = std::move(rbsp);
  job.level_scale = std::move(ls);
  job.path = path_;
  pending_->slices.push_back(std::move(job));
  return {};
}

void Engine::start_picture(const slice::SliceHeader& h, std::shared_ptr<const params::Sps> sps, uint64_t tag) {
  std::vector<dpb::Output> outs;
  if (active_sps_ && (active_sps_->pic_width_in_mbs != sps->pic_width_in_mbs ||
                      active_sps_->frame_height_in_mbs() != sps->frame_height_in_mbs() ||
                      active_sps_->max_dpb_frames() != sps->max_dpb_frames())) {
    dpb_.flush(outs);
    dpb_.clear();
  }
  active_sps_ = sps;
  dpb_.max_frames = sps->max_dpb_frames();
  dpb_.reorder = std::min(sps->max_num_reorder_frames(), dpb_.max_frames);
  const uint32_t max_frame_num = sps->max_frame_num();
  if (h.idr) {
    dpb_.idr(h.no_output_of_prior_pics_flag, outs);
    prev_ref_frame_num_ = 0;
  } else if (h.frame_num != prev_ref_frame_num_ && h.frame_num != (prev_ref_frame_num_ + 1) % max_frame_num) {
    // Missing frame numbers are concealed with copies of the newest frame
    // of this size, or grey frames.
    auto meta = std::make_shared<const dpb::OutputMeta>(output_meta(*sps, tag, false));
    picture::FramePtr source;
    for (const auto& e : dpb_.entries())
      if (!e.non_existing && (!source || e.frame->id > source->id)) source = e.frame;
    const uint32_t mbw = sps->pic_width_in_mbs, mbh = sps->frame_height_in_mbs();
    auto make_frame = [&]() {
      auto f = std::make_shared<picture::Frame>(mbw, mbh, next_id_++, 0);
      if (next_id_ == 0) next_id_ = 1;
      if (source && source->mb_width == mbw && source->mb_height == mbh) {
        source->wait_rows(mbh);
        f->y = source->y;
        f->u = source->u;
        f->v = source->v;
      } else {
        std::fill(f->y.begin(), f->y.end(), 128);
      }
      f->publish_rows(mbh);
      return std::make_pair(f, meta);
    };
    auto per_number = [&](uint32_t n) {
      if (n < poc_state_.prev_frame_num) {
        const int64_t grown = int64_t{poc_state_.prev_frame_num_offset} + max_frame_num;
        poc_state_.prev_frame_num_offset = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
      }
      poc_state_.prev_frame_num = n;
    };
    dpb_.fill_frame_num_gap(prev_ref_frame_num_, h.frame_num, max_frame_num, sps->max_num_ref_frames, make_frame,
                            per_number);
    prev_ref_frame_num_ = (h.frame_num + max_frame_num - 1) % max_frame_num;
  }
  queue_output(outs);
  PendingPic p;
  p.header = h;
  p.sps = sps;
  p.tag = tag;
  p.idr = h.idr;
  p.poc = poc_state_.compute(h, *sps);
  const int32_t poc = h.has_mmco5() ? 0 : p.poc.frame();
  p.frame = new_frame(sps->pic_width_in_mbs, sps->frame_height_in_mbs(), poc);
  if (!started_) {
    started_ = true;
    if (!h.idr) entry_frame_ = p.frame->id;
  }
  pending_ = std::move(p);
}

picture::FramePtr Engine::new_frame(uint32_t mb_width, uint32_t mb_height, int32_t poc) {
  const uint32_t id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  // Only this list holds a frame whose use count is 1: the decoded picture
  // buffer, the output queue and every job have let it go.
  const auto unused = [](const picture::FramePtr& f) { return f.use_count() == 1; };
  for (const picture::FramePtr& f : frames_) {
    if (unused(f) && f->mb_width == mb_width && f->mb_height == mb_height) {
      // Pairs with the release of the last other owner, so its writes are seen.
      std::atomic_thread_fence(std::memory_order_acquire);
      f->renew(id, poc);
      return f;
    }
  }
  std::erase_if(frames_, [&](const picture::FramePtr& f) {
    return unused(f) && (f->mb_width != mb_width || f->mb_height != mb_height);
  });
  // Set by the picture's own job, not here: at 2160p a dozen frames of some
  // 20 MB each are first written as the pipeline fills.
  auto f = std::make_shared<picture::Frame>(mb_width, mb_height, id, poc, picture::Frame::Unset{});
  frames_.push_back(f);
  return f;
}

void run_job(const picture::FramePtr& frame, std::vector<slicedec::SliceJob>& slices, Shared& shared,
             SliceDecode decode) {
  const bool samples_unset = frame->clear_if_renewed();
  std::unique_ptr<slicedec::PicState> work;
  {
    std::lock_guard lock(shared.states_mu);
    if (!shared.work_states.empty()) {
      work = std::move(shared.work_states.back());
      shared.work_states.pop_back();
    }
  }
  std::optional<error::Error> first;
  try {
    if (!work) work = std::make_unique<slicedec::PicState>();
    work->reset(frame, samples_unset);
    if (!slices.empty()) work->path = slices.front().path;
    for (const auto& job : slices) {
      auto r = decode(*work, job, frame->poc);
      if (!r && !first) first = r.error();
    }
    work->clear_rows_to(frame->mb_height);
    work->flush_rows(true);
  } catch (...) {
    // Nothing of a state that broke half way is trusted again: the next
    // picture starts from a new one.
    frame->publish_grey_from(frame->rows_begun());
    work.reset();
    first = error::Error::invalid("internal error while decoding a picture");
  }
  if (work) work->frame.reset();
  if (first) {
    std::lock_guard lock(shared.error_mu);
    if (!shared.error) shared.error = std::move(first);
  }
  std::lock_guard lock(shared.states_mu);
  if (work && shared.work_states.size() < 4) shared.work_states.push_back(std::move(work));
}

void Engine::submit_pending() {
  if (!pending_) return;
  PendingPic pic = std::move(*pending_);
  pending_.reset();
  if (pool_) {
    while (!in_flight_.empty() && in_flight_.front()->complete()) in_flight_.pop_front();
    while (in_flight_.size() >= max_in_flight_) {
      in_flight_.front()->wait_rows(in_flight_.front()->mb_height);
      in_flight_.pop_front();
    }
    in_flight_.push_back(pic.frame);
    auto job = std::make_shared<std::vector<slicedec::SliceJob>>(std::move(pic.slices));
    pool_->submit([frame = pic.frame, job, shared = shared_] { run_job(frame, *job, *shared); });
  } else {
    run_job(pic.frame, pic.slices, *shared_);
  }
  const slice::SliceHeader& h = pic.header;
  auto meta = std::make_shared<const dpb::OutputMeta>(output_meta(*pic.sps, pic.tag, pic.idr));
  std::vector<dpb::Output> outs;
  dpb_.store(h, pic.frame, pic.frame->poc, meta, outs);
  queue_output(outs);
  poc_state_.update(h, pic.poc);
  if (h.nal_ref_idc != 0) prev_ref_frame_num_ = h.has_mmco5() ? 0 : h.frame_num;
}

void Engine::queue_output(std::vector<dpb::Output>& outs) {
  for (auto& o : outs) {
    if (entry_frame_) {
      if (o.frame->id != *entry_frame_) continue;
      entry_frame_.reset();
    }
    output_.push_back(std::move(o));
  }
}

void Engine::give_back(Picture&& picture) {
  // A lent picture has no planes to keep: dropping it lets its frame go.
  if (picture.lent) {
    Picture dropped = std::move(picture);
    return;
  }
  if (spares_.size() == kSpares) spares_.erase(spares_.begin());
  spares_.push_back(std::move(picture));
}

Picture Engine::make_picture(const dpb::Output& out) {
  Picture p = picture_for(out);
  if (lend_) {
    lend_samples(out, p);
  } else {
    copy_samples(out, p);
  }
  return p;
}

Picture Engine::picture_for(const dpb::Output& out) {
  // Planes handed back are resized and wholly overwritten by copy_samples.
  Picture p;
  if (!lend_ && !spares_.empty()) {
    p.y = std::move(spares_.back().y);
    p.u = std::move(spares_.back().u);
    p.v = std::move(spares_.back().v);
    spares_.pop_back();
  }
  const auto& m = *out.meta;
  p.width = m.crop_width;
  p.height = m.crop_height;
  p.chroma_width = p.width - p.width / 2;
  p.chroma_height = p.height - p.height / 2;
  p.y_stride = p.width;
  p.uv_stride = p.chroma_width;
  p.tag = m.tag;
  p.poc = out.poc;
  p.sar_width = m.sar_width;
  p.sar_height = m.sar_height;
  p.colour_primaries = m.colour_primaries;
  p.transfer_characteristic = m.transfer_characteristic;
  p.matrix_coefficients = m.matrix_coefficients;
  p.full_range = m.full_range;
  p.idr = m.idr;
  return p;
}

void Engine::copy_samples(const dpb::Output& out, Picture& p) {
  const auto& m = *out.meta;
  out.frame->copy_cropped(m.crop_x, m.crop_y, m.crop_width, m.crop_height, p.y, p.u, p.v);
}

void Engine::lend_samples(const dpb::Output& out, Picture& p) {
  const auto& m = *out.meta;
  const picture::Frame& f = *out.frame;
  f.wait_rows(f.mb_height);
  // The crop's first samples, chroma from (x/2, y/2) as copy_cropped takes it.
  const auto from = [](const picture::Plane<uint8_t>& plane, size_t at) {
    return std::span<const uint8_t>(plane.data(), plane.size()).subspan(std::min(at, plane.size()));
  };
  p.lent_y = from(f.y, size_t{m.crop_y} * f.width + m.crop_x);
  p.lent_u = from(f.u, size_t{m.crop_y / 2} * f.chroma_width + m.crop_x / 2);
  p.lent_v = from(f.v, size_t{m.crop_y / 2} * f.chroma_width + m.crop_x / 2);
  p.y_stride = f.width;
  p.uv_stride = f.chroma_width;
  p.lent = out.frame;
}

namespace {

// The copies of one call: how many are left, and the first that failed.
struct CopyBatch {
  std::mutex mu;
  std::condition_variable done;
  size_t left = 0;
  std::exception_ptr failure;
};

struct CopyTask {
  const dpb::Output* out;
  Picture* picture;
  CopyBatch* batch;
};

void run_copy(const CopyTask& task) {
  try {
    // New planes for a frame still being decoded are made first (the memory
    // mapped while the decoding goes on), then take its lines as they are
    // published; for a complete frame they are made by the copy.
    Picture& p = *task.picture;
    if (!task.out->frame->complete()) {
      p.y.resize(static_cast<size_t>(p.width) * p.height);
      p.u.resize(static_cast<size_t>(p.chroma_width) * p.chroma_height);
      p.v.resize(p.u.size());
    }
    Engine::copy_samples(*task.out, p);
  } catch (...) {
    std::lock_guard lock(task.batch->mu);
    if (!task.batch->failure) task.batch->failure = std::current_exception();
  }
  // The batch lives on the waiting caller's stack: nothing touches it after
  // the notification, made under the lock the caller takes before it returns.
  std::lock_guard lock(task.batch->mu);
  if (--task.batch->left == 0) task.batch->done.notify_all();
}

}  // namespace

std::vector<Picture> Engine::hand_out_on_pool() {
  // Planes are lent in output order, as make_picture lends them.
  std::vector<Picture> pictures;
  pictures.reserve(output_.size());
  for (const auto& o : output_) pictures.push_back(picture_for(o));
  CopyBatch batch;
  batch.left = pictures.size();
  std::vector<CopyTask> tasks;
  tasks.reserve(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) tasks.push_back({&output_[i], &pictures[i], &batch});
  // Copies start in decoding order: the frames decoded first are complete
  // first, and threads that have no more decoding to do copy them while the
  // last frames are decoded.
  std::sort(tasks.begin(), tasks.end(),
            [](const CopyTask& a, const CopyTask& b) { return a.out->frame->id < b.out->frame->id; });
  size_t submitted = 0;
  try {
    for (; submitted < tasks.size(); ++submitted) pool_->submit([task = &tasks[submitted]] { run_copy(*task); });
  } catch (...) {
    // The pool could not take them all: the rest are copied here.
    for (size_t k = submitted; k < tasks.size(); ++k) run_copy(tasks[k]);
  }
  {
    std::unique_lock lock(batch.mu);
    batch.done.wait(lock, [&] { return batch.left == 0; });
  }
  output_.clear();
  if (batch.failure) std::rethrow_exception(batch.failure);
  return pictures;
}

error::Result<std::vector<Picture>> Engine::decode(std::span<const uint8_t> data, uint64_t tag) {
  std::vector<std::span<const uint8_t>> units;
  if (nal_length_size_) {
    auto split = davud_media::bitstream::length_prefixed_nals(data, *nal_length_size_);
    if (!split) return std::unexpected(error::Error::bitstream(split.error()));
    units = std::move(*split);
  } else {
    units = davud_media::bitstream::annexb_nals(data);
  }
  std::optional<error::Error> failure;
  for (const auto& u : units) {
    if (auto e = handle_nal(u, tag); !e) {
      failure = e.error();
      break;
    }
  }
  submit_pending();
  auto stored = take_error();
  if (failure) return std::unexpected(*failure);
  if (stored) return std::unexpected(*stored);
  std::vector<Picture> result;
  const size_t budget = 2 * max_in_flight_;
  while (!output_.empty()) {
    if (!output_.front().frame->complete() && output_.size() <= budget) break;
    result.push_back(make_picture(output_.front()));
    output_.pop_front();
  }
  return result;
}

std::vector<Picture> Engine::flush() {
  submit_pending();
  std::vector<dpb::Output> outs;
  dpb_.flush(outs);
  queue_output(outs);
  std::vector<Picture> result;
  if (pool_ && output_.size() > 1 && !lend_) {
    // Copied on the pool, each as soon as its frame is complete: one after
    // another here, most of them would wait for the last frame's decoding
    // and then copy with every decoding thread idle.
    result = hand_out_on_pool();
  }
  while (!output_.empty()) {
    result.push_back(make_picture(output_.front()));
    output_.pop_front();
  }
  while (!in_flight_.empty()) {
    in_flight_.front()->wait_rows(in_flight_.front()->mb_height);
    in_flight_.pop_front();
  }
  return result;
}

}  // namespace davud_video::h264::decoder
