#pragma once
// Small movies made by ffmpeg for the movie and video import tests, and
// ffprobe's description of a file as the independent judge.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace movie_test {

namespace fs = std::filesystem;

inline bool have(const char* tool) {
  // Appended rather than added: GCC 12 warns falsely (-Warray-bounds) on the sum.
  std::string command = "command -v ";
  command.append(tool).append(" >/dev/null 2>&1");
  return std::system(command.c_str()) == 0;
}

inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// Runs ffmpeg with `arguments` (inputs and options) writing `out`; false when it fails.
inline bool ffmpeg(const std::string& arguments, const fs::path& out) {
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + out.string() + "'";
  return std::system(command.c_str()) == 0;
}

// A test picture of `seconds` at `size` and `rate` in `codec`, with a sine
// sound track when `audio` is set.
inline fs::path make_movie(const fs::path& out, const std::string& codec, double seconds, const std::string& size = "160x120",
                           const std::string& rate = "25", bool audio = false) {
  std::string arguments = "-f lavfi -i testsrc=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds);
  if (audio) arguments += " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds);
  arguments += " -c:v " + codec + " -pix_fmt " + (codec == "mjpeg" ? "yuvj420p" : codec == "prores_ks" ? "yuv422p10le" : "yuv420p");
  if (audio) arguments += " -c:a aac -ac 2";
  EXPECT_TRUE(ffmpeg(arguments, out)) << arguments;
  return out;
}

// ffprobe's first video stream and the format, as JSON.
inline nlohmann::json probe(const fs::path& file) {
  const std::string text = output_of("ffprobe -v error -of json -show_format -show_streams '" + file.string() + "'");
  return nlohmann::json::parse(text, nullptr, false);
}

inline nlohmann::json first_stream(const nlohmann::json& probed, const std::string& type) {
  if (probed.is_object() && probed.contains("streams")) {
    for (const auto& stream : probed["streams"]) {
      if (stream.value("codec_type", "") == type) return stream;
    }
  }
  return nullptr;
}

}  // namespace movie_test
