// FFmpeg's diagnostics reach the program's logger at a matching level and
// never the process's stderr.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/spdlog.h>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/ffmpeg_log.h"
#include "log_capture.h"
#include "tools.h"

extern "C" {
#include <libavutil/log.h>
}

namespace davud_audio_io::ffmpeg_log_test {

namespace tt = test_tools;

using log_capture::Captured;

// Sends messages through av_log, or has a damaged file decoded, and then looks at where the text
// came out. The first two tests use Captured, which gathers the logger's lines and the text on
// stderr; the last one swaps file descriptors 1 and 2 itself, because it needs a real stdout
// logger in place. Logger and descriptors belong to the whole process, so the tests put them back
// before they check anything.
TEST(FfmpegLog, EachLevelReachesTheLoggerAndNothingReachesStderr) {
  ffmpeg_log::route_to_logger();
  struct Case {
    int av_level;
    const char* text;
    std::string expected;  // empty: dropped by the logger's level
  };
  // Eight FFmpeg levels fall on six logger levels: panic and fatal both become critical, verbose
  // and debug both become debug. The order matters, since the captured lines are compared as a
  // list.
  const std::vector<Case> cases = {
      {AV_LOG_PANIC, "panic", "critical|[davud_audio_io::ffmpeg] panic"},
      {AV_LOG_FATAL, "fatal", "critical|[davud_audio_io::ffmpeg] fatal"},
      {AV_LOG_ERROR, "error", "error|[davud_audio_io::ffmpeg] error"},
      {AV_LOG_WARNING, "warning", "warning|[davud_audio_io::ffmpeg] warning"},
      {AV_LOG_INFO, "info", "info|[davud_audio_io::ffmpeg] info"},
      {AV_LOG_VERBOSE, "verbose", "debug|[davud_audio_io::ffmpeg] verbose"},
      {AV_LOG_DEBUG, "debug", "debug|[davud_audio_io::ffmpeg] debug"},
      {AV_LOG_TRACE, "trace", "trace|[davud_audio_io::ffmpeg] trace"},
  };
  {
    // Trace is the lowest level, so nothing is filtered and all of the table must arrive.
    Captured captured(spdlog::level::trace);
    for (const Case& c : cases) av_log(nullptr, c.av_level, "%s\n", c.text);
    // A line made of several calls is one record.
    av_log(nullptr, AV_LOG_ERROR, "made of ");
    // The newline here ends the record begun by the call above, which had none. Without joining,
    // two records would appear and the list would not match.
    av_log(nullptr, AV_LOG_ERROR, "%d pieces\n", 2);
    captured.restore();
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.expected);
    expected.push_back("error|[davud_audio_io::ffmpeg] made of 2 pieces");
    EXPECT_EQ(captured.lines(), expected);
    EXPECT_EQ(captured.stderr_text(), "");
  }
  {
    // The logger's level decides what is kept.
    Captured captured(spdlog::level::warn);
    // The same eight messages now yield four lines, since info and below are under the warn level.
    for (const Case& c : cases) av_log(nullptr, c.av_level, "%s\n", c.text);
    captured.restore();
    EXPECT_EQ(captured.lines(), std::vector<std::string>({"critical|[davud_audio_io::ffmpeg] panic",
                                                          "critical|[davud_audio_io::ffmpeg] fatal",
                                                          "error|[davud_audio_io::ffmpeg] error",
                                                          "warning|[davud_audio_io::ffmpeg] warning"}));
    EXPECT_EQ(captured.stderr_text(), "");
  }
}

// A damaged MP3 through our own decoder: the codec's complaints are logged,
// named after the codec, and stderr stays clean.
TEST(FfmpegLog, ADamagedFileIsReportedThroughTheLogger) {
  DAVUD_REQUIRE_TOOL("ffmpeg");
  const std::string path = tt::tmp_path("ffmpeg_log_damaged.mp3");
  // Removes the result of an earlier run, so that a failed ffmpeg command cannot pass unnoticed on
  // an old file.
  std::remove(path.c_str());
  // The command's stderr is joined to its output so that the assertion on the size can print the
  // reason.
  const auto made = tt::run("ffmpeg -v error -nostdin -y -f lavfi -i sine=f=440:d=1 -c:a libmp3lame '" + path + "' 2>&1");
  auto bytes = tt::read_file(path);
  // The damage covers 3000 bytes from one third of the file on. With 6001 bytes that is 2000 to
  // 4999, well inside the vector.
  ASSERT_GT(bytes.size(), 6000U) << made.out;
  // A fixed seed damages the same bytes in the same way on each run. The first third stays intact,
  // so the start of the file still reads as MP3.
  std::mt19937 random(5);
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000; ++i) bytes[i] = static_cast<std::uint8_t>(random());

  Captured captured(spdlog::level::trace);
  (void)decode(bytes, "mp3");
  captured.restore();
  std::size_t from_ffmpeg = 0;
  // The open-ended "[mp3" matches any codec name that begins so, such as mp3 or mp3float. Each
  // matching line adds one.
  for (const auto& line : captured.lines()) from_ffmpeg += line.find("[davud_audio_io::ffmpeg] [mp3") != std::string::npos;
  EXPECT_GT(from_ffmpeg, 0U);
  EXPECT_EQ(captured.stderr_text(), "");
}

// In a program that set no logger of its own, spdlog's stock logger writes
// to standard output, where the program's own output goes: the library's
// lines go to standard error instead, warnings and worse.
TEST(FfmpegLog, WithoutAProgramLoggerNothingReachesStdout) {
  ffmpeg_log::route_to_logger();
  const auto previous = spdlog::default_logger();
  // A nameless logger with a colour sink on stdout is what spdlog installs by default. Setting it
  // here recreates that state whatever logger ran before.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>()));
  const std::string out_path = tt::tmp_path("ffmpeg_log_stdout.txt");
  const std::string err_path = tt::tmp_path("ffmpeg_log_stderr2.txt");
  // Text still buffered belongs to the real streams; without this flush it would end up in the
  // files and spoil the checks.
  std::fflush(stdout);
  std::fflush(stderr);
  // These copies are the only way back to the real streams once 1 and 2 are replaced.
  const int saved_out = ::dup(1);
  const int saved_err = ::dup(2);
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err, 2);
  av_log(nullptr, AV_LOG_INFO, "an info line\n");
  av_log(nullptr, AV_LOG_WARNING, "a warning line\n");
  // Flushed while 1 and 2 still lead to the files. Text left in a buffer would reach the real
  // stdout after the swap back, and the check for an empty stdout would miss it.
  spdlog::default_logger()->flush();
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  for (const int fd : {out, err, saved_out, saved_err}) ::close(fd);
  spdlog::set_default_logger(previous);
  const auto printed = tt::read_file(out_path);
  const auto complained = tt::read_file(err_path);
  // Stdout must be wholly empty, but stderr is only searched, so the layout of the warning line is
  // left open.
  EXPECT_EQ(std::string(printed.begin(), printed.end()), "");
  const std::string errors(complained.begin(), complained.end());
  EXPECT_NE(errors.find("a warning line"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("an info line"), std::string::npos) << errors;
}

}  // namespace davud_audio_io::ffmpeg_log_test
