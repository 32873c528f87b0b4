#pragma once

// The error of every operation of the video library.

#include <string>

namespace davud_video {

enum class VideoErrorKind {
  Unreadable,    // "not a readable movie: " and a message
  NoVideoTrack,  // "the movie has no video track"
  Unsupported,   // "unsupported: " and a message
  Decode,        // "could not decode the picture: " and a message
  NoPicture,     // "no picture at that time"
};

struct VideoError {
  VideoErrorKind kind = VideoErrorKind::Decode;
  std::string message;

  static VideoError unreadable(std::string m) { return {VideoErrorKind::Unreadable, std::move(m)}; }
  static VideoError no_video_track() { return {VideoErrorKind::NoVideoTrack, {}}; }
  static VideoError unsupported(std::string m) { return {VideoErrorKind::Unsupported, std::move(m)}; }
  static VideoError decode(std::string m) { return {VideoErrorKind::Decode, std::move(m)}; }
  static VideoError no_picture() { return {VideoErrorKind::NoPicture, {}}; }

  std::string to_string() const;
  bool operator==(const VideoError&) const = default;
};

}  // namespace davud_video
