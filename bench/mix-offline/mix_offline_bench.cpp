// Offline mixdown of 64 stereo tracks (clip gain and fades, fader gain and
// pan, no inserts) through a range render, with the data-parallel pool held
// to 1, 2 and 8 threads, against the same 64 files mixed by `sox -m` and by
// `ffmpeg amix` run as child processes in the same run. Each reports how many
// times real time it mixes ("x_realtime").
// BM_RangeRenderBusSends: the same 64 tracks with an equaliser and a
// compressor on every track and a send from each to one bus, whose strip
// returns to the main mix; strips that cross (sends to a bus) render block
// by block. Next to BM_RangeRenderMixdown/1 it gives the cost of the real
// session against the plain mix on one core, and over 1, 2 and 8 threads
// its speed-up; process_cpu_ms shows what the pool's threads spent.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/wav.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace {

using davud_model::session::Session;

constexpr int kTracks = 64;
constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kFrames = 4 * kRate;  // four seconds a file
constexpr double kSeconds = static_cast<double>(kFrames) / kRate;

// The 64 files on disk and the session that plays them, made once.
struct Material {
  std::filesystem::path folder;
  std::vector<std::string> files;
  Session session = Session::create("bench", kRate);

  Material() {
    folder = std::filesystem::temp_directory_path() / ("davud-mix-offline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> noise(-0.2F, 0.2F);
    for (int t = 0; t < kTracks; ++t) {
      davud_audio_io::AudioBuffer audio =
          davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(kFrames));
      const float pitch = 0.01F + 0.001F * static_cast<float>(t);
      for (std::size_t j = 0; j < audio.channels[0].size(); ++j) {
        const float tone = 0.3F * std::sin(pitch * static_cast<float>(j));
        audio.channels[0][j] = tone + noise(random);
        audio.channels[1][j] = tone - noise(random);
      }
      const auto bytes = davud_audio_io::wav::encode(audio, davud_audio_io::BitDepth::Float32, false, std::nullopt,
                                                     false, false, 0);
      if (!bytes) std::abort();
      const auto path = folder / ("track" + std::to_string(t) + ".wav");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
      files.push_back(path.string());

      const davud_model::SourceId source{static_cast<std::uint64_t>(1000 + t)};
      session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
      const auto id = session.add_track(davud_model::track::TrackKind::Audio,
                                        davud_model::mixer::ChannelFormat::stereo());
      auto& track = session.tracks.mut(*session.track_index(id));
      auto clip = davud_model::clip::Clip::audio(session.new_clip_id(), "take", source, 0, 0, kFrames);
      clip.gain_db = -1.0F;
      clip.fade_in.len = kRate / 10;
      clip.fade_out.len = kRate / 5;
      track.clipsets[track.active_clipset].clips.push_back(clip);
      track.mixer.volume_db = -18.0F;
      track.mixer.pan = {-1.0F + static_cast<float>(t) / kTracks, 1.0F - static_cast<float>(t) / (2 * kTracks)};
    }
  }
  ~Material() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string inputs(const char* before_each) const {
    std::string list;
    for (const auto& f : files) list += std::string(before_each) + "'" + f + "' ";
    return list;
  }
};

const Material& material() {
  static const Material m;
  return m;
}

void report(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// CPU time of the whole process (every pool thread, spinning included), in seconds.
double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RangeRenderMixdown(benchmark::State& state) {
  const Material& m = material();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto mix = davud_mix::offline::render_range(m.session, 0, kFrames, 1024);
    benchmark::DoNotOptimize(mix.data());
  }
  // The benchmark's CPU column counts the calling thread only.
  state.counters["process_cpu_ms"] =
      (process_cpu_seconds() - cpu_before) * 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  report(state);
}
BENCHMARK(BM_RangeRenderMixdown)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

const Session& bus_sends_session() {
  static const Session session = [] {
    Session s = material().session;
    const davud_model::BusId bus = s.add_bus("FX", davud_model::mixer::ChannelFormat::stereo());
    for (std::size_t t = 0; t < s.tracks.size(); ++t) {
      auto& mixer = s.tracks.mut(t).mixer;
      davud_model::mixer::Insert eq = davud_model::mixer::Insert::create("eq_7band");
      eq.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};
      davud_model::mixer::Insert comp = davud_model::mixer::Insert::create("compressor");
      comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
      mixer.inserts[0] = eq;
      mixer.inserts[1] = comp;
      davud_model::mixer::SendSlot send;
      send.target.target = davud_model::mixer::Route::Bus{bus};
      send.level_db = -12.0F;
      mixer.sends[0] = send;
    }
    return s;
  }();
  return session;
}

void BM_RangeRenderBusSends(benchmark::State& state) {
  const Session& session = bus_sends_session();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto mix = davud_mix::offline::render_range(session, 0, kFrames, 1024);
    benchmark::DoNotOptimize(mix.data());
  }
  state.counters["process_cpu_ms"] =
      (process_cpu_seconds() - cpu_before) * 1e3 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  report(state);
}
BENCHMARK(BM_RangeRenderBusSends)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A peer tool as a child process; a failing run stops the benchmark loudly.
void run_tool(benchmark::State& state, const std::string& command) {
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command.substr(0, 80)).c_str());
      break;
    }
  }
  report(state);
}

void BM_SoxMix(benchmark::State& state) {
  // -v scales each input as the fader would; sox has no per-input pan or fades.
  run_tool(state, "sox -V1 -m " + material().inputs("-v 0.125 ") + "-t f32 /dev/null");
}
BENCHMARK(BM_SoxMix)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegAmix(benchmark::State& state) {
  run_tool(state, "ffmpeg -nostdin -v error -threads 1 " + material().inputs("-i ") + "-filter_complex amix=inputs=" +
                      std::to_string(kTracks) + ":normalize=0 -f f32le -y /dev/null");
}
BENCHMARK(BM_FfmpegAmix)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
