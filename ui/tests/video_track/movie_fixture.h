#pragma once
// A test movie made by ffmpeg (its test picture, with frame numbers drawn
// in), and ffmpeg's own RGBA pictures of it, to judge our decoding against.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace video_movie_fixture {

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<std::uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string tmp(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

// 2 s at 25 pictures a second, 320 × 240, H.264 with B-frames.
inline std::string movie(const std::string& name = "counting.mp4") {
  const std::string path = tmp(name);
  if (std::ifstream(path).good()) return path;
  const bool made = run("ffmpeg -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p "
                        "-c:v libx264 -x264-params keyint=12:bframes=2 '" + path + "'");
  EXPECT_TRUE(made) << "ffmpeg with libx264 is needed";
  return path;
}

// A larger movie of ffmpeg's moving test picture: `seconds` at 25 pictures a
// second, `size` ("3840x2160"), coded by `codec` ("libx264" or "prores_ks").
inline std::string made_movie(const std::string& name, const std::string& size, const std::string& codec,
                              int seconds = 1) {
  const std::string path = tmp(name);
  if (std::ifstream(path).good()) return path;
  const std::string coding = codec == "libx264" ? "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 12"
                                                : "-pix_fmt yuv422p10le -c:v prores_ks -profile:v 2";
  const bool made = run("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                        std::to_string(seconds * 25) + " " + coding + " '" + path + "'");
  EXPECT_TRUE(made) << "ffmpeg with " << codec << " is needed";
  return path;
}

// ffmpeg's picture `index` of the movie, scaled to w × h, as RGBA.
inline std::vector<std::uint8_t> ffmpeg_picture(const std::string& path, int index, int w, int h) {
  const std::string out = tmp("ffmpeg_" + std::to_string(index) + "_" + std::to_string(w) + ".rgba");
  const bool ok = run("ffmpeg -nostdin -y -i '" + path + "' -vf \"select=eq(n\\," + std::to_string(index) +
                      "),scale=" + std::to_string(w) + ":" + std::to_string(h) +
                      ":flags=bilinear\" -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgba '" + out + "'");
  EXPECT_TRUE(ok);
  return read_all(out);
}

// The mean absolute difference of the colour bytes; alpha left out.
inline double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a[i]) - int(b[i]));
    ++n;
  }
  return sum / double(n);
}

}  // namespace video_movie_fixture
