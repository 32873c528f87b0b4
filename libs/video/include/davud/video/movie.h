#pragma once

// An opened movie: its description, and its pictures as RGBA frames by
// presentation position or time, with frame and thumbnail caches and a
// running H.264 decoder. One thread at a time; may move between threads.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "davud/media/isobmff/demux.h"
#include "davud/media/source.h"
#include "davud/video/error.h"
#include "davud/video/h264/decoder.h"
#include "davud/video/h264/picture.h"

namespace davud_video::movie {

// One 8-bit RGBA picture, shared immutably. Every frame a Movie hands out
// is made as a Frame, not a const one, so that its last holder may take it.
struct Frame {
  std::vector<std::uint8_t> rgba;  // width × height × 4
  std::uint64_t index = 0;         // presentation position
  double time = 0.0;               // seconds
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // A copy fitted into the box (never enlarged), same index and time.
  static Frame fit(const Frame& frame, std::uint32_t max_width, std::uint32_t max_height);
  // The frame itself: its pixels moved out when `shared` is its only holder,
  // copied otherwise. For frames made as Frames (a Movie's are).
  static Frame take(std::shared_ptr<const Frame> shared);
};

// The largest size with the picture's proportions inside the box, never
// enlarged, each side rounded half away from zero and at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
                                                 std::uint32_t max_height);

template <class K>
class Lru {
 public:
  explicit Lru(std::uint64_t capacity) : capacity_(capacity) {}

  std::shared_ptr<const Frame> get(const K& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        auto entry = std::move(*it);
        entries_.erase(it);
        entries_.push_back(std::move(entry));
        return entries_.back().second;
      }
    }
    return nullptr;
  }
  // The frame let go last to make room, if any.
  std::shared_ptr<const Frame> put(const K& key, std::shared_ptr<const Frame> frame) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.erase(it);
        break;
      }
    }
    entries_.emplace_back(key, std::move(frame));
    std::shared_ptr<const Frame> dropped;
    while (entries_.size() > capacity_) {
      dropped = std::move(entries_.front().second);
      entries_.pop_front();
    }
    return dropped;
  }
  std::uint64_t capacity() const { return capacity_; }
  void set_capacity(std::uint64_t capacity) { capacity_ = capacity; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::deque<std::pair<K, std::shared_ptr<const Frame>>> entries_;
  std::uint64_t capacity_;
};

// The largest size a picture is converted to; unbounded by default.
struct Box {
  std::uint32_t width = UINT32_MAX;
  std::uint32_t height = UINT32_MAX;
};

struct MovieInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double pixel_aspect = 1.0;
  double duration = 0.0;
  double frame_rate = 0.0;
  std::uint64_t frame_count = 0;
  std::string codec;
  std::string codec_detail;
  bool decodable = false;
  bool has_audio = false;
  bool quicktime = false;
};

nlohmann::ordered_json to_json(const MovieInfo& info);

// How the chosen track's pictures are decoded.
namespace codec {
struct H264 {
  std::vector<std::uint8_t> avcc;
};
struct ProRes {};
struct Jpeg {};
struct Unsupported {
  std::string message;
};
}  // namespace codec
using Codec = std::variant<codec::H264, codec::ProRes, codec::Jpeg, codec::Unsupported>;

// The H.264 decoder as frame access drives it. The program's decoder is the
// default; another (a scripted one in tests) can be put in its place.
class H264Decoding {
 public:
  virtual ~H264Decoding() = default;
  virtual std::expected<void, std::string> configure_avcc(std::span<const std::uint8_t> record) = 0;
  virtual std::expected<std::vector<h264::Picture>, std::string> decode(std::span<const std::uint8_t> data,
                                                                        std::uint64_t id) = 0;
  virtual std::vector<h264::Picture> flush() = 0;
  // A picture converted and done with, whose planes a decoder may reuse.
  virtual void give_back(h264::Picture&& picture) { (void)picture; }
};
// Makes a decoder with a thread count (0: the decoder's own choice).
using H264Factory = std::function<std::unique_ptr<H264Decoding>(std::uint64_t threads)>;
H264Factory program_h264();

struct H264State {
  std::unique_ptr<H264Decoding> decoder;
  std::optional<std::uint64_t> last_output;
  std::optional<std::uint64_t> next_sample;  // absent once flushed
  std::map<std::uint64_t, h264::Picture> pictures;
};

class Movie {
 public:
  static std::expected<Movie, VideoError> open_source(std::shared_ptr<const davud_media::source::ByteSource> source);

  const MovieInfo& info() const { return info_; }
  const Codec& codec() const { return codec_; }
  const davud_media::isobmff::demux::Mp4File& file() const { return file_; }
  std::uint64_t track() const { return track_; }
  std::uint64_t decoded() const { return decoded_; }
  const std::vector<std::uint64_t>& order() const { return order_; }
  const std::vector<std::uint64_t>& positions() const { return positions_; }
  const std::vector<double>& times() const { return times_; }
  std::uint64_t cache_frames() const { return frames_.capacity(); }

  std::expected<std::shared_ptr<const Frame>, VideoError> frame(std::uint64_t n);
  // The picture fitted into the box (never enlarged): frame(n) then
  // Frame::fit, the same pixels, but a picture that is not cached yet is
  // converted straight to the fitted size (no full-size RGBA picture is made)
  // and is not kept in the frame cache.
  std::expected<std::shared_ptr<const Frame>, VideoError> frame_fitted(std::uint64_t n, std::uint32_t max_width,
                                                                       std::uint32_t max_height);
  std::optional<std::uint64_t> frame_index_at(double t) const;
  std::expected<std::shared_ptr<const Frame>, VideoError> frame_at(double t);
  std::expected<std::shared_ptr<const Frame>, VideoError> thumbnail_at(double t, std::uint32_t height);
  void set_cache_frames(std::uint64_t n);
  // A frame of this movie's the caller is done with: when nobody else holds
  // it, the next picture is converted into its pixels.
  void reuse(std::shared_ptr<const Frame> done) { reuse_pixels(std::move(done)); }
  void set_decode_threads(std::uint64_t n) { decode_threads_ = n; }
  // Whether an H.264 picture is converted in pieces on the data-parallel
  // pool rather than on the calling thread (the same bytes either way).
  void set_parallel_conversion(bool parallel) { parallel_conversion_ = parallel; }
  // Puts another H.264 decoder in place of the program's (tests, tools).
  void set_h264_factory(H264Factory factory) { h264_factory_ = std::move(factory); }

  std::expected<std::vector<std::uint8_t>, VideoError> read(std::uint64_t sample);
  // read(sample) into `out`, reusing its buffer.
  std::expected<void, VideoError> read_into(std::uint64_t sample, std::vector<std::uint8_t>& out);
  std::expected<Frame, VideoError> decode_intra(std::uint64_t sample, std::uint64_t n, Box box = {});
  std::expected<Frame, VideoError> decode_h264_single(std::span<const std::uint8_t> avcc, std::uint64_t sample,
                                                      std::uint64_t n);
  std::expected<Frame, VideoError> decode_h264(std::uint64_t n, Box box = {});

 private:
  Movie() = default;
  std::expected<Frame, VideoError> make_frame(std::uint64_t n, Box box);
  Frame convert_h264(const h264::Picture& picture, std::uint64_t n, Box box);
  // Keeps the pixels of a frame the cache let go that nobody else holds, for
  // the next picture to be converted into.
  void reuse_pixels(std::shared_ptr<const Frame> dropped);

  std::optional<H264State> h264_;
  Codec codec_;
  davud_media::isobmff::demux::Mp4File file_;
  MovieInfo info_;
  std::vector<std::uint64_t> order_;
  std::vector<std::uint64_t> positions_;
  std::vector<double> times_;
  Lru<std::uint64_t> frames_{12};
  Lru<std::pair<std::uint64_t, std::uint32_t>> thumbs_{256};
  std::shared_ptr<const davud_media::source::ByteSource> source_;
  std::uint64_t track_ = 0;
  std::uint64_t decoded_ = 0;
  std::uint64_t decode_threads_ = 0;
  bool parallel_conversion_ = false;
  // A picture's bytes, from a frame let go: the next picture is written over
  // them, neither allocated nor cleared first when they are enough.
  std::vector<std::uint8_t> spare_rgba_;
  H264Factory h264_factory_ = program_h264();
};

// Codec naming of a sample entry's configuration: (codec, detail, Codec).
struct CodecNaming {
  std::string codec;
  std::string detail;
  Codec decoding;
};
CodecNaming name_codec(const davud_media::isobmff::codec::SampleEntry* entry);

}  // namespace davud_video::movie
