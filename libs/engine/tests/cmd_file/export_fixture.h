#pragma once
// The common ground of the export tests: a small session of tones, scratch
// folders, and the independent judges of written files (ffprobe, sox stats,
// libebur128 fed what ffmpeg decodes).

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../audio-io/tests/tools.h"
#include "../cmd_edit/edit_fixture.h"

namespace export_fixture {

using namespace edit_fixture;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
namespace fs = std::filesystem;
namespace tools = davud_audio_io::test_tools;

inline constexpr SourceId kToneA{900};  // stereo, one second
inline constexpr SourceId kToneB{901};  // mono, one second
inline constexpr std::int64_t kGtrStart = 0;
inline constexpr std::int64_t kBassStart = 12'000;
inline constexpr std::int64_t kClipFrames = kRate;
// The project's content ends with the bass clip.
inline constexpr std::int64_t kContentEnd = kBassStart + kClipFrames;

// "Song" at 48 kHz: stereo audio "Gtr" (440 Hz at 0.25 and 0.2 from 0),
// mono audio "Bass" (110 Hz at 0.3 from kBassStart), and an aux "Fx".
inline Session tone_session() {
  Session session = Session::create("Song", kRate);
  add_source(session, kToneA, "a", 2, kClipFrames);
  add_source(session, kToneB, "b", 1, kClipFrames);
  load_audio(session, kToneA, [](std::int64_t f, std::size_t c) {
    return (c == 0 ? 0.25F : 0.2F) * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(f) / kRate));
  });
  load_audio(session, kToneB, [](std::int64_t f, std::size_t) {
    return 0.3F * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * static_cast<double>(f) / kRate));
  });
  session.add_track(TrackKind::Audio, ChannelFormat::stereo(), std::string("Gtr"));
  session.add_track(TrackKind::Audio, ChannelFormat::mono(), std::string("Bass"));
  session.add_track(TrackKind::Aux, ChannelFormat::stereo(), std::string("Fx"));
  put_clip(session, 0, Clip::audio(session.new_clip_id(), "Riff", kToneA, 0, kGtrStart, kClipFrames));
  put_clip(session, 1, Clip::audio(session.new_clip_id(), "Low", kToneB, 0, kBassStart, kClipFrames));
  return session;
}

// An empty folder of this test process.
inline fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One ffprobe stream entry ("bits_per_sample", "sample_fmt", ...).
inline std::string probe(const fs::path& path, const std::string& entry) {
  return tools::ffprobe_entry(path.string(), "stream=" + entry);
}

// The frame count ffprobe reports for the file's audio stream.
inline std::int64_t probed_frames(const fs::path& path) {
  const std::string text = tools::ffprobe_stream(path.string())["duration_ts"];
  return text.empty() ? -1 : std::stoll(text);
}

// What `sox --i` reports of a WAV, AIFF or FLAC file: "Channels",
// "Sample Rate", "Sample Encoding" ("24-bit Signed Integer PCM", "16-bit
// FLAC", "32-bit Floating Point PCM") and "samples" (the frame count).
inline std::map<std::string, std::string> sox_info(const fs::path& path) {
  const std::string text = tools::run("sox --i '" + path.string() + "' 2>/dev/null").out;
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    out[key] = value;
    if (key == "Duration") {
      const auto eq = value.find("= ");
      const auto end = value.find(" samples");
      if (eq != std::string::npos && end != std::string::npos) out["samples"] = value.substr(eq + 2, end - eq - 2);
    }
  }
  return out;
}

// The overall "Pk lev dB" of `sox stats`; NaN when sox gives none.
inline double sox_peak_db(const fs::path& path) {
  const std::string out = tools::run("sox '" + path.string() + "' -n stats 2>&1").out;
  const auto at = out.find("Pk lev dB");
  if (at == std::string::npos) return NAN;
  std::istringstream line(out.substr(at + 9));
  std::string value;
  line >> value;
  return value == "-inf" ? -INFINITY : std::stod(value);
}

// Planar float samples of a file as ffmpeg decodes it.
inline std::vector<std::vector<float>> decoded(const fs::path& path) {
  const std::string channels_text = probe(path, "channels");
  const std::size_t channels = channels_text.empty() ? 0 : std::stoul(channels_text);
  std::vector<std::vector<float>> planar(channels);
  if (channels == 0) return planar;
  const auto interleaved = tools::ffmpeg_samples<float>(path.string(), "f32le");
  for (std::size_t i = 0; i < interleaved.size(); ++i) planar[i % channels].push_back(interleaved[i]);
  return planar;
}

struct Loudness {
  double integrated = 0.0;
  double true_peak_db = 0.0;
};

// libebur128's integrated loudness and true peak of the decoded file.
inline Loudness ebur128_of(const fs::path& path) {
  const auto planar = decoded(path);
  Loudness out;
  if (planar.empty()) return out;
  ebur128_state* state = ebur128_init(static_cast<unsigned>(planar.size()), kRate,
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved;
  for (std::size_t i = 0; i < planar[0].size(); ++i) {
    for (const auto& channel : planar) interleaved.push_back(channel[i]);
  }
  ebur128_add_frames_float(state, interleaved.data(), planar[0].size());
  ebur128_loudness_global(state, &out.integrated);
  double peak = 0.0;
  for (std::size_t c = 0; c < planar.size(); ++c) {
    double p = 0.0;
    ebur128_true_peak(state, static_cast<unsigned>(c), &p);
    peak = std::max(peak, p);
  }
  out.true_peak_db = 20.0 * std::log10(peak);
  ebur128_destroy(&state);
  return out;
}

}  // namespace export_fixture
