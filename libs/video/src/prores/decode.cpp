// Frame-level decoding: checks, buffer reuse, the cut into bands and the
// parallel run over them.

#include "davud/video/prores/decode.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <limits>
#include <mutex>

namespace davud_video::prores::decode {

namespace {

// Equal to 8192 x 8192. A frame of exactly this many luma samples still passes, since
// checked_header rejects only larger products.
constexpr std::size_t max_luma_samples = 67'108'864;
// Room for the slice tables and bands of frames up to 2160p before the
// decoder falls back to the heap, so steady decoding allocates nothing.
constexpr std::size_t layout_arena_bytes = 128 * 1024;

// The first failing band by band index, written by any worker.
class FirstFailure {
 public:
  // Only bands above the lowest failure are dropped: after band 5 fails, band 7 is skipped but
  // band 3 still runs, as it could fail with a lower index. A stale relaxed read merely costs the
  // decoding of a band whose result no longer matters.
  bool skips(std::size_t band) const { return band > lowest_.load(std::memory_order_relaxed); }
  // The comparison is made under the lock, so that the index and its error change together and a
  // higher band that fails later cannot replace a lower one.
  void record(std::size_t band, const Error& error) {
    std::lock_guard lock(mutex_);
    if (band < lowest_.load(std::memory_order_relaxed)) {
      error_ = error;
      lowest_.store(band, std::memory_order_relaxed);
    }
  }
  bool failed() const { return lowest_.load() != none; }
  // Reads without the lock, so call it only once the workers have finished and failed() has
  // returned true.
  const Error& error() const { return error_; }

 private:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> lowest_{none};
  std::mutex mutex_;
  Error error_;
};

}  // namespace

// Starts from an empty Frame, so its planes are allocated anew on each call; decode_frame_into can
// reuse the buffers of a frame the caller keeps.
std::expected<Frame, Error> decode_frame_with(std::span<const std::uint8_t> data, const DecodeOptions& options) {
  Frame frame;
  if (auto done = decode_frame_into(data, options, frame); !done) return std::unexpected(done.error());
  return frame;
}

namespace {

// The planes one decode writes: `alpha` absent when alpha is not kept.
template <class Sample>
struct PlaneSet {
  std::vector<Sample>& y;
  std::vector<Sample>& cb;
  std::vector<Sample>& cr;
  std::vector<Sample>* alpha = nullptr;
};

// Decodes the slices of a laid out frame into `planes`, sized to it first;
// the first failing band (by index) is the error. The bands' table comes
// from `arena`.
template <class Sample>
std::expected<void, Error> decode_planes(std::span<const std::uint8_t> data, const header::FrameHeader& h,
                                         std::span<const PictureLayout> pictures, unsigned depth, bool parallel,
                                         const PlaneSet<Sample>& planes, std::pmr::memory_resource* arena) {
  DecodeContext context;
  // Cuts off bytes after the frame. The header parse has already refused a frame_size above
  // data.size(), which first() requires.
  context.data = data.first(h.frame_size);
  context.pictures = pictures;
  context.luma_matrix = h.luma_matrix;
  context.chroma_matrix = h.chroma_matrix;
  context.scan = h.interlace_mode != 0 ? std::span<const std::uint8_t, 64>(interlaced_scan)
                                       : std::span<const std::uint8_t, 64>(progressive_scan);
  context.scale = OutputScale::for_depth(depth);
  context.chroma_444 = h.chroma_444;
  context.alpha_type = h.alpha_type;
  context.depth = depth;
  context.width = h.width;
  // Rounded up for odd widths: 1919 luma samples give 960 chroma samples. Only the width is
  // halved; chroma planes keep the full height.
  context.chroma_width = h.chroma_444 ? h.width : (std::size_t{h.width} + 1) / 2;

  const std::size_t luma_samples = std::size_t{h.width} * h.height;
  // Resizing keeps a vector's capacity, so frames of an unchanged size reuse their memory. It must
  // come before the bands are built, because their spans point into these vectors.
  planes.y.resize(luma_samples);
  planes.cb.resize(context.chroma_width * h.height);
  planes.cr.resize(context.chroma_width * h.height);
  if (planes.alpha != nullptr) planes.alpha->resize(luma_samples);

  // One band per macroblock row of each picture: 16 lines, or 32 lines of
  // two interleaved fields.
  const std::size_t band_lines = h.interlace_mode == 0 ? 16 : 32;
  const std::size_t band_count = h.mb_rows();
  std::pmr::vector<PlaneBand<Sample>> bands(arena);
  // Reserved in one step because a monotonic arena does not take back the smaller blocks that a
  // growing vector would leave behind.
  bands.reserve(band_count);
  for (std::size_t i = 0; i < band_count; ++i) {
    const std::size_t first = i * band_lines;
    const std::size_t rows = std::min<std::size_t>(band_lines, h.height - first);
    // Bands cover separate line ranges of each plane, which lets the workers write their samples
    // without locking.
    const auto lines = [&](std::vector<Sample>& plane, std::size_t row_length) {
      return std::span<Sample>(plane).subspan(first * row_length, rows * row_length);
    };
    PlaneBand<Sample> band{lines(planes.y, h.width), lines(planes.cb, context.chroma_width),
                           lines(planes.cr, context.chroma_width), std::nullopt, rows};
    if (planes.alpha != nullptr) band.alpha = lines(*planes.alpha, h.width);
    bands.push_back(band);
  }

  if (parallel) {
    FirstFailure first_failure;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, band_count), [&](const tbb::blocked_range<std::size_t>& r) {
      Scratch scratch;  // one per piece of work, never shared
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        // Leaving the whole range is enough: its remaining bands have higher indices, and the
        // lowest failure can only move down.
        if (first_failure.skips(i)) return;
        if (auto done = decode_band(context, i, bands[i], scratch); !done) {
          first_failure.record(i, done.error());
          return;
        }
      }
    });
    // All workers are done here. No band below the recorded one was skipped, so the error is the
    // one the serial loop below would return.
    if (first_failure.failed()) return std::unexpected(first_failure.error());
    return {};
  }
  Scratch scratch;
  for (std::size_t i = 0; i < band_count; ++i) {
    if (auto done = decode_band(context, i, bands[i], scratch); !done) return std::unexpected(done.error());
  }
  return {};
}

// The header of a frame that is decoded at all.
std::expected<header::FrameHeader, Error> checked_header(std::span<const std::uint8_t> data) {
  auto parsed = header::FrameHeader::parse(data);
  if (!parsed) return std::unexpected(parsed.error());
  // Widened before multiplying, since the product of two 16-bit dimensions can exceed a 32-bit
  // int: 65535 x 65535 is 4,294,836,225.
  if (std::size_t{parsed->width} * parsed->height > max_luma_samples)
    return std::unexpected(Error::unsupported("frame size"));
  return parsed;
}

}  // namespace

std::expected<void, Error> decode_frame_into(std::span<const std::uint8_t> data, const DecodeOptions& options,
                                             Frame& frame) {
  auto parsed = checked_header(data);
  if (!parsed) return std::unexpected(parsed.error());
  const header::FrameHeader& h = *parsed;
  const unsigned depth = options.output_depth ? *options.output_depth : h.chroma_444 ? 12 : 10;
  if (depth < 8 || depth > 16) return std::unexpected(Error::unsupported("output bit depth"));
  // Lives on the calling thread's stack, and is declared ahead of the picture tables so that it
  // outlives everything allocated from it.
  alignas(std::max_align_t) std::byte arena_bytes[layout_arena_bytes];
  std::pmr::monotonic_buffer_resource arena(arena_bytes, sizeof arena_bytes);
  auto pictures = lay_out_pictures(data, h, &arena);
  // Failures up to this point return before the frame is touched, so it still holds its earlier
  // planes and fields.
  if (!pictures) return std::unexpected(pictures.error());

  // Out of the frame while decoding, so that a failure leaves it without planes.
  std::vector<std::uint16_t> y = std::move(frame.y);
  std::vector<std::uint16_t> cb = std::move(frame.cb);
  std::vector<std::uint16_t> cr = std::move(frame.cr);
  std::optional<std::vector<std::uint16_t>> alpha;
  // An alpha buffer from an earlier frame is reused if there is one. With alpha type 0 the local
  // stays empty, and the frame ends up without an alpha plane.
  if (h.alpha_type != 0) alpha = frame.alpha ? std::move(*frame.alpha) : std::vector<std::uint16_t>{};
  frame.alpha.reset();
  if (auto done = decode_planes<std::uint16_t>(data, h, *pictures, depth, options.parallel,
                                               {y, cb, cr, alpha ? &*alpha : nullptr}, &arena);
      !done) {
    return std::unexpected(done.error());
  }

  frame.y = std::move(y);
  frame.cb = std::move(cb);
  frame.cr = std::move(cr);
  frame.alpha = std::move(alpha);
  frame.width = h.width;
  frame.height = h.height;
  frame.chroma_444 = h.chroma_444;
  frame.interlace_mode = h.interlace_mode;
  frame.bit_depth = std::uint8_t(depth);
  frame.colour_primaries = h.colour_primaries;
  frame.transfer_characteristic = h.transfer_characteristic;
  frame.matrix_coefficients = h.matrix_coefficients;
  frame.aspect_ratio = h.aspect_ratio;
  frame.frame_rate_code = h.frame_rate_code;
  return {};
}

// Decodes straight into the frame's own planes. The size is zeroed first and set again only on
// success, so a zero size marks a failed decode even though the buffers may hold partly written
// samples.
std::expected<void, Error> decode_frame8_into(std::span<const std::uint8_t> data, bool parallel, Frame8& frame) {
  frame.width = 0;
  frame.height = 0;
  auto parsed = checked_header(data);
  if (!parsed) return std::unexpected(parsed.error());
  const header::FrameHeader& h = *parsed;
  alignas(std::max_align_t) std::byte arena_bytes[layout_arena_bytes];
  std::pmr::monotonic_buffer_resource arena(arena_bytes, sizeof arena_bytes);
  auto pictures = lay_out_pictures(data, h, &arena);
  if (!pictures) return std::unexpected(pictures.error());
  // The plane set names no alpha vector, so its pointer stays null and alpha is not kept, whatever
  // the header says.
  if (auto done = decode_planes<std::uint8_t>(data, h, *pictures, 8, parallel, {frame.y, frame.cb, frame.cr}, &arena);
      !done) {
    return std::unexpected(done.error());
  }
  frame.width = h.width;
  frame.height = h.height;
  frame.chroma_444 = h.chroma_444;
  frame.interlace_mode = h.interlace_mode;
  frame.matrix_coefficients = h.matrix_coefficients;
  return {};
}

}  // namespace davud_video::prores::decode
