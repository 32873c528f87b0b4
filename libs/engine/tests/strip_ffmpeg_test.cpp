// The silence scan against ffmpeg's silencedetect on a file made by sox: both
// must find the same silences at the same threshold and minimum length.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/engine/io/strip.h"
#include "strip_fixture.h"

namespace strip_ffmpeg_test {

namespace st = davud_engine::io::strip;
namespace fs = std::filesystem;

// Returns what the command writes to standard output, or an empty string when the pipe cannot be
// opened. The exit status is dropped, so callers judge by the text, and a command that logs to
// standard error has to redirect it with 2>&1.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// Asks the shell to look the tool up; status 0 means it was found on the path.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Tone and silence segments in seconds; tones are 0.5 amplitude sines.
struct Segment {
  bool tone;
  double seconds;
};

// Writes each segment to its own file and joins them in order. All parts share one rate, channel
// count and sample width, which sox needs to concatenate them.
fs::path make_wav(const fs::path& dir, const std::vector<Segment>& segments) {
  std::string parts;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const fs::path part = dir / ("seg" + std::to_string(i) + ".wav");
    const std::string len = std::to_string(segments[i].seconds);
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + part.string() + "' " +
                             (segments[i].tone ? "synth " + len + " sine 440 vol 0.5" : "trim 0 " + len);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a path.
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    parts += " '" + part.string() + "'";
  }
  const fs::path out = dir / "bursts.wav";
  const std::string join = "sox" + parts + " '" + out.string() + "'";
  EXPECT_EQ(std::system(join.c_str()), 0) << join;
  return out;
}

TEST(StripFfmpegTest, SameSilencesAsSilencedetect) {
  ASSERT_TRUE(have("sox")) << "sox is needed for this test";
  ASSERT_TRUE(have("ffmpeg")) << "ffmpeg is needed for this test";
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "strip_ffmpeg";
  fs::create_directories(dir);
  // The silences lie at 0.8-1.4, 1.9-2.1, 2.5-3.6 and 4.3-4.75 s. The second lasts 0.2 s, below
  // the 0.3 s minimum, so both scans must skip it, leaving three. A tone at either end puts sound
  // on both sides of each silence.
  const fs::path wav = make_wav(dir, {{true, 0.8},
                                      {false, 0.6},
                                      {true, 0.5},
                                      {false, 0.2},
                                      {true, 0.4},
                                      {false, 1.1},
                                      {true, 0.7},
                                      {false, 0.45},
                                      {true, 0.3}});

  // The tones peak at about -6 dB, well above this. A sine does dip below it near each zero
  // crossing, but far too briefly to reach the minimum length.
  constexpr double kThresholdDb = -30.0;
  constexpr double kMinSeconds = 0.3;
  // The null output discards the audio; the log, redirected from standard error, is the result.
  const std::string log = run("ffmpeg -hide_banner -nostats -i '" + wav.string() + "' -af silencedetect=noise=" +
                              std::to_string(kThresholdDb) + "dB:d=" + std::to_string(kMinSeconds) + " -f null - 2>&1");
  std::vector<double> starts;
  std::vector<double> ends;
  const std::regex start_re(R"(silence_start: ([0-9.]+))");
  const std::regex end_re(R"(silence_end: ([0-9.]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), start_re); it != std::sregex_iterator(); ++it) {
    starts.push_back(std::stod((*it)[1]));
  }
  for (auto it = std::sregex_iterator(log.begin(), log.end(), end_re); it != std::sregex_iterator(); ++it) {
    ends.push_back(std::stod((*it)[1]));
  }
  // The counts must hold before the loop below indexes both lists.
  ASSERT_EQ(starts.size(), 3U) << log;
  ASSERT_EQ(ends.size(), 3U) << log;

  std::ifstream in(wav, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = davud_audio_io::decode(bytes, "wav");
  ASSERT_TRUE(decoded.has_value());
  strip_test::StripSession t;
  // Read before the next line moves the buffer away.
  const auto frames = static_cast<std::int64_t>(decoded->second.frames());
  t.load(std::move(decoded->second));
  t.clip_over(1, 0, frames, 0);

  // The scan takes its minimum in frames: 0.3 s * 48,000 = 14,400.
  const st::StripSettings settings{static_cast<float>(kThresholdDb), static_cast<std::int64_t>(kMinSeconds * 48'000), 0,
                                   0};
  const auto sounds = st::remove_silence_ranges(t.session, t.track, 0, frames, settings, nullptr);
  ASSERT_TRUE(sounds.has_value());
  // The scan returns the sounds, not the silences, so three silences mean four sounds.
  ASSERT_EQ(sounds->size(), 4U);
  // One analysis block of ffmpeg's decoded frames.
  constexpr double kBlock = 1'024.0;
  // Silence i runs from the end of sound i to the start of the next one. ffmpeg reports seconds,
  // so 0.8 s becomes frame 38,400, and the tolerance of 1,024 frames is about 21 ms.
  for (std::size_t i = 0; i < 3; ++i) {
    const double gap_start = static_cast<double>((*sounds)[i].end);
    const double gap_end = static_cast<double>((*sounds)[i + 1].start);
    EXPECT_NEAR(gap_start, starts[i] * 48'000.0, kBlock) << "silence " << i;
    EXPECT_NEAR(gap_end, ends[i] * 48'000.0, kBlock) << "silence " << i;
  }
}

}  // namespace strip_ffmpeg_test
