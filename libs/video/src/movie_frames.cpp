/*
 * Serves the pictures of an opened movie by time or by position in showing order. A time becomes a
 * position through times_, a position is looked up in the frames_ cache, and a miss goes through
 * make_frame to the H.264 or the intra decoder. H.264 keeps its decoder and waiting pictures in
 * h264_ between calls, so that stepping forward goes on where it stopped, while intra pictures are
 * decoded one sample at a time. Thumbnails have their own cache and leave h264_ alone. No lock
 * guards h264_ or spare_rgba_ here, so decoding calls on one movie must not overlap.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <utility>

#include "davud/video/convert.h"
#include "davud/video/jpeg.h"
#include "davud/video/movie.h"
#include "davud/video/prores/decode.h"
#include "davud/video/prores/header.h"

namespace davud_video::movie {

namespace {

constexpr std::uint64_t max_sample = 268'435'456;  // 256 MiB
// Equal to 8192 x 8192 luma samples; ProRes planes above it are refused before they are converted.
constexpr std::uint64_t kMaxFramePixels = 67'108'864;
// How many decoded H.264 pictures may wait in h264_ for later requests.
constexpr std::size_t max_retained = 32;

// Rounds to a side of at least 1: 0.4 rounds to 0 and becomes 1. The negated test also catches
// NaN, and the upper bound keeps the cast within 32 bits, where it would otherwise be undefined.
std::uint32_t round_side(double value) {
  const double r = std::round(value);
  if (!(r > 0)) return 1;
  if (r >= 4294967295.0) return 4294967295u;
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(r), 1);
}

// The frame behind `shared` when that is its only holder, free to be taken
// from (every frame a movie hands out is made as a Frame, not a const one);
// none while anything else holds it.
Frame* sole(const std::shared_ptr<const Frame>& shared) {
  if (!shared || shared.use_count() != 1) return nullptr;
  // The last owner elsewhere let it go: what it did with the frame happens
  // before it is taken from here.
  std::atomic_thread_fence(std::memory_order_acquire);
  return const_cast<Frame*>(shared.get());
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
                                                 std::uint32_t max_height) {
  if (width == 0 || height == 0) return {1, 1};
  // One factor for both sides keeps the proportions, and the 1.0 keeps small pictures from being
  // enlarged. 1920x1080 in a 640x480 box gives min(0.333, 0.444, 1) and so 640x360. A zero box
  // side counts as 1.
  const double s = std::min({static_cast<double>(std::max<std::uint32_t>(max_width, 1)) / width,
                             static_cast<double>(std::max<std::uint32_t>(max_height, 1)) / height, 1.0});
  return {round_side(width * s), round_side(height * s)};
}

Frame Frame::fit(const Frame& frame, std::uint32_t max_width, std::uint32_t max_height) {
  const auto [w, h] = fit_size(frame.width, frame.height, max_width, max_height);
  if (w == frame.width && h == frame.height) return frame;
  Frame out;
  out.rgba = convert::scale_rgba(frame.rgba, frame.width, frame.height, w, h);
  out.index = frame.index;
  out.time = frame.time;
  out.width = w;
  out.height = h;
  return out;
}

Frame Frame::take(std::shared_ptr<const Frame> shared) {
  // The pixels are moved out only when the argument is the last reference, so a caller has to move
  // its pointer in to avoid the copy. A null pointer gives a default Frame.
  if (Frame* own = sole(shared)) return std::move(*own);
  return shared ? *shared : Frame{};
}

void Movie::set_cache_frames(std::uint64_t n) { frames_.set_capacity(std::clamp<std::uint64_t>(n, 1, 512)); }

std::optional<std::uint64_t> Movie::frame_index_at(double t) const {
  // Written as a negation so that NaN is refused along with negative and infinite times.
  if (!(t == 0.0 || (t > 0 && std::isfinite(t)))) return std::nullopt;
  if (!(t < info_.duration) || times_.empty()) return std::nullopt;
  // The tenth of a microsecond absorbs rounding in times computed by callers. With frames at 0,
  // 0.04 and 0.08, t = 0.03999999 becomes 0.04000009; upper_bound finds index 2, and one less is
  // frame 1, not frame 0.
  const double target = t + 1e-7;
  const auto it = std::upper_bound(times_.begin(), times_.end(), target);
  // A time before the first frame shows that first frame.
  if (it == times_.begin()) return 0;
  return static_cast<std::uint64_t>(it - times_.begin() - 1);
}

std::expected<std::shared_ptr<const Frame>, VideoError> Movie::frame_at(double t) {
  const auto n = frame_index_at(t);
  if (!n) return std::unexpected(VideoError::no_picture());
  return frame(*n);
}

// Here n is a place in showing order, and order_[n] is the sample that holds it. Neither this nor
// the decoders check n against the frame count, so callers must have done so.
std::expected<Frame, VideoError> Movie::make_frame(std::uint64_t n, Box box) {
  if (const auto* unsupported = std::get_if<codec::Unsupported>(&codec_)) {
    return std::unexpected(VideoError::unsupported(unsupported->message));
  } else if (std::holds_alternative<codec::H264>(codec_)) {
    return decode_h264(n, box);
  }
  return decode_intra(order_[n], n, box);
}

std::expected<std::shared_ptr<const Frame>, VideoError> Movie::frame(std::uint64_t n) {
  if (n >= info_.frame_count) return std::unexpected(VideoError::no_picture());
  if (auto hit = frames_.get(n)) return hit;
  auto made = make_frame(n, {});
  if (!made) return std::unexpected(std::move(made.error()));
  // Made as a non-const Frame, which is what makes the const_cast in sole() legal later.
  std::shared_ptr<const Frame> shared = std::make_shared<Frame>(std::move(*made));
  // The cache hands back the frame it let go; if nobody else holds that one, its pixel buffer
  // serves the next conversion.
  reuse_pixels(frames_.put(n, shared));
  return shared;
}

void Movie::reuse_pixels(std::shared_ptr<const Frame> dropped) {
  if (Frame* own = sole(dropped)) spare_rgba_ = std::move(own->rgba);
}

std::expected<std::shared_ptr<const Frame>, VideoError> Movie::frame_fitted(std::uint64_t n, std::uint32_t max_width,
                                                                            std::uint32_t max_height) {
  if (n >= info_.frame_count) return std::unexpected(VideoError::no_picture());
  // The cache holds whole pictures only, so a hit is scaled down to the box. On a miss the box
  // goes down to the decoder, which can scale while converting.
  if (auto hit = frames_.get(n)) {
    const auto [w, h] = fit_size(hit->width, hit->height, max_width, max_height);
    if (w == hit->width && h == hit->height) return hit;
    return std::make_shared<Frame>(Frame::fit(*hit, max_width, max_height));
  }
  auto made = make_frame(n, {max_width, max_height});
  if (!made) return std::unexpected(std::move(made.error()));
  // A reduced picture must stay out of the cache, or frame() would later return it as the full
  // one. A Motion JPEG picture whose size differs from the track's is likewise returned without
  // being cached here.
  const bool whole = made->width == info_.width && made->height == info_.height;
  std::shared_ptr<const Frame> shared = std::make_shared<Frame>(std::move(*made));
  if (whole) reuse_pixels(frames_.put(n, shared));
  return shared;
}

std::expected<std::vector<std::uint8_t>, VideoError> Movie::read(std::uint64_t sample) {
  std::vector<std::uint8_t> data;
  if (auto done = read_into(sample, data); !done) return std::unexpected(std::move(done.error()));
  return data;
}

std::expected<void, VideoError> Movie::read_into(std::uint64_t sample, std::vector<std::uint8_t>& out) {
  namespace error = davud_media::isobmff::error;
  const auto unreadable = [](const error::Error& e) { return std::unexpected(VideoError::unreadable(e.to_string())); };
  if (track_ >= file_.tracks.size()) return std::unexpected(VideoError::no_video_track());
  const auto& samples = file_.tracks[track_].samples;
  if (sample >= samples.size()) return unreadable(error::SampleIndex{sample});
  const auto& where = samples[sample];
  // The size comes from the file's sample table, so it is bounded before the resize below
  // allocates that much. The end of the sample is then computed with an overflow check, since a
  // wrapped sum could pass the length test.
  if (where.size > max_sample) {
    return std::unexpected(VideoError::decode("sample larger than 256 MiB"));
  }
  std::uint64_t end = 0;
  if (__builtin_add_overflow(where.offset, std::uint64_t{where.size}, &end)) return unreadable(error::Truncated{"sample"});
  if (end > source_->len()) return unreadable(error::Truncated{"sample data"});
  // Resizing keeps the capacity, so a buffer passed in again seldom needs a new allocation.
  out.resize(where.size);
  if (auto read = source_->read_at(where.offset, out); !read) return unreadable(read.error());
  return {};
}

namespace {

// The planes as RGBA fitted into the box: scaled while converting when the
// picture is larger, as Frame::fit would scale the whole-size picture. The
// picture is converted into the bytes of `spare`, which it takes.
void convert_into(Frame& frame, const convert::YuvPlanes& planes, const convert::Matrix& matrix, Box box,
                  std::vector<std::uint8_t>& spare, convert::Rows rows = convert::Rows::in_turn) {
  const auto width = static_cast<std::uint32_t>(planes.width), height = static_cast<std::uint32_t>(planes.height);
  // The fitted size also decides whether the spare buffer is taken. A 640x360 result needs 921600
  // bytes; a spare of 8294400 from a 1080p picture has a half of 4147200, which is more, so it
  // stays for a larger picture.
  const auto [w, h] = fit_size(width, height, box.width, box.height);
  const SimdPath path = best_simd_path();
  // Spare bytes far more than the picture's are kept for a whole picture,
  // rather than held by a small one.
  if (spare.capacity() / 2 <= std::size_t{w} * h * 4) frame.rgba = std::exchange(spare, {});
  if (w == width && h == height) {
    convert::planar_to_rgba_into(frame.rgba, planes, matrix, path, rows);
  } else {
    convert::planar_to_rgba_scaled_into(frame.rgba, planes, matrix, w, h, path, rows);
  }
  frame.width = w;
  frame.height = h;
}

}  // namespace

Frame Movie::convert_h264(const h264::Picture& picture, std::uint64_t n, Box box) {
  const convert::Matrix matrix = convert::Matrix::for_code(picture.matrix_coefficients, picture.height, picture.full_range);
  // The closing 2, 2 are the chroma steps across and down: 4:2:0 has one chroma sample for each
  // 2x2 block of pixels.
  convert::YuvPlanes planes{picture.y_plane(), picture.u_plane(), picture.v_plane(), picture.width, picture.height,
                            picture.y_stride, picture.uv_stride, 2, 2};
  Frame frame;
  convert_into(frame, planes, matrix, box, spare_rgba_,
                                    parallel_conversion_ ? convert::Rows::parallel : convert::Rows::in_turn);
  frame.index = n;
  frame.time = times_[n];
  return frame;
}

namespace {

// What decoding an intra picture reuses from one picture to the next: the
// sample's bytes and the 8-bit planes, some 17 MB for 2160p 4:2:2. Held by
// the decoding thread, not by the movie, so that the movies kept open hold
// none of it; a picture under half the size of the planes held lets them go.
struct IntraScratch {
  std::vector<std::uint8_t> sample;
  prores::Frame8 planes;
};

// One scratch per thread, shared by the movies decoded on it. Its contents last only until the
// next intra decode on the same thread, so nothing returned may point into it.
IntraScratch& intra_scratch() {
  thread_local IntraScratch scratch;
  return scratch;
}

void fit_planes(prores::Frame8& planes, std::uint64_t luma_samples) {
  // Planes of 3840x2160 hold 8294400 luma samples; a 1920x1080 picture needs 2073600, less than
  // half, so the large buffers are freed before decoding.
  if (planes.y.capacity() / 2 > luma_samples) planes = {};
}

}  // namespace

std::expected<Frame, VideoError> Movie::decode_intra(std::uint64_t sample, std::uint64_t n, Box box) {
  IntraScratch& scratch = intra_scratch();
  if (auto read = read_into(sample, scratch.sample); !read) return std::unexpected(std::move(read.error()));
  const std::span<const std::uint8_t> data = scratch.sample;
  const double time = times_[n];
  ++decoded_;
  Frame frame;
  frame.index = n;
  frame.time = time;
  if (std::holds_alternative<codec::ProRes>(codec_)) {
    auto header = prores::header::FrameHeader::parse(data);
    if (!header) return std::unexpected(VideoError::decode(header.error().to_string()));
    // Compared on the parsed header, so a frame of the wrong size fails before its planes are
    // decoded.
    if (header->width != info_.width || header->height != info_.height) {
      return std::unexpected(VideoError::decode(fmt::format("{}x{} frame in a {}x{} track", header->width,
                                                            header->height, info_.width, info_.height)));
    }
    // Decoded straight to bytes and converted, band by band on the
    // data-parallel pool. (An H.264 picture is converted on this thread while
    // the decoder's own threads go on with the next pictures.)
    prores::Frame8& planes = scratch.planes;
    fit_planes(planes, std::uint64_t{header->width} * header->height);
    if (auto decoded = prores::decode::decode_frame8_into(data, true, planes); !decoded) {
      return std::unexpected(VideoError::decode(decoded.error().to_string()));
    }
    if (std::uint64_t{planes.width} * planes.height > kMaxFramePixels) {
      return std::unexpected(VideoError::decode("picture too large"));
    }
    const std::uint64_t chroma_width = planes.chroma_width();
    const convert::Matrix matrix = convert::Matrix::for_code(planes.matrix_coefficients, planes.height, false);
    // ProRes chroma is never reduced vertically, hence the fixed 1. Across, 960 chroma samples for
    // 1920 pixels give a step of 2 (4:2:2), and equal widths give 1 (4:4:4).
    convert_into(frame,
                                      convert::YuvPlanes{planes.y, planes.cb, planes.cr, planes.width, planes.height,
                                                         planes.width, chroma_width,
                                                         chroma_width < planes.width ? 2u : 1u, 1},
                                      matrix, box, spare_rgba_, convert::Rows::parallel);
    return frame;
  }
  if (std::holds_alternative<codec::Jpeg>(codec_)) {
    auto decoded = jpeg::decode_rgba(data);
    if (!decoded) return std::unexpected(VideoError::decode(decoded.error()));
    frame.rgba = std::move(decoded->rgba);
    frame.width = decoded->width;
    frame.height = decoded->height;
    // JPEG is decoded whole and scaled afterwards. The sizes are compared first because Frame::fit
    // would copy a picture that already fits, while returning the local frame does not.
    const auto [w, h] = fit_size(frame.width, frame.height, box.width, box.height);
    if (w != frame.width || h != frame.height) return Frame::fit(frame, box.width, box.height);
    return frame;
  }
  return std::unexpected(VideoError::unsupported("not an intra-frame codec"));
}

// Decodes one sample on a fresh single-threaded decoder, leaving h264_ and its place in the stream
// untouched. Nothing is fed before the sample, so it has to be a sync sample; thumbnail_at picks n
// that way.
std::expected<Frame, VideoError> Movie::decode_h264_single(std::span<const std::uint8_t> avcc, std::uint64_t sample,
                                                           std::uint64_t n) {
  std::unique_ptr<H264Decoding> decoder = h264_factory_(1);
  if (auto configured = decoder->configure_avcc(avcc); !configured) {
    return std::unexpected(VideoError::decode(configured.error()));
  }
  auto data = read(sample);
  if (!data) return std::unexpected(std::move(data.error()));
  auto pictures = decoder->decode(*data, n);
  if (!pictures) return std::unexpected(VideoError::decode(pictures.error()));
  // The decoder may hold a picture back for reordering, and with no further samples coming only
  // flush() brings it out.
  for (h264::Picture& p : decoder->flush()) pictures->push_back(std::move(p));
  ++decoded_;
  if (pictures->empty()) return std::unexpected(VideoError::decode("no picture decoded"));
  const auto match = std::find_if(pictures->begin(), pictures->end(), [n](const h264::Picture& p) { return p.tag == n; });
  return convert_h264(match != pictures->end() ? *match : pictures->front(), n, {});
}

std::expected<Frame, VideoError> Movie::decode_h264(std::uint64_t n, Box box) {
  const auto& track = file_.tracks[track_];
  // Suppose n is 13 and its sample 14 follows sync sample 12, which is shown at position 14. As 14
  // > 13, the loop below searches again from sample 11 and starts at the earlier sync sample.
  std::uint64_t sync = track.sync_sample_before(static_cast<std::uint32_t>(order_[n]));
  // A leading picture of an open group shows before its sync sample and is
  // predicted from the group before it: decoding starts a sync sample earlier.
  while (sync > 0 && positions_[sync] > n) sync = track.sync_sample_before(static_cast<std::uint32_t>(sync - 1));
  // A decoder about to be fed the sync sample itself goes on: it holds the
  // pictures before it, which a recovery point (intra refresh) still needs.
  const bool keep = h264_ && (h264_->pictures.contains(n) ||
                              (h264_->next_sample && *h264_->next_sample >= sync &&
                               (!h264_->last_output || *h264_->last_output < n)));
  // A new decoder is needed when the wanted position was already passed and is not waiting, when
  // the stream was flushed, or when a later sync sample lets the samples between be skipped. With
  // last_output 40 and the next sample 45, position 41 with its sync at 24 goes on, while position
  // 30 starts over.
  if (!keep) {
    std::unique_ptr<H264Decoding> decoder = h264_factory_(decode_threads_);
    if (auto configured = decoder->configure_avcc(std::get<codec::H264>(codec_).avcc); !configured) {
      return std::unexpected(VideoError::decode(configured.error()));
    }
    // Replaced only once the new decoder has accepted its configuration, so a failure above leaves
    // the former state usable.
    h264_ = H264State{std::move(decoder), std::nullopt, sync, {}};
  }
  H264State& state = *h264_;
  std::optional<std::string> last_error;
  // Each pass looks for the picture and then feeds one sample or flushes. Starting at sample 0,
  // that is frame_count passes of feeding, one flush and one last look, hence the + 2.
  for (std::uint64_t pass = 0; pass < info_.frame_count + 2; ++pass) {
    // Pictures before n are dropped, as requests are expected to move forward; going back relies
    // on the frame cache or a restart.
    state.pictures.erase(state.pictures.begin(), state.pictures.lower_bound(n));
    if (auto it = state.pictures.find(n); it != state.pictures.end()) {
      h264::Picture picture = std::move(it->second);
      state.pictures.erase(it);
      Frame frame = convert_h264(picture, n, box);
      // Returned only after the conversion, because the picture's planes are read from memory the
      // decoder lends and may use again.
      state.decoder->give_back(std::move(picture));
      return frame;
    }
    if (!state.next_sample) break;
    std::vector<h264::Picture> out;
    if (*state.next_sample < info_.frame_count) {
      const std::uint64_t s = *state.next_sample;
      // Advanced before reading, so an unreadable sample is passed over instead of tried again.
      // Its error is kept and reported only if frame n never comes out.
      state.next_sample = s + 1;
      auto data = read(s);
      if (!data) {
        last_error = data.error().to_string();
        continue;
      }
      // The tag is the showing position of the sample, which lets pictures be matched with n and
      // sorted in state.pictures although samples go in by decoding order.
      auto decoded = state.decoder->decode(*data, positions_[s]);
      if (!decoded) {
        last_error = decoded.error();
      } else {
        out = std::move(*decoded);
      }
    } else {
      // An empty next_sample marks the stream as flushed. Pictures still waiting can be served,
      // but any other request needs a new decoder.
      state.next_sample.reset();
      out = state.decoder->flush();
    }
    for (h264::Picture& picture : out) {
      state.last_output = picture.tag;
      ++decoded_;
      if (picture.tag < n) continue;
      // Past the limit, the loop below drops the pictures shown latest, the ones needed last; they
      // are decoded again if asked for.
      state.pictures.insert_or_assign(picture.tag, std::move(picture));
    }
    while (state.pictures.size() > max_retained) state.pictures.erase(std::prev(state.pictures.end()));
  }
  if (last_error) return std::unexpected(VideoError::decode(*last_error));
  return std::unexpected(VideoError::decode(fmt::format("frame {} was not produced", n)));
}

std::expected<std::shared_ptr<const Frame>, VideoError> Movie::thumbnail_at(double t, std::uint32_t height) {
  auto position = frame_index_at(t);
  if (!position) return std::unexpected(VideoError::no_picture());
  std::uint64_t n = *position;
  const std::uint32_t h = std::clamp<std::uint32_t>(height, 4, 1080);
  if (std::holds_alternative<codec::H264>(codec_)) {
    if (n >= info_.frame_count) return std::unexpected(VideoError::no_picture());
    // Moves to the picture of the sync sample, which decodes on its own. Times within one group
    // thus share a thumbnail, whose index and time are those of the sync picture and not of t.
    n = positions_[file_.tracks[track_].sync_sample_before(static_cast<std::uint32_t>(order_[n]))];
  }
  if (auto hit = thumbs_.get({n, h})) return hit;
  // A cached whole picture saves the decode, but one decoded here is not put into frames_, so that
  // a row of thumbnails does not push out the frames being viewed.
  std::shared_ptr<const Frame> full = frames_.get(n);
  if (!full) {
    std::expected<Frame, VideoError> made = std::unexpected(VideoError::no_picture());
    if (const auto* unsupported = std::get_if<codec::Unsupported>(&codec_)) {
      return std::unexpected(VideoError::unsupported(unsupported->message));
    } else if (const auto* avc = std::get_if<codec::H264>(&codec_)) {
      made = decode_h264_single(avc->avcc, order_[n], n);
    } else {
      made = decode_intra(order_[n], n);
    }
    if (!made) return std::unexpected(std::move(made.error()));
    full = std::make_shared<Frame>(std::move(*made));
  }
  // The displayed proportions give the box its width: 1920x1080 with square pixels at h = 180
  // gives 1.778 * 180 = 320. fit_size then keeps the stored proportions inside that box, so
  // nothing is stretched to fill it.
  const double aspect = info_.height == 0 ? 16.0 / 9.0 : info_.width * info_.pixel_aspect / info_.height;
  const auto box_width = static_cast<std::uint32_t>(std::clamp(std::round(aspect * h), 1.0, 4096.0));
  const auto [w, th] = fit_size(full->width, full->height, box_width, h);
  Frame thumb;
  thumb.index = full->index;
  thumb.time = full->time;
  thumb.width = w;
  thumb.height = th;
  thumb.rgba = (w == full->width && th == full->height) ? full->rgba
                                                         : convert::scale_rgba(full->rgba, full->width, full->height, w, th);
  std::shared_ptr<const Frame> shared = std::make_shared<Frame>(std::move(thumb));
  thumbs_.put({n, h}, shared);
  return shared;
}

}  // namespace davud_video::movie
