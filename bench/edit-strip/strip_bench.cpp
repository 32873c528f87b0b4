// Silence scan of one hour of stereo audio (tones and gaps, made by sox),
// measured against ffmpeg's silencedetect on the same file with the same
// threshold and minimum silence length. The scan runs over the decoded audio
// of the session's pool, and once more including decoding the file, since
// ffmpeg's time includes reading and decoding it; and once reading the file
// block by block as it scans.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/engine/io/strip.h"
#include "davud/model/session.h"

namespace strip_bench_detail {

namespace fs = std::filesystem;
namespace st = davud_engine::io::strip;
namespace dm = davud_model;

constexpr float kThresholdDb = -30.0F;
constexpr double kMinSeconds = 0.3;

// One hour: a 10-second pattern of tones and gaps, repeated.
const fs::path& hour_file() {
  static const fs::path path = [] {
    const fs::path dir = fs::temp_directory_path() / "davud-bench-edit-strip";
    fs::create_directories(dir);
    const fs::path out = dir / "hour.wav";
    if (fs::exists(out)) return out;
    const std::string d = dir.string();
    const std::string script = "cd '" + d +
                               "' && "
                               "sox -n -r 48000 -c 2 -b 16 t1.wav synth 2.5 sine 440 vol 0.5 && "
                               "sox -n -r 48000 -c 2 -b 16 g1.wav trim 0 1.5 && "
                               "sox -n -r 48000 -c 2 -b 16 t2.wav synth 3.2 sine 660 vol 0.3 && "
                               "sox -n -r 48000 -c 2 -b 16 g2.wav trim 0 0.2 && "
                               "sox -n -r 48000 -c 2 -b 16 t3.wav synth 1.8 sine 220 vol 0.4 && "
                               "sox -n -r 48000 -c 2 -b 16 g3.wav trim 0 0.8 && "
                               "sox t1.wav g1.wav t2.wav g2.wav t3.wav g3.wav pattern.wav && "
                               "sox pattern.wav hour.wav repeat 359";
    if (std::system(script.c_str()) != 0) std::abort();
    return out;
  }();
  return path;
}

struct HourSession {
  dm::session::Session session = dm::session::Session::create("bench", 48'000);
  dm::TrackId track;
  std::int64_t frames = 0;
};

HourSession session_over(davud_audio_io::AudioBuffer buffer) {
  HourSession h;
  h.track = h.session.add_track(dm::track::TrackKind::Audio, dm::mixer::ChannelFormat::stereo());
  const dm::SourceId id{h.session.alloc()};
  h.frames = static_cast<std::int64_t>(buffer.frames());
  h.session.pool.insert(id, std::make_shared<const dm::source::SourceAudio>(std::move(buffer)));
  auto& t = h.session.tracks.mut(*h.session.track_index(h.track));
  t.clipsets[t.active_clipset].clips.push_back(
      dm::clip::Clip::audio(h.session.new_clip_id(), "hour", id, 0, 0, h.frames));
  return h;
}

davud_audio_io::AudioBuffer decode_hour() {
  // Read as an imported file is read.
  const auto bytes = davud_audio_io::read_media_file(hour_file().string()).value();
  auto decoded = davud_audio_io::decode(bytes, "wav");
  if (!decoded) std::abort();
  return std::move(decoded->second);
}

const st::StripSettings kSettings{kThresholdDb, static_cast<std::int64_t>(kMinSeconds * 48'000), 0, 0};

void BM_StripScanDecoded(benchmark::State& state) {
  static const HourSession hour = session_over(decode_hour());
  std::size_t ranges = 0;
  for (auto _ : state) {
    const auto got = st::remove_silence_ranges(hour.session, hour.track, 0, hour.frames, kSettings, nullptr);
    ranges = got ? got->size() : 0;
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["sounds"] = static_cast<double>(ranges);
}

void BM_StripScanWithDecode(benchmark::State& state) {
  hour_file();
  for (auto _ : state) {
    const HourSession hour = session_over(decode_hour());
    const auto got = st::remove_silence_ranges(hour.session, hour.track, 0, hour.frames, kSettings, nullptr);
    benchmark::DoNotOptimize(got);
  }
}

// The same scan reading and decoding the file block by block, as ffmpeg does:
// the decoded hour is never held, so no gigabytes of fresh pages are faulted in.
void BM_StripFileScan(benchmark::State& state) {
  // A faster scan that found other sounds fails the run instead of timing it.
  static const bool same = [] {
    const HourSession hour = session_over(decode_hour());
    return st::remove_silence_ranges(hour.session, hour.track, 0, hour.frames, kSettings, nullptr) ==
           st::file_non_silent(hour_file().string(), kSettings, nullptr);
  }();
  if (!same) {
    state.SkipWithError("the file scan finds other sounds than the track scan");
    return;
  }
  std::size_t ranges = 0;
  for (auto _ : state) {
    const auto got = st::file_non_silent(hour_file().string(), kSettings, nullptr);
    ranges = got ? got->size() : 0;
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["sounds"] = static_cast<double>(ranges);
}

// The peer: ffmpeg decoding the same file and running silencedetect.
void BM_FfmpegSilencedetect(benchmark::State& state) {
  const std::string command = "ffmpeg -hide_banner -nostats -loglevel info -i '" + hour_file().string() +
                              "' -af silencedetect=noise=-30dB:d=0.3 -f null - >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
}

}  // namespace strip_bench_detail
using namespace strip_bench_detail;

BENCHMARK(BM_StripScanDecoded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StripScanWithDecode)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StripFileScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegSilencedetect)->Unit(benchmark::kMillisecond)->Iterations(2);
