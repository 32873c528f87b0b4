// Describing a movie with libavformat's MP4/QuickTime demuxer: the header is
// read through the caller's byte source and no picture is decoded (the
// stream information pass that would decode frames is never run).

#include "davud/engine/io/movie.h"

#include "davud/audio-io/avio_seek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace davud_video::movie {

namespace movie_detail {

// Owns the descriptor and closes it when destroyed, which is why copying is ruled out: two copies
// would close the same one twice. The size is the one given at construction and is not looked up
// again.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset >= size_ || out.empty()) return 0;
    for (;;) {
      // pread takes its own offset and leaves the descriptor's position alone, so reads do not
      // disturb each other. It may return fewer bytes than asked for; only an interrupted call is
      // repeated.
      const ssize_t got = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Checked before the subtraction below, which would wrap around for an offset past the end.
    // With 10 bytes held, a read of 16 at offset 8 copies 2.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The demuxer's view of a byte source: a read position over it.
struct Cursor {
  const ByteSource* source = nullptr;
  std::uint64_t pos = 0;
};

int read_packet(void* opaque, std::uint8_t* buffer, int size) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  auto got = cursor.source->read_at(cursor.pos, std::span<std::uint8_t>(buffer, static_cast<std::size_t>(std::max(size, 0))));
  if (!got) return AVERROR(got.error().value());
  // libavformat wants the end of the data told by this code, not by a count of 0.
  if (*got == 0) return AVERROR_EOF;
  cursor.pos += *got;
  return static_cast<int>(*got);
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  // Sizes are unsigned in the source but signed in libavformat, so they are capped to keep a huge
  // one from turning negative.
  const auto size = static_cast<std::int64_t>(
      std::min<std::uint64_t>(cursor.source->size(), std::numeric_limits<std::int64_t>::max()));
  const std::int64_t target =
      davud_audio_io::avio::seek_target(static_cast<std::int64_t>(cursor.pos), size, offset, whence);
  // The target is returned in any case, but the position changes only for a request that moves it
  // and did not fail.
  if (davud_audio_io::avio::moves(whence) && target >= 0) cursor.pos = static_cast<std::uint64_t>(target);
  return target;
}

// A movie may name other files (data references); they are never opened.
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct IoFree {
  void operator()(AVIOContext* io) const {
    if (io == nullptr) return;
    // avio_context_free leaves the buffer to the caller. It is freed through the context because
    // libavformat may have replaced the one first allocated.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

struct FormatClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

double finite_or_zero(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

// A zero denominator gives 0, which callers take as unknown. 30000/1001 gives about 29.97, as the
// numerator is made a double first.
double rational(AVRational value) { return value.den != 0 ? static_cast<double>(value.num) / value.den : 0.0; }

// Builds the description from the header's fields alone, falling back where one is unset: to
// another field, then to 0, or to square pixels for the aspect.
MovieInfo describe(const AVFormatContext& context, const AVStream& video) {
  const AVCodecParameters& codec = *video.codecpar;
  MovieInfo info;
  info.width = static_cast<std::uint32_t>(std::max(codec.width, 0));
  info.height = static_cast<std::uint32_t>(std::max(codec.height, 0));
  const double aspect = rational(codec.sample_aspect_ratio.num != 0 ? codec.sample_aspect_ratio : video.sample_aspect_ratio);
  info.pixel_aspect = aspect > 0.0 && std::isfinite(aspect) ? aspect : 1.0;
  // Stream durations count in the stream's time base: 90000 at 1/30000 is 3 seconds. The
  // container's duration, used when that gives nothing, counts in AV_TIME_BASE units, which are
  // microseconds.
  double duration = video.duration != AV_NOPTS_VALUE ? static_cast<double>(video.duration) * rational(video.time_base) : 0.0;
  if (duration <= 0.0 && context.duration != AV_NOPTS_VALUE) duration = static_cast<double>(context.duration) / AV_TIME_BASE;
  info.duration = finite_or_zero(duration);
  double rate = rational(video.avg_frame_rate);
  if (!(rate > 0.0)) rate = rational(video.r_frame_rate);
  info.frame_rate = finite_or_zero(rate);
  if (video.nb_frames > 0) {
    info.frame_count = static_cast<std::uint64_t>(video.nb_frames);
  } else {
    // Without a stored count it is estimated: 10 seconds at 29.97 frames per second is 299.7, so
    // 300. An unknown duration or rate is 0 by now and makes the count 0.
    info.frame_count = static_cast<std::uint64_t>(std::llround(info.duration * info.frame_rate));
  }
  info.codec = avcodec_get_name(codec.codec_id);
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
  info.codec_detail = descriptor != nullptr && descriptor->long_name != nullptr ? descriptor->long_name : info.codec;
  if (const char* profile = avcodec_profile_name(codec.codec_id, codec.profile)) {
    info.codec_detail += std::string(" (") + profile + ")";
  }
  info.decodable = codec.codec_id == AV_CODEC_ID_H264 || codec.codec_id == AV_CODEC_ID_PRORES ||
                   codec.codec_id == AV_CODEC_ID_MJPEG;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    if (context.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) info.has_audio = true;
  }
  const AVDictionaryEntry* brand = av_dict_get(context.metadata, "major_brand", nullptr, 0);
  // QuickTime's brand begins with "qt". Older QuickTime files carry no brand at all, so a missing
  // one counts as QuickTime too.
  info.quicktime = brand == nullptr || std::strncmp(brand->value, "qt", 2) == 0;
  return info;
}

}  // namespace movie_detail

std::expected<SharedSource, std::error_code> file_source(const std::filesystem::path& path) {
  // The descriptor is checked by fstat, not the path again, so type and size belong to the file
  // actually opened. On success it passes to the source, which closes it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  struct stat status{};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // Opening a directory for reading succeeds, so it has to be refused here. The error is saved
    // before close, which may change errno.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    ::close(fd);
    return std::unexpected(std::error_code(error, std::generic_category()));
  }
  return std::make_shared<const movie_detail::FileSource>(fd, static_cast<std::uint64_t>(status.st_size));
}

SharedSource memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const movie_detail::MemorySource>(std::move(bytes));
}

std::string VideoError::message() const {
  switch (kind) {
    case Kind::NotReadable:
      return "not a readable movie: " + detail;
    case Kind::NoVideoTrack:
      return "the movie has no video track";
    case Kind::Unsupported:
      return "unsupported: " + detail;
    case Kind::Decode:
      return "could not decode the picture: " + detail;
    case Kind::NoPicture:
      return "no picture at that time";
  }
  return detail;
}

nlohmann::ordered_json MovieInfo::to_json() const {
  // The ordered type keeps the keys in the order they are set here.
  nlohmann::ordered_json out;
  out["width"] = width;
  out["height"] = height;
  out["pixel_aspect"] = pixel_aspect;
  out["duration"] = duration;
  out["frame_rate"] = frame_rate;
  out["frame_count"] = frame_count;
  out["codec"] = codec;
  out["codec_detail"] = codec_detail;
  out["decodable"] = decodable;
  out["has_audio"] = has_audio;
  out["quicktime"] = quicktime;
  return out;
}

std::expected<Movie, VideoError> Movie::open_source(SharedSource source) {
  using namespace movie_detail;
  if (!source) return std::unexpected(VideoError::not_readable("no file"));
  constexpr int kBufferSize = 1 << 16;
  // Declared before the I/O context, so it is destroyed after it; the callbacks hold its address.
  Cursor cursor{source.get(), 0};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) return std::unexpected(VideoError::not_readable("out of memory"));
  std::unique_ptr<AVIOContext, IoFree> io(avio_alloc_context(buffer, kBufferSize, 0, &cursor, read_packet, nullptr, seek));
  if (!io) {
    // The context was never made, so the buffer still belongs to this function. Once it exists,
    // IoFree releases both.
    av_free(buffer);
    return std::unexpected(VideoError::not_readable("out of memory"));
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return std::unexpected(VideoError::not_readable("out of memory"));
  raw->pb = io.get();
  // Tells libavformat that the I/O context is the caller's, so closing the format context leaves
  // it for IoFree. This and the open hook have to be set before the open below, which already
  // reads the header.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->io_open = refuse_open;
  // Only the MP4/QuickTime demuxer: a file of another kind is not a movie here.
  const AVInputFormat* mov = av_find_input_format("mov");
  if (mov == nullptr) {
    // Not yet opened, so it is freed directly; FormatClose takes over only after a successful
    // open.
    avformat_free_context(raw);
    return std::unexpected(VideoError::unsupported("this build reads no MP4 or QuickTime files"));
  }
  if (const int opened = avformat_open_input(&raw, nullptr, mov, nullptr); opened < 0) {
    // avformat_open_input frees the context on failure.
    return std::unexpected(VideoError::not_readable(av_text(opened)));
  }
  // Declared after `io`, so it is closed first, while the I/O context it points to still exists.
  std::unique_ptr<AVFormatContext, FormatClose> context(raw);
  const AVStream* video = nullptr;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;  // cover art, not a picture track
    video = stream;
    break;
  }
  if (video == nullptr) return std::unexpected(VideoError::no_video_track());
  // The description is taken while the demuxer is open. On return that is closed, and the movie is
  // handed just the source and the description.
  MovieInfo info = describe(*context, *video);
  return Movie(std::move(source), std::move(info));
}

}  // namespace davud_video::movie
