#pragma once

// Small movies made by ffmpeg for the tests, and ffprobe's view of them.
// Each file is made once and shared by every test process of the build
// (ctest runs each case in its own process): it lives under a name derived
// from its ffmpeg arguments and appears by an atomic rename.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace made_movies {

// Runs a shell command and returns what it wrote on stdout; the exit status goes to *status.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int rc = ::pclose(pipe);
  if (status) *status = rc;
  return out;
}

inline void require_tool(const char* tool) {
  int status = 0;
  run(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
  if (status != 0) throw std::runtime_error(std::string(tool) + " is not installed (scripts/setup installs it)");
}

inline std::filesystem::path shared_dir() {
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP).parent_path() / "made-movies";
  std::filesystem::create_directories(dir);
  return dir;
}

// The movie made by `ffmpeg -y <args> <file>`; `name` ends in the container's extension.
inline std::filesystem::path make(const std::string& name, const std::string& args) {
  const std::size_t key = std::hash<std::string>{}(args);
  const std::filesystem::path path = shared_dir() / (std::to_string(key) + "-" + name);
  if (std::filesystem::exists(path)) return path;
  require_tool("ffmpeg");
  const std::filesystem::path part =
      shared_dir() / (std::to_string(::getpid()) + "-" + std::to_string(key) + "-" + name);
  int status = 0;
  const std::string log =
      run("ffmpeg -hide_banner -nostdin -loglevel error -y " + args + " '" + part.string() + "' 2>&1", &status);
  if (status != 0) throw std::runtime_error("ffmpeg failed for " + name + ": " + log);
  std::filesystem::rename(part, path);
  return path;
}

inline nlohmann::json probe(const std::filesystem::path& path, const std::string& what) {
  require_tool("ffprobe");
  int status = 0;
  const std::string out = run("ffprobe -v error " + what + " -of json '" + path.string() + "'", &status);
  if (status != 0) throw std::runtime_error("ffprobe failed on " + path.string());
  return nlohmann::json::parse(out);
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::uint8_t buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// ffprobe's hex dump of extradata ("00000000: 01f4 000a ...  text") as bytes.
inline std::vector<std::uint8_t> parse_hex_dump(const std::string& dump) {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
  while ((at = dump.find(": ", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = dump.find("  ", at);
    const std::string hex = dump.substr(at, end - at);
    std::string digits;
    for (char c : hex) {
      if (c != ' ') digits.push_back(c);
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    at = dump.find('\n', end);
    if (at == std::string::npos) break;
  }
  return bytes;
}

// The input part of the ffmpeg arguments for a few frames of a test picture.
inline std::string picture(int frames, const char* size = "64x48", int rate = 25) {
  return "-f lavfi -i testsrc=size=" + std::string(size) + ":rate=" + std::to_string(rate) +
         ":duration=" + std::to_string(static_cast<double>(frames) / rate);
}

}  // namespace made_movies

namespace made_movies {

inline std::string sine(double seconds, int rate = 44100) {
  return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds);
}

// H.264 with B-frames (so an edit list), non-square pixels, BT.709 colour
// codes, AAC sound, titles and track languages.
inline std::filesystem::path bframes_mp4() {
  return make("bframes.mp4", picture(10) + " " + sine(0.4) +
                                 " -c:v libx264 -pix_fmt yuv420p -bf 2 -g 5 -vf setsar=4/3"
                                 " -color_primaries bt709 -color_trc bt709 -colorspace bt709"
                                 " -c:a aac -b:a 64k -metadata title=\"Ein Titel\" -metadata artist=Someone"
                                 " -metadata:s:v:0 language=fra -metadata:s:a:0 language=deu");
}

// A QuickTime movie: H.264 without B-frames, big-endian PCM and a timecode track.
inline std::filesystem::path quicktime_mov() {
  return make("quicktime.mov", picture(6) + " " + sine(0.24, 48000) +
                                   " -c:v libx264 -pix_fmt yuv420p -bf 0 -g 3 -c:a pcm_s16be"
                                   " -timecode 00:00:10:00 -metadata title=Clip");
}

inline std::filesystem::path fragmented_mp4(bool default_base_moof) {
  return make(default_base_moof ? "frag_moof.mp4" : "frag.mp4",
              picture(9) + " " + sine(0.36) + " -c:v libx264 -pix_fmt yuv420p -bf 1 -g 3 -c:a aac -b:a 64k" +
                  " -movflags frag_keyframe+empty_moov" + (default_base_moof ? "+default_base_moof" : ""));
}

inline std::filesystem::path prores_mov() {
  return make("prores.mov", picture(2) + " " + sine(0.08, 48000) +
                                " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s24le");
}

inline std::filesystem::path mjpeg_mov() {
  return make("mjpeg.mov", picture(3) + " " + sine(0.12, 48000) + " -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -c:a pcm_f32be");
}

inline std::filesystem::path hevc_mp4() {
  return make("hevc.mp4", picture(3) + " " + sine(0.12, 48000) +
                              " -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -c:a ac3");
}

// One picture track and the QuickTime sound entries: ALAC, MP3 and PCM variants.
inline std::filesystem::path audio_mov() {
  return make("audio.mov", picture(2) + " " + sine(0.1) +
                               " -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -map 1:a -c:v libx264 -pix_fmt yuv420p"
                               " -c:a:0 alac -c:a:1 libmp3lame -c:a:2 pcm_s16le -c:a:3 pcm_s32le -c:a:4 pcm_f64be");
}

// One picture track and the ISO sound entries: Opus, FLAC, MPEG-1 layer II, E-AC-3.
inline std::filesystem::path audio_mp4() {
  return make("audio.mp4", picture(2) + " " + sine(0.1, 48000) +
                               " -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -c:v libx264 -pix_fmt yuv420p"
                               " -c:a:0 libopus -c:a:1 flac -c:a:2 mp2 -c:a:3 eac3 -strict -2");
}

}  // namespace made_movies
