#pragma once
// Movie files as far as import needs them: an MP4 or QuickTime container
// demuxed far enough to describe its picture track. Nothing is decoded.
// The container is read through a byte source that the caller shares, so a
// movie of any size is never loaded whole; the demuxer may open no other file
// (external references in a movie are refused).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace davud_video::movie {

// The bytes of one file, read at any offset from any thread that holds it.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to out.size() bytes from `offset`; 0 at the end.
  virtual std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

using SharedSource = std::shared_ptr<const ByteSource>;

// The file at `path`, kept open while the source lives; the system's error when it cannot be opened.
std::expected<SharedSource, std::error_code> file_source(const std::filesystem::path& path);
// Bytes held in memory.
SharedSource memory_source(std::vector<std::uint8_t> bytes);

struct VideoError {
  enum class Kind : std::uint8_t { NotReadable, NoVideoTrack, Unsupported, Decode, NoPicture };
  Kind kind = Kind::NotReadable;
  std::string detail;

  static VideoError not_readable(std::string detail) { return {Kind::NotReadable, std::move(detail)}; }
  static VideoError no_video_track() { return {Kind::NoVideoTrack, {}}; }
  static VideoError unsupported(std::string detail) { return {Kind::Unsupported, std::move(detail)}; }

  // "not a readable movie: <detail>", "the movie has no video track",
  // "unsupported: <detail>", "could not decode the picture: <detail>", "no picture at that time".
  std::string message() const;

  friend bool operator==(const VideoError&, const VideoError&) = default;
};

struct MovieInfo {
  // The picture size as the container states it; 0 for codecs that keep it
  // only inside the coded stream (read by no decoder here).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double pixel_aspect = 1.0;  // width of a pixel over its height
  double duration = 0.0;      // seconds
  double frame_rate = 0.0;    // frames per second
  std::uint64_t frame_count = 0;
  std::string codec;         // short codec name ("h264", "prores", "mjpeg", ...)
  std::string codec_detail;  // the codec's long name, with its profile when known
  bool decodable = false;    // a picture codec the studio shows (H.264, ProRes, Motion JPEG)
  bool has_audio = false;
  bool quicktime = false;  // a QuickTime movie rather than an MP4 file

  // The keys width, height, pixel_aspect, duration, frame_rate, frame_count,
  // codec, codec_detail, decodable, has_audio, quicktime, in this order.
  nlohmann::ordered_json to_json() const;

  friend bool operator==(const MovieInfo&, const MovieInfo&) = default;
};

class Movie {
 public:
  // Demuxes the container's header and describes its first picture track.
  static std::expected<Movie, VideoError> open_source(SharedSource source);

  const MovieInfo& info() const { return info_; }

 private:
  Movie(SharedSource source, MovieInfo info) : source_(std::move(source)), info_(std::move(info)) {}

  SharedSource source_;
  MovieInfo info_;
};

}  // namespace davud_video::movie
