#pragma once
// Streams made by ffmpeg's libx264 and decoded by libavcodec, as the judge
// of our decoder's output.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/video/h264/decoder.h"

namespace h264_test {

inline std::string tmp_path(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Encodes `frames` frames of a moving test pattern of size w x h with libx264.
// `x264` goes to -x264-params, `extra` before the output name.
inline std::string make_stream(const std::string& name, int w, int h, int frames, const std::string& x264,
                               const std::string& extra = "", const std::string& filter = "") {
  const std::string out = tmp_path(name + ".h264");
  const std::string cmd = "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                          std::to_string(h) + ":rate=25" + (filter.empty() ? "" : "," + filter) + " -frames:v " +
                          std::to_string(frames) +
                          " -pix_fmt yuv420p -c:v libx264 -x264-params '" + x264 + "' " + extra + " -f h264 '" +
                          out + "'";
  EXPECT_TRUE(run(cmd)) << "ffmpeg with libx264 is needed: " << cmd;
  return out;
}

// libavcodec's decoding of the stream as raw yuv420p frames.
inline std::vector<uint8_t> reference_yuv(const std::string& stream) {
  const std::string out = stream + ".ref.yuv";
  EXPECT_TRUE(run("ffmpeg -nostdin -y -i '" + stream + "' -f rawvideo -pix_fmt yuv420p '" + out + "'"));
  return read_file(out);
}

// The picture's rows as raw yuv420p, its own planes or lent ones.
inline void append(std::vector<uint8_t>& out, const davud_video::h264::Picture& p) {
  const auto rows = [&](std::span<const uint8_t> plane, size_t stride, size_t width, size_t height) {
    for (size_t r = 0; r < height; ++r) {
      const auto row = plane.subspan(r * stride, width);
      out.insert(out.end(), row.begin(), row.end());
    }
  };
  rows(p.y_plane(), p.y_stride, p.width, p.height);
  rows(p.u_plane(), p.uv_stride, p.chroma_width, p.chroma_height);
  rows(p.v_plane(), p.uv_stride, p.chroma_width, p.chroma_height);
}

// Our decoding, one access unit per call like a demuxer would hand them:
// here the whole stream in one call, then flush.
inline std::vector<uint8_t> decode_all(const std::vector<uint8_t>& data, size_t threads,
                                       std::string* error = nullptr, size_t* count = nullptr,
                                       davud_video::SimdPath path = davud_video::best_simd_path()) {
  auto dec = davud_video::h264::decoder::Decoder::with_threads(threads, path);
  std::vector<uint8_t> out;
  size_t n = 0;
  auto pics = dec.decode(data, 0);
  if (!pics) {
    if (error) *error = pics.error().to_string();
  } else {
    for (auto& p : *pics) append(out, p), ++n;
  }
  for (auto& p : dec.flush()) append(out, p), ++n;
  if (count) *count = n;
  return out;
}

// Index of the first differing frame and plane offset, for a readable failure.
inline std::string first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  const size_t frame = static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      const size_t f = i / frame, off = i % frame;
      std::string where = off < static_cast<size_t>(w) * h
                              ? "luma x " + std::to_string(off % w) + " y " + std::to_string(off / w)
                              : "chroma offset " + std::to_string(off - static_cast<size_t>(w) * h);
      return "frame " + std::to_string(f) + " " + where + ": ours " + std::to_string(a[i]) + " theirs " +
             std::to_string(b[i]);
    }
  }
  if (a.size() != b.size())
    return "sizes differ: ours " + std::to_string(a.size() / frame) + " frames, theirs " +
           std::to_string(b.size() / frame);
  return "equal";
}

}  // namespace h264_test
