#pragma once
// ProRes clips made in the test by ffmpeg's encoders, split into the frames
// our decoder takes, and ffmpeg's own decoding of them as the reference.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace prores_test {

struct RunResult {
  int status = -1;
  std::string out;
};

inline RunResult run(const std::string& command) {
  RunResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
  result.status = ::pclose(pipe);
  return result;
}

inline bool have_tool(const std::string& name) {
  return run("command -v " + name + " >/dev/null 2>&1 && echo yes").out.find("yes") != std::string::npos;
}

#define PRORES_REQUIRE_TOOL(name) \
  ASSERT_TRUE(::prores_test::have_tool(name)) << (name) << " is not installed (scripts/setup installs it)"

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string tmp_path(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

// Splits concatenated frames by their leading 32-bit frame size.
inline std::vector<std::vector<std::uint8_t>> split_frames(const std::vector<std::uint8_t>& all) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t at = 0;
  while (at + 8 <= all.size()) {
    const std::size_t size = std::size_t{all[at]} << 24 | std::size_t{all[at + 1]} << 16 |
                             std::size_t{all[at + 2]} << 8 | all[at + 3];
    if (size < 8 || at + size > all.size()) break;
    frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + size));
    at += size;
  }
  return frames;
}

struct Clip {
  std::string mov;                                  // the clip as a MOV file
  std::vector<std::vector<std::uint8_t>> frames;    // its ProRes frames
};

// Encodes `frames` frames of a noisy test picture with `encoder_args` (codec,
// profile, pixel format, interlacing) into a MOV and pulls its frames out.
// `filters` follow the scaling and the noise in the filter chain.
inline Clip make_clip(const std::string& name, int width, int height, int frames, const std::string& encoder_args,
                      const std::string& filters = "") {
  Clip clip;
  clip.mov = tmp_path(name + ".mov");
  const std::string raw = tmp_path(name + ".prores");
  const std::string chain = "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                            ",noise=alls=30:allf=t+u" + (filters.empty() ? "" : "," + filters);
  // One encode, written both as a MOV and as bare frames.
  const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                           std::to_string(width + width % 2) + "x" + std::to_string(height + height % 2) +
                           ":rate=25 -vf " + chain + " -frames:v " + std::to_string(frames) + " " + encoder_args +
                           " -map 0:v -f tee '[f=mov]" + clip.mov + "|[f=rawvideo]" + raw + "' 2>&1";
  const auto made = run(make);
  EXPECT_EQ(made.status, 0) << make << "\n" << made.out;
  clip.frames = split_frames(read_file(raw));
  return clip;
}

// ffmpeg's decoding of the clip as raw planes of `pix_fmt`, all frames.
inline std::vector<std::uint8_t> ffmpeg_decode(const Clip& clip, const std::string& pix_fmt) {
  const std::string out = tmp_path("reference.raw");
  const auto r = run("ffmpeg -hide_banner -loglevel error -y -i '" + clip.mov + "' -f rawvideo -pix_fmt " + pix_fmt +
                     " '" + out + "' 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  return read_file(out);
}

}  // namespace prores_test
