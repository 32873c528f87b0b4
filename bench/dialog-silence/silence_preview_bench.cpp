// The Remove Silence dialog's preview over 8 tracks of 5 minutes of mono
// tones and gaps (made by sox, each track its own pattern), scanned on the
// preview's own thread and polled as the dialog polls it, next to ffmpeg's
// silencedetect and sox's silence effect over the same 8 files with the same
// level (-30 dB) and shortest silence (0.3 s).
//
// Before anything is timed the three must agree, else the run fails:
// - every silence ffmpeg reports matches one gap between the preview's
//   stretches, both edges within 5 ms;
// - the length sox's output keeps (all silence of 0.3 s or more removed)
//   equals the preview's stretches added up within 25 ms per stretch (sox
//   judges the level over a window of 20 ms, so it keeps up to that much of
//   each silence; about 19 ms per stretch on these files).
//
// Beside them, the time from setting the cancel flag of a running scan to
// the end of its thread.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "davud/audio-io/decode.h"
#include "davud/audio-io/media_file.h"
#include "davud/engine/cmd/clip/remove_silence.h"
#include "davud/engine/engine.h"
#include "davud/ui/dialogs/remove_silence.h"

namespace silence_preview_bench_detail {

namespace fs = std::filesystem;
namespace rs = davud_ui::dialogs::remove_silence;
namespace dm = davud_model;

constexpr int kTracks = 8;
constexpr std::int64_t kRate = 48'000;
constexpr double kEdgeTolerance = 0.005;     // seconds, against ffmpeg
constexpr double kStretchTolerance = 0.025;  // seconds per stretch, against sox
const davud_ui::dialogs::SilenceSettings kSettings{-30.0, 300.0, 0.0, 0.0};

fs::path folder() { return fs::temp_directory_path() / "davud-bench-dialog-silence"; }

// Track k: a tone, a long gap, a tone, a gap shorter than the shortest
// silence, a tone and a gap; repeated to just under 5 minutes.
const std::vector<fs::path>& files() {
  static const std::vector<fs::path> made = [] {
    const fs::path dir = folder();
    fs::create_directories(dir);
    std::vector<fs::path> out;
    for (int k = 0; k < kTracks; ++k) {
      const fs::path file = dir / ("track" + std::to_string(k) + ".wav");
      out.push_back(file);
      if (fs::exists(file)) continue;
      const double first = 1.5 + 0.2 * k;
      const double pattern = first + 0.8 + 1.1 + 0.15 + 0.7 + 0.5;
      const int repeats = static_cast<int>(std::floor(300.0 / pattern)) - 1;
      const std::string t = std::to_string(k);
      const std::string gen = "sox -n -r 48000 -c 1 -b 16 ";
      const std::string script =
          "cd '" + dir.string() + "' && " + gen + "a" + t + ".wav synth " + std::to_string(first) + " sine " +
          std::to_string(220 * (k + 1)) + " vol 0.4 && " + gen + "g" + t + ".wav trim 0 0.8 && " + gen + "b" + t +
          ".wav synth 1.1 sine 330 vol 0.3 && " + gen + "h" + t + ".wav trim 0 0.15 && " + gen + "c" + t +
          ".wav synth 0.7 sine 550 vol 0.5 && " + gen + "i" + t + ".wav trim 0 0.5 && sox a" + t + ".wav g" + t +
          ".wav b" + t + ".wav h" + t + ".wav c" + t + ".wav i" + t + ".wav p" + t + ".wav && sox p" + t + ".wav '" +
          file.filename().string() + "' repeat " + std::to_string(repeats);
      if (std::system(script.c_str()) != 0) std::abort();
    }
    return out;
  }();
  return made;
}

struct Fixture {
  davud_engine::Engine engine;
  std::vector<dm::TrackId> tracks;
  std::vector<std::int64_t> frames;
};

const Fixture& fixture() {
  static const Fixture* made = [] {
    auto* f = new Fixture;
    auto session = dm::session::Session::create("bench", kRate);
    std::int64_t longest = 0;
    for (const auto& file : files()) {
      const auto bytes = davud_audio_io::read_media_file(file.string()).value();
      auto decoded = davud_audio_io::decode(bytes, "wav");
      if (!decoded) std::abort();
      auto buffer = std::move(decoded->second);
      const auto frames = static_cast<std::int64_t>(buffer.frames());
      const dm::TrackId track = session.add_track(dm::track::TrackKind::Audio, dm::mixer::ChannelFormat::mono());
      const dm::SourceId source{session.alloc()};
      session.pool.insert(source, std::make_shared<const dm::source::SourceAudio>(std::move(buffer)));
      auto& t = session.tracks.mut(*session.track_index(track));
      t.clipsets[t.active_clipset].clips.push_back(
          dm::clip::Clip::audio(session.new_clip_id(), file.stem().string(), source, 0, 0, frames));
      f->tracks.push_back(track);
      f->frames.push_back(frames);
      longest = std::max(longest, frames);
    }
    session.edit.selected_tracks = f->tracks;
    session.edit.selection = {0, longest};
    f->engine.replace_session(std::move(session));
    return f;
  }();
  return *made;
}

// Polls as the dialog does, once per turn, until the scan is in.
rs::FoundRanges preview_scan(const Fixture& f) {
  rs::Preview preview;
  rs::FoundRanges found = preview.update(f.engine, kSettings);
  while (preview.scanning() || !found) {
    std::this_thread::yield();
    found = preview.update(f.engine, kSettings);
  }
  return found;
}

std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// ffmpeg's silences in seconds, the last one closed at the end of the file.
std::vector<std::pair<double, double>> ffmpeg_silences(const fs::path& file, double seconds) {
  const std::string log = output_of("ffmpeg -hide_banner -nostats -i '" + file.string() +
                                    "' -af silencedetect=noise=-30dB:d=0.3 -f null - 2>&1");
  std::vector<std::pair<double, double>> out;
  for (std::size_t at = 0; (at = log.find("silence_", at)) != std::string::npos; ++at) {
    if (log.compare(at, 15, "silence_start: ") == 0) out.emplace_back(std::atof(log.c_str() + at + 15), seconds);
    if (log.compare(at, 13, "silence_end: ") == 0 && !out.empty()) out.back().second = std::atof(log.c_str() + at + 13);
  }
  return out;
}

// Before, between and after the stretches of sound: the silences of 0.3 s
// or more (the only ones ffmpeg reports; a tone that starts at a zero
// crossing begins with a few quiet samples), in seconds.
std::vector<std::pair<double, double>> gaps(const std::vector<davud_time::Range>& ranges, std::int64_t frames) {
  std::vector<std::pair<double, double>> out;
  const auto add = [&](std::int64_t from, std::int64_t to) {
    if (to - from >= kRate * 3 / 10) out.emplace_back(static_cast<double>(from) / kRate, static_cast<double>(to) / kRate);
  };
  std::int64_t from = 0;
  for (const auto& range : ranges) {
    add(from, range.start);
    from = range.end;
  }
  add(from, frames);
  return out;
}

// Empty when the three agree; else what differs.
std::string disagreement() {
  const Fixture& f = fixture();
  const auto found = preview_scan(f);
  if (found->size() != static_cast<std::size_t>(kTracks)) return "the preview scanned other tracks";
  for (int k = 0; k < kTracks; ++k) {
    const auto& ranges = (*found)[static_cast<std::size_t>(k)].second;
    const auto frames = f.frames[static_cast<std::size_t>(k)];
    const auto ours = gaps(ranges, frames);
    const auto theirs = ffmpeg_silences(files()[static_cast<std::size_t>(k)], static_cast<double>(frames) / kRate);
    if (ours.size() != theirs.size()) {
      return "track " + std::to_string(k) + ": " + std::to_string(ours.size()) + " gaps, ffmpeg " +
             std::to_string(theirs.size());
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (std::abs(ours[i].first - theirs[i].first) > kEdgeTolerance ||
          std::abs(ours[i].second - theirs[i].second) > kEdgeTolerance) {
        return "track " + std::to_string(k) + " gap " + std::to_string(i) + " differs from ffmpeg's";
      }
    }
    std::int64_t kept = 0;
    for (const auto& range : ranges) kept += range.end - range.start;
    const fs::path stripped = folder() / ("stripped" + std::to_string(k) + ".wav");
    const std::string sox = "sox '" + files()[static_cast<std::size_t>(k)].string() + "' '" + stripped.string() +
                            "' silence 1 0.01 -30d -1 0.3 -30d && soxi -s '" + stripped.string() + "'";
    const double sox_kept = std::atof(output_of(sox).c_str());
    const double allowed = kStretchTolerance * kRate * static_cast<double>(ranges.size());
    if (std::abs(sox_kept - static_cast<double>(kept)) > allowed) {
      return "track " + std::to_string(k) + ": sox keeps " + std::to_string(sox_kept) + " samples, the preview " +
             std::to_string(kept);
    }
  }
  return {};
}

bool agreed(benchmark::State& state) {
  static const std::string differs = disagreement();
  if (!differs.empty()) state.SkipWithError(differs.c_str());
  return differs.empty();
}

void BM_PreviewScan8x5min(benchmark::State& state) {
  if (!agreed(state)) return;
  const Fixture& f = fixture();
  std::size_t stretches = 0;
  for (auto _ : state) {
    const auto found = preview_scan(f);
    stretches = 0;
    for (const auto& [track, ranges] : *found) stretches += ranges.size();
    benchmark::DoNotOptimize(stretches);
  }
  state.counters["stretches"] = static_cast<double>(stretches);
}

void run_each_file(benchmark::State& state, const std::string& before, const std::string& after) {
  if (!agreed(state)) return;
  for (auto _ : state) {
    for (const auto& file : files()) {
      if (std::system((before + "'" + file.string() + "'" + after).c_str()) != 0) state.SkipWithError("peer failed");
    }
  }
}

// The peers: the same 8 files, one process each.
void BM_FfmpegSilencedetect8x5min(benchmark::State& state) {
  run_each_file(state, "ffmpeg -hide_banner -nostats -loglevel info -i ",
                " -af silencedetect=noise=-30dB:d=0.3 -f null - >/dev/null 2>&1");
}

void BM_SoxSilence8x5min(benchmark::State& state) {
  run_each_file(state, "sox ", " -n silence 1 0.01 -30d -1 0.3 -30d");
}

// From the cancel flag to the end of the scan's thread, the scan well under way.
void BM_CancelToThreadEnd(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto scan = davud_engine::cmd::remove_silence::remove_silence_scan(f.engine, rs::settings_params(kSettings));
    if (!scan) {
      state.SkipWithError("the scan was refused");
      return;
    }
    auto running = rs::Scanning::start(std::move(*scan));
    const auto under_way = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < under_way && !running->ended()) std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    running->cancel();
    while (!running->ended()) std::this_thread::yield();
    const auto ended = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(ended - asked).count());
    running.reset();
  }
}

}  // namespace silence_preview_bench_detail
using namespace silence_preview_bench_detail;

BENCHMARK(BM_PreviewScan8x5min)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegSilencedetect8x5min)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SoxSilence8x5min)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CancelToThreadEnd)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
