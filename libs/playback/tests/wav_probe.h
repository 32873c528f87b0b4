/*
 * Runs command-line tools through a pipe and turns their output into values a test can compare:
 * ffprobe gives the stream's properties, ffmpeg its decoded samples.
 */
#pragma once
// Reads take files back through ffprobe and ffmpeg, independent of our own
// WAV code. A missing tool fails the test.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace playback_test {

// Appends by byte count, so zero bytes in binary output survive. The result is empty when the pipe
// cannot be opened, just as when the command prints nothing; the exit status is not reported.
inline std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline void require_tool(const char* path) {
  // A fatal assertion returns from this function only, so the calling test runs on unless it
  // checks for the failure itself.
  ASSERT_EQ(::access(path, X_OK), 0) << path << " is needed by this test (scripts/setup installs it)";
}

struct Probed {
  std::uint64_t channels = 0;
  std::uint64_t rate = 0;
  std::uint64_t frames = 0;  // duration_ts from the header
  std::string codec;
};

// ffprobe's view of the first stream.
inline std::optional<Probed> ffprobe(const std::filesystem::path& path) {
  const auto text = run_capture("/usr/bin/ffprobe -v error -select_streams a:0 -show_entries "
                                "stream=codec_name,channels,sample_rate,duration_ts -of default=nw=1 '" +
                                path.string() + "' 2>&1");
  Probed p;
  bool any = false;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    // A last line without a newline runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const auto line = text.substr(at, end - at);
    at = end + 1;
    auto eq = line.find('=');
    // Error messages share the pipe through 2>&1; lines without an equals sign are skipped.
    if (eq == std::string::npos) continue;
    const auto key = line.substr(0, eq);
    const auto value = line.substr(eq + 1);
    any = true;
    if (key == "codec_name") p.codec = value;
    else if (key == "channels") p.channels = std::stoull(value);
    else if (key == "sample_rate") p.rate = std::stoull(value);
    else if (key == "duration_ts" && value != "N/A") p.frames = std::stoull(value);
  }
  if (!any) return std::nullopt;
  return p;
}

// Every sample, interleaved, as ffmpeg decodes it.
inline std::vector<float> ffmpeg_samples(const std::filesystem::path& path) {
  const auto raw = run_capture("/usr/bin/ffmpeg -v error -i '" + path.string() + "' -f f32le -acodec pcm_f32le -");
  // Four bytes make one float, so 100 stereo frames arrive as 800 bytes and give 200 values. The
  // bytes are copied unchanged, which relies on a little-endian machine.
  std::vector<float> out(raw.size() / 4);
  std::memcpy(out.data(), raw.data(), out.size() * 4);
  return out;
}

}  // namespace playback_test
