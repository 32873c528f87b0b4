#pragma once

// Long movies for the benchmarks, made once by ffmpeg into the system's
// temporary folder: one encoded second copied over and over, so that a
// two-hour file takes seconds to make.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace movie_files {

inline void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::filesystem::path dir() {
  const auto d = std::filesystem::temp_directory_path() / "davud-movie-bench";
  std::filesystem::create_directories(d);
  return d;
}

// Two hours at 60 frames per second: 432,000 samples.
inline std::filesystem::path two_hours(bool fragmented) {
  const auto second = dir() / "second.mp4";
  const auto plain = dir() / "two_hours.mp4";
  const auto frag = dir() / "two_hours_frag.mp4";
  const std::string ff = "ffmpeg -hide_banner -nostdin -loglevel error -y ";
  if (!std::filesystem::exists(second)) {
    shell(ff + "-f lavfi -i testsrc=size=64x36:rate=60:duration=1 -c:v libx264 -g 60 -bf 2 '" + second.string() + "'");
  }
  if (!std::filesystem::exists(plain)) {
    shell(ff + "-stream_loop 7199 -i '" + second.string() + "' -c copy '" + plain.string() + "'");
  }
  if (fragmented && !std::filesystem::exists(frag)) {
    shell(ff + "-i '" + plain.string() + "' -c copy -movflags frag_keyframe+empty_moov+default_base_moof '" +
          frag.string() + "'");
  }
  return fragmented ? frag : plain;
}

// One minute of 1080p Motion JPEG at 25 frames per second.
inline std::filesystem::path minute_1080p_mjpeg() {
  const auto path = dir() / "minute_1080p.mov";
  if (!std::filesystem::exists(path)) {
    shell("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 "
          "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p '" + path.string() + "'");
  }
  return path;
}

}  // namespace movie_files
