// FFmpeg's libraries in a process that does not link them itself, as most of
// our programs and tests: they are not loaded at start, the first file that
// needs them loads them, and their diagnostics reach the logger from then on,
// though the route to it was set before they were there.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/ffmpeg_log.h"
#include "log_capture.h"
#include "tools.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
}

namespace davud_audio_io::lazy_ffmpeg_test {

namespace tt = test_tools;

bool in_process(const char* library, int major) {
  const std::string name = std::string("lib") + library + ".so." + std::to_string(major);
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

TEST(LazyFfmpeg, TheFirstFileLoadsTheLibrariesAndTheirDiagnosticsReachTheLogger) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  // As the program does when it starts.
  ffmpeg_log::route_to_logger();
  EXPECT_FALSE(in_process("avutil", LIBAVUTIL_VERSION_MAJOR));
  EXPECT_FALSE(in_process("avcodec", LIBAVCODEC_VERSION_MAJOR));
  EXPECT_FALSE(in_process("avformat", LIBAVFORMAT_VERSION_MAJOR));
  // A WAV file is our own reader's: still nothing of FFmpeg's.
  const std::string wav = tt::tmp_path("lazy.wav");
  const auto made_wav = tt::run("ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=1 '" + wav + "' 2>&1");
  const auto wav_bytes = tt::read_file(wav);
  const auto read = decode(wav_bytes, "wav");
  ASSERT_TRUE(read.has_value()) << made_wav.out;
  EXPECT_EQ(read->first.frames, 44100U);
  EXPECT_FALSE(in_process("avformat", LIBAVFORMAT_VERSION_MAJOR));

  const std::string mp3 = tt::tmp_path("lazy.mp3");
  const auto made =
      tt::run("ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=1 -c:a libmp3lame '" + mp3 + "' 2>&1");
  auto bytes = tt::read_file(mp3);
  ASSERT_GT(bytes.size(), 6000U) << made.out;
  const auto decoded = decode(bytes, "mp3");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->first.sample_rate, 44100U);
  EXPECT_EQ(decoded->first.frames, 44100U);
  EXPECT_TRUE(in_process("avformat", LIBAVFORMAT_VERSION_MAJOR));

  // Loaded, the libraries' allocations are capped: a size a file made up
  // cannot take more.
  const std::string util = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
  void* loaded = ::dlopen(util.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  const auto allocate = reinterpret_cast<void* (*)(std::size_t)>(::dlsym(loaded, "av_malloc"));
  const auto release = reinterpret_cast<void (*)(void*)>(::dlsym(loaded, "av_free"));
  ASSERT_NE(allocate, nullptr);
  void* block = allocate(std::size_t{64} << 20);
  void* gigabyte = allocate(std::size_t{1} << 30);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(gigabyte, nullptr);
  release(block);
  release(gigabyte);
  ::dlclose(loaded);

  // A damaged one: the codec's complaints go to the logger, none to stderr.
  std::mt19937 random(5);
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000; ++i) {
    bytes[i] = static_cast<std::uint8_t>(random());
  }
  log_capture::Captured captured(spdlog::level::trace);
  (void)decode(bytes, "mp3");
  captured.restore();
  std::size_t from_ffmpeg = 0;
  for (const auto& line : captured.lines()) {
    from_ffmpeg += line.find("[davud_audio_io::ffmpeg] [mp3") != std::string::npos;
  }
  EXPECT_GT(from_ffmpeg, 0U);
  EXPECT_EQ(captured.stderr_text(), "");
}

}  // namespace davud_audio_io::lazy_ffmpeg_test
