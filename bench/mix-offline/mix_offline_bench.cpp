// Offline mixdown of 64 stereo tracks (clip gain and fades, fader gain and
// pan, no inserts) through a range render, with the data-parallel pool held
// to 1, 2, 4 and 8 threads, against the same 64 files mixed by `sox -m` and
// by `ffmpeg amix` run as child processes in the same run. Each reports how
// many times real time it mixes ("x_realtime").
// BM_RangeRenderBusSends: the same 64 tracks with an equaliser and a
// compressor on every track and a send from each to one bus, whose aux strip
// returns to the main mix, through the range render (strips pipelined over
// blocks, buses summed per block in flight). BM_BlockByBlockBusSends renders
// the same session one render call per block, as every run with sends did
// before the pipeline took buses in: the before-and-after pair of one run.
// Next to BM_RangeRenderMixdown/1 they give the cost of the real session
// against the plain mix on one core, and over 1 to 8 threads the speed-up;
// BM_RangeRenderParts/N renders the session with only some of its parts
// (the equalisers, the compressors, the sends) on one core.
// process_cpu_ms is what every thread of the process spent per render,
// pool_cpu_ms what the threads other than the caller spent, and
// idle_pool_cpu_ms what they spent while the caller worked alone between
// renders for 50 ms (spinning with no work queued).
// BM_MixdownTracks/N and BM_SoxMixTracks/N: the plain mixdown on one thread
// at 64, 128 and 256 tracks next to `sox -m` of the same files; the growth
// exponent from 64 to 256 is log(t256 / t64) / log 4 (1 is linear), from
// the CPU column for ours (one thread) and child_cpu_ms for sox, which a
// loaded machine stretches less than wall times.

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/wav.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/track_render.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace mix_offline_bench_detail {

using davud_model::session::Session;

constexpr int kTracks = 64;
constexpr int kMostTracks = 256;
constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kFrames = 4 * kRate;  // four seconds a file
constexpr double kSeconds = static_cast<double>(kFrames) / kRate;
constexpr std::size_t kBlock = 1024;

// The 256 files on disk and the sessions that play the first 64, 128 and
// 256 of them, made once.
struct Material {
  std::filesystem::path folder;
  std::vector<std::string> files;
  std::map<int, Session> sessions;

  Material() {
    folder = std::filesystem::temp_directory_path() / ("davud-mix-offline-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> noise(-0.2F, 0.2F);
    Session session = Session::create("bench", kRate);
    for (int t = 0; t < kMostTracks; ++t) {
      davud_audio_io::AudioBuffer audio =
          davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(kFrames));
      const float pitch = 0.01F + 0.001F * static_cast<float>(t % kTracks);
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
      const float place = static_cast<float>(t % kTracks) / kTracks;
      track.mixer.pan = {-1.0F + place, 1.0F - place / 2.0F};
      if (t + 1 == 64 || t + 1 == 128 || t + 1 == 256) sessions.emplace(t + 1, session);
    }
  }
  ~Material() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The first `count` files, each after `before_each`.
  std::string inputs(const char* before_each, int count = kTracks) const {
    std::string list;
    for (int i = 0; i < count; ++i) list += std::string(before_each) + "'" + files[static_cast<std::size_t>(i)] + "' ";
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

double seconds_of(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

// CPU time of the whole process (every pool thread, spinning included), in seconds.
double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return seconds_of(t);
}

double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return seconds_of(t);
}

// CPU time of every thread of the process but the calling one, in seconds.
double others_cpu_seconds() { return process_cpu_seconds() - thread_cpu_seconds(); }

// The caller works alone (no pool work queued) for `seconds` of its own CPU time.
void work_alone(double seconds) {
  const double until = thread_cpu_seconds() + seconds;
  volatile double sink = 0.0;
  while (thread_cpu_seconds() < until) {
    for (int i = 0; i < 1000; ++i) sink = sink + 1e-9;
  }
}

// The caller's time alone after each render: long enough for idle workers
// that spin to show, far longer than the pool's own wait before it sleeps.
constexpr double kAloneSeconds = 0.05;

// Times `render` per iteration with the pool held to range(0) threads; the
// CPU counters of the header. After every render the caller works alone for
// kAloneSeconds, as an encoder or a writer would, and what the pool's
// threads spend meanwhile is idle_pool_cpu_ms (per render).
template <typename Render>
void run_render(benchmark::State& state, Render&& render) {
  material();  // made before the clock starts
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  double process = 0.0;
  double pool = 0.0;
  double idle = 0.0;
  for (auto _ : state) {
    const double process_before = process_cpu_seconds();
    const double pool_before = others_cpu_seconds();
    render();
    process += process_cpu_seconds() - process_before;
    pool += others_cpu_seconds() - pool_before;
    state.PauseTiming();
    const double idle_before = others_cpu_seconds();
    work_alone(kAloneSeconds);
    idle += others_cpu_seconds() - idle_before;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = process * 1e3 / n;
  state.counters["pool_cpu_ms"] = pool * 1e3 / n;
  state.counters["idle_pool_cpu_ms"] = idle * 1e3 / n;
  report(state);
}

const Session& plain_session(int tracks = kTracks) { return material().sessions.at(tracks); }

void BM_RangeRenderMixdown(benchmark::State& state) {
  run_render(state, [] {
    auto mix = davud_mix::offline::render_range(plain_session(), 0, kFrames, kBlock);
    benchmark::DoNotOptimize(mix.data());
  });
}
BENCHMARK(BM_RangeRenderMixdown)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bus-and-sends session with only some of its parts, to tell where its
// cost goes: bit 1 puts the equaliser on every track, bit 2 the compressor,
// bit 4 the send from each into the bus (which an aux returns); 7 is the
// whole session, 0 the plain mix beside an unfed bus.
const Session& parts_session(int parts) {
  static std::map<int, Session> made;
  if (const auto it = made.find(parts); it != made.end()) return it->second;
  Session s = plain_session();
  const davud_model::BusId bus = s.add_bus("FX", davud_model::mixer::ChannelFormat::stereo());
  for (std::size_t t = 0; t < s.tracks.size(); ++t) {
    auto& mixer = s.tracks.mut(t).mixer;
    davud_model::mixer::Insert eq = davud_model::mixer::Insert::create("eq_7band");
    eq.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};
    davud_model::mixer::Insert comp = davud_model::mixer::Insert::create("compressor");
    comp.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
    if ((parts & 1) != 0) mixer.inserts[0] = eq;
    if ((parts & 2) != 0) mixer.inserts[1] = comp;
    if ((parts & 4) != 0) {
      davud_model::mixer::SendSlot send;
      send.target.target = davud_model::mixer::Route::Bus{bus};
      send.level_db = -12.0F;
      mixer.sends[0] = send;
    }
  }
  return made.emplace(parts, std::move(s)).first->second;
}

const Session& bus_sends_session() { return parts_session(7); }

void BM_RangeRenderBusSends(benchmark::State& state) {
  run_render(state, [] {
    auto mix = davud_mix::offline::render_range(bus_sends_session(), 0, kFrames, kBlock);
    benchmark::DoNotOptimize(mix.data());
  });
}
BENCHMARK(BM_RangeRenderBusSends)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of the bus-and-sends session, range(0) of them as
// parts_session counts them, through the range render on one thread, timed
// alone (no caller's work between renders): a profile of one row shows
// where that part's time goes, and the rows' differences what each part
// costs beyond the plain mix.
void BM_RangeRenderParts(benchmark::State& state) {
  const int parts = static_cast<int>(state.range(0));
  material();
  parts_session(parts);
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    auto mix = davud_mix::offline::render_range(parts_session(parts), 0, kFrames, kBlock);
    benchmark::DoNotOptimize(mix.data());
  }
  report(state);
}
BENCHMARK(BM_RangeRenderParts)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same session one render call per block on an offline engine of its own.
void BM_BlockByBlockBusSends(benchmark::State& state) {
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  const std::vector<std::span<float>> views{out[0], out[1]};
  run_render(state, [&] {
    davud_mix::MixEngine engine(static_cast<float>(kRate), kBlock);
    engine.offline = true;
    engine.metering = false;
    for (std::int64_t at = 0; at < kFrames; at += static_cast<std::int64_t>(kBlock)) {
      engine.render(bus_sends_session(), at, kBlock, views);
      benchmark::DoNotOptimize(out[0].data());
    }
  });
}
BENCHMARK(BM_BlockByBlockBusSends)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain mixdown of range(0) tracks on one thread, timed per track.
void BM_MixdownTracks(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  material();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state) {
    auto mix = davud_mix::offline::render_range(plain_session(tracks), 0, kFrames, kBlock);
    benchmark::DoNotOptimize(mix.data());
  }
  report(state);
}
BENCHMARK(BM_MixdownTracks)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time of the finished child processes, in seconds.
double children_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A peer tool as a child process; a failing run stops the benchmark loudly.
// child_cpu_ms is the tool's own CPU time per run, which a loaded machine
// stretches less than its wall time.
void run_tool(benchmark::State& state, const std::string& command) {
  const double before = children_cpu_seconds();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command.substr(0, 80)).c_str());
      break;
    }
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["child_cpu_ms"] = (children_cpu_seconds() - before) * 1e3 / n;
  report(state);
}

// -v scales each input as the fader would; sox has no per-input pan or fades.
std::string sox_mix(int tracks) { return "sox -V1 -m " + material().inputs("-v 0.125 ", tracks) + "-t f32 /dev/null"; }

void BM_SoxMix(benchmark::State& state) { run_tool(state, sox_mix(kTracks)); }
BENCHMARK(BM_SoxMix)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxMixTracks(benchmark::State& state) { run_tool(state, sox_mix(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_SoxMixTracks)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegAmix(benchmark::State& state) {
  run_tool(state, "ffmpeg -nostdin -v error -threads 1 " + material().inputs("-i ") + "-filter_complex amix=inputs=" +
                      std::to_string(kTracks) + ":normalize=0 -f f32le -y /dev/null");
}
BENCHMARK(BM_FfmpegAmix)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace mix_offline_bench_detail
