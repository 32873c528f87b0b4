// Worst, 99.9th-percentile and median time of one block, in wall and in
// thread CPU time, against the time a block lasts at 48 kHz (10.7 ms at 512
// frames; 1.33 ms at 64, the argument of the /64 rows), for 64 stereo
// tracks with an equaliser and a compressor each:
//   BM_MixEngineRender  the live engine (strips, automation, routing, meters);
//                       its first block synchronises with the session
//                       (cpu_first_sync_ms of cpu_first_ms), and the code is
//                       mapped beforehand, as the player maps it when it
//                       opens its stream (first_faults: what is left)
//   BM_MixEngineTail    the same engine playing on past the clips' end: the
//                       processors' states die away towards denormal numbers
//   BM_PlainPerTrack    the peer: the same clips, equalisers and compressors
//                       run by hand per track and summed, without the engine.
//   BM_MixEngineFirstBlock  a new engine's first block after it adopts a
//                       prepared session, with its synchronisation alone.
//   BM_MixEngineFirstBlockCold  the same at 64 frames with every strip cold,
//                       as after a hand-over prepared on another thread.
//   BM_FixedArithmetic  the control: a fixed arithmetic chain of about the
//                       engine's median cost, timed the same way, whose
//                       tail is the machine's alone.
// The engine and the peer start their processors at their settings, so no
// equaliser glides (a glide designs its bands anew every 32 samples); the
// first block finds every strip's memory cold. cpu_worst_block says which
// block was the worst, cpu_worst_after_glide_ms the worst from block 30 on
// (past where a start from the defaults glided, kept to compare with runs
// of such builds). Before and after a change, on one core, side by side
// with the machine's load:
//   bench/pair.py --cores 9 --runs 5 --filter 'Render|Plain|FirstBlock|Arithmetic'
//       before=<old bench_mix_engine> after=build/release/bench/mix-engine/bench_mix_engine

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "davud/dsp/registry.h"
#include "davud/mix/code_pages.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace mix_engine_bench_detail {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;

constexpr std::size_t kTracks = 64;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kSourceFrames = 96'000;

// The time a block of `frames` lasts at 48 kHz.
double budget_ms(std::size_t frames) { return 1000.0 * static_cast<double>(frames) / 48'000.0; }

// The block size of a row that takes it as its argument.
std::size_t block_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

std::vector<float> tone(double frequency) {
  std::vector<float> v(kSourceFrames);
  for (std::size_t i = 0; i < kSourceFrames; ++i) {
    v[i] = 0.1F * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / 48'000.0));
  }
  return v;
}

Insert eq() {
  Insert insert = Insert::create("eq_7band");
  insert.params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}, {"high_shelf_gain", 1.5F}};
  return insert;
}

Insert compressor() {
  Insert insert = Insert::create("compressor");
  insert.params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
  return insert;
}

davud_model::session::Session session_of_64() {
  auto session = davud_model::session::Session::create("bench", 48'000);
  davud_audio_io::AudioBuffer audio;
  audio.sample_rate = 48'000;
  audio.channels = {tone(220.0), tone(331.0)};
  session.pool.insert(davud_model::SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  for (std::size_t i = 0; i < kTracks; ++i) {
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, ChannelFormat::stereo());
    auto& track = session.tracks.mut(*session.track_index(id));
    track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
        davud_model::ClipId{1000 + i}, "c", davud_model::SourceId{1}, 0, 0, kSourceFrames));
    track.mixer.inserts[0] = eq();
    track.mixer.inserts[1] = compressor();
    track.automation.push_back({davud_model::automation::AutoParam::volume(),
                                {{0, -12.0F, 0.0F}, {static_cast<std::int64_t>(kSourceFrames), 0.0F, 0.0F}},
                                true});
  }
  return session;
}

// The calling thread's CPU time in ms: on a loaded machine a block's wall
// time also holds the time other programs had the core.
// (The thread's usage record counts in scheduler ticks, too coarse for a
// block; the CPU-time clock counts in nanoseconds. Its time record's type is
// taken from the reader's signature.)
template <class Time>
double cpu_clock_ms(int (*read)(clockid_t, Time*)) {
  Time t{};
  read(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double thread_cpu_ms() { return cpu_clock_ms(&clock_gettime); }

// The calling thread's minor page faults so far.
double thread_page_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// Times every block of the run, in wall and in thread CPU time, and reports
// the worst, the 99.9th percentile and the median of each. The records are
// made and first touched before the first block, and each block's page
// faults are read right after it: growing a record into a fresh page is the
// bench's own fault, not the block's.
template <class Block>
void timed_blocks(benchmark::State& state, Block&& block, std::size_t frames = kBlock) {
  const double budget = budget_ms(frames);
  const auto count = static_cast<std::size_t>(state.max_iterations);
  std::vector<double> times(count, 0.0);
  std::vector<double> cpu(count, 0.0);
  std::vector<double> faults(count, 0.0);
  std::size_t n = 0;
  for (auto _ : state) {
    const double faults_start = thread_page_faults();
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    block(n);
    const auto end = std::chrono::steady_clock::now();
    const double cpu_end = thread_cpu_ms();
    const double faults_end = thread_page_faults();
    cpu[n] = cpu_end - cpu_start;
    faults[n] = faults_end - faults_start;
    times[n] = std::chrono::duration<double, std::milli>(end - start).count();
    ++n;
  }
  times.resize(n);
  cpu.resize(n);
  faults.resize(n);
  if (n == 0) return;
  // Block 30 on is past any glide of the equalisers to their settings.
  constexpr std::size_t kAfterGlide = 30;
  const auto worst_block = static_cast<std::size_t>(std::max_element(cpu.begin(), cpu.end()) - cpu.begin());
  double worst_after_glide = 0.0;
  for (std::size_t i = kAfterGlide; i < n; ++i) worst_after_glide = std::max(worst_after_glide, cpu[i]);
  double later_faults = 0.0;
  for (std::size_t i = 1; i < n; ++i) later_faults += faults[i];
  const double first_cpu = cpu.front();
  const double first_faults = faults.front();
  const auto at = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  const double cpu_median = at(cpu, 0.5);
  // Blocks after the glide that took over 1.5 times the median: how often
  // the tail happens, next to how far it reaches.
  std::size_t slow = 0;
  for (std::size_t i = kAfterGlide; i < n; ++i) slow += cpu[i] > 1.5 * cpu_median ? 1 : 0;
  state.counters["worst_ms"] = at(times, 1.0);
  state.counters["p999_ms"] = at(times, 0.999);
  state.counters["median_ms"] = at(times, 0.5);
  state.counters["budget_ms"] = budget;
  state.counters["worst_of_budget"] = at(times, 1.0) / budget;
  state.counters["cpu_worst_ms"] = at(cpu, 1.0);
  state.counters["cpu_p999_ms"] = at(cpu, 0.999);
  state.counters["cpu_median_ms"] = cpu_median;
  state.counters["cpu_worst_of_budget"] = at(cpu, 1.0) / budget;
  state.counters["cpu_median_of_budget"] = cpu_median / budget;
  // The first block also synchronises the engine with the session; the
  // worst of the others is the steady worst case.
  state.counters["cpu_first_ms"] = first_cpu;
  // The next blocks: what is left of the start once the first is done.
  state.counters["cpu_second_ms"] = n > 1 ? cpu[1] : 0.0;
  state.counters["cpu_third_ms"] = n > 2 ? cpu[2] : 0.0;
  // Which block was the worst in CPU time (0 is the first), and the worst
  // of those after the equalisers' glide.
  state.counters["cpu_worst_block"] = static_cast<double>(worst_block);
  state.counters["cpu_worst_after_glide_ms"] = worst_after_glide;
  state.counters["slow_after_glide"] = static_cast<double>(slow);
  // Page faults (first touches of memory) in the first block and in all the others.
  state.counters["first_faults"] = first_faults;
  state.counters["later_faults"] = later_faults;
}

void BM_MixEngineRender(benchmark::State& state) {
  const std::size_t block = block_of(state);
  // As the player does when it opens its stream.
  davud_mix::code_pages::map_engine_code();
  const auto session = session_of_64();
  davud_mix::SyncPreparer preparer(48'000.0F, block);
  davud_mix::MixEngine engine(48'000.0F, block);
  engine.awaits_prepared = true;
  engine.synced_by_owner = true;  // as the playback sets it: the session does not change
  engine.stopped = false;
  engine.adopt(preparer.prepare(session));
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  std::vector<std::vector<float>> out(2, std::vector<float>(block));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  double first_sync = 0.0;
  timed_blocks(
      state,
      [&](std::size_t n) {
        const auto position = static_cast<std::int64_t>((n * block) % (kSourceFrames - block));
        if (n == 0) {
          // The first block's synchronisation, which its render would
          // otherwise begin with, timed on its own inside the block.
          const double start = thread_cpu_ms();
          engine.ensure_synced(session);
          first_sync = thread_cpu_ms() - start;
        }
        engine.render(session, position, block, views);
        benchmark::DoNotOptimize(out[0][0]);
      },
      block);
  // The first block's synchronisation; cpu_first_ms less it is its render.
  state.counters["cpu_first_sync_ms"] = first_sync;
  engine.take_retired();
}
BENCHMARK(BM_MixEngineRender)->Arg(512)->Arg(64)->Iterations(4000)->Unit(benchmark::kMicrosecond);

// The first block after the engine adopts a prepared session: it takes the
// prepared state over and finds every strip's memory cold.
void BM_MixEngineFirstBlock(benchmark::State& state) {
  const auto session = session_of_64();
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  std::vector<double> cpu;
  std::vector<double> sync_cpu;
  for (auto _ : state) {
    state.PauseTiming();
    // A new engine gets everything from a preparer that has handed nothing
    // over yet (one that remembers an earlier hand-over prepares only the
    // difference, and the engine would make the rest on its own thread).
    davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
    auto engine = std::make_unique<davud_mix::MixEngine>(48'000.0F, kBlock);
    engine->awaits_prepared = true;
    engine->stopped = false;
    engine->adopt(preparer.prepare(session));
    state.ResumeTiming();
    {
      const davud_mix::threads::AudioThreadScope audio_thread(true);
      // The synchronisation the block begins with, timed on its own.
      const double start = thread_cpu_ms();
      engine->ensure_synced(session);
      const double synced = thread_cpu_ms();
      engine->render(session, 0, kBlock, views);
      cpu.push_back(thread_cpu_ms() - start);
      sync_cpu.push_back(synced - start);
    }
    benchmark::DoNotOptimize(out[0][0]);
    state.PauseTiming();
    if (engine->made_in_place() != 0) state.SkipWithError("the engine made processors on its own thread");
    engine->take_retired();
    engine.reset();
    state.ResumeTiming();
  }
  std::sort(cpu.begin(), cpu.end());
  state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
  state.counters["cpu_worst_ms"] = cpu.back();
  std::sort(sync_cpu.begin(), sync_cpu.end());
  state.counters["cpu_sync_median_ms"] = sync_cpu[sync_cpu.size() / 2];
}
BENCHMARK(BM_MixEngineFirstBlock)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The first block at 64 frames after adoption, as the player meets it: the
// kits were prepared elsewhere (here: for 60 engines in turn, before any
// renders), so each engine's strips and processors are cold when its first
// block synchronises and renders them. cpu_sync_ms is the synchronisation
// alone, cpu_first_ms the whole first block, each the mean over the engines.
void BM_MixEngineFirstBlockCold(benchmark::State& state) {
  constexpr std::size_t kFrames = 64;
  constexpr std::size_t kEngines = 60;
  const auto session = session_of_64();
  std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  double first = 0.0;
  double sync = 0.0;
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<davud_mix::MixEngine>> engines;
    for (std::size_t i = 0; i < kEngines; ++i) {
      davud_mix::SyncPreparer preparer(48'000.0F, kFrames);
      auto engine = std::make_unique<davud_mix::MixEngine>(48'000.0F, kFrames);
      engine->awaits_prepared = true;
      engine->synced_by_owner = true;
      engine->stopped = false;
      engine->adopt(preparer.prepare(session));
      engines.push_back(std::move(engine));
    }
    state.ResumeTiming();
    {
      const davud_mix::threads::AudioThreadScope audio_thread(true);
      for (auto& engine : engines) {
        const double start = thread_cpu_ms();
        engine->ensure_synced(session);
        const double synced = thread_cpu_ms();
        engine->render(session, 0, kFrames, views);
        first += thread_cpu_ms() - start;
        sync += synced - start;
        ++count;
      }
    }
    benchmark::DoNotOptimize(out[0][0]);
    state.PauseTiming();
    for (auto& engine : engines) {
      if (engine->made_in_place() != 0) state.SkipWithError("the engine made processors on its own thread");
      engine->take_retired();
    }
    engines.clear();
    state.ResumeTiming();
  }
  state.counters["cpu_first_ms"] = first / static_cast<double>(std::max<std::size_t>(count, 1));
  state.counters["cpu_sync_ms"] = sync / static_cast<double>(std::max<std::size_t>(count, 1));
  state.counters["cpu_first_of_budget"] = state.counters["cpu_first_ms"] / budget_ms(kFrames);
}
BENCHMARK(BM_MixEngineFirstBlockCold)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MixEngineTail(benchmark::State& state) {
  const auto session = session_of_64();
  davud_mix::SyncPreparer preparer(48'000.0F, kBlock);
  davud_mix::MixEngine engine(48'000.0F, kBlock);
  engine.awaits_prepared = true;
  engine.stopped = false;
  engine.adopt(preparer.prepare(session));
  const davud_mix::threads::AudioThreadScope audio_thread(true);
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  // The clips play once; every timed block lies in the silence after them.
  std::int64_t position = 0;
  for (; position < static_cast<std::int64_t>(kSourceFrames); position += kBlock) {
    engine.render(session, position, kBlock, views);
  }
  timed_blocks(state, [&](std::size_t) {
    engine.render(session, position, kBlock, views);
    position += kBlock;
    benchmark::DoNotOptimize(out[0][0]);
  });
  engine.take_retired();
}
BENCHMARK(BM_MixEngineTail)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_PlainPerTrack(benchmark::State& state) {
  const std::size_t block = block_of(state);
  const std::vector<float> left = tone(220.0);
  const std::vector<float> right = tone(331.0);
  struct Track {
    std::unique_ptr<davud_dsp::Plugin> eq;
    std::unique_ptr<davud_dsp::Plugin> comp;
    std::vector<std::vector<float>> buffers;
  };
  std::vector<Track> tracks(kTracks);
  for (auto& t : tracks) {
    t.eq = davud_dsp::create("eq_7band");
    t.comp = davud_dsp::create("compressor");
    // Settings first, as the engine starts its processors at them.
    for (const auto& [id, value] : eq().params) t.eq->set_param(id, value);
    for (const auto& [id, value] : compressor().params) t.comp->set_param(id, value);
    t.eq->prepare(48'000.0F, block, 2);
    t.comp->prepare(48'000.0F, block, 2);
    t.buffers.assign(2, std::vector<float>(block));
  }
  std::vector<std::vector<float>> mix(2, std::vector<float>(block));
  timed_blocks(
      state,
      [&](std::size_t n) {
    const std::size_t position = (n * block) % (kSourceFrames - block);
    const float gain = std::pow(10.0F, (-12.0F + 12.0F * static_cast<float>(position) / kSourceFrames) / 20.0F);
    for (auto& m : mix) std::fill(m.begin(), m.end(), 0.0F);
    for (auto& t : tracks) {
      std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(position), block, t.buffers[0].begin());
      std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(position), block, t.buffers[1].begin());
      std::array<std::span<float>, 2> views{std::span<float>(t.buffers[0]), std::span<float>(t.buffers[1])};
      t.eq->process(views, block);
      t.comp->process(views, block);
      for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < block; ++k) mix[c][k] += gain * t.buffers[c][k];
      }
    }
    benchmark::DoNotOptimize(mix[0][0]);
      },
      block);
}
BENCHMARK(BM_PlainPerTrack)->Arg(512)->Arg(64)->Iterations(4000)->Unit(benchmark::kMicrosecond);

// The control: a fixed chain of dependent arithmetic, touching no memory,
// of about the engine's median cost per block, timed the same way. Its
// tail is the machine's own (interrupts, the hypervisor, neighbours on the
// shared cache): engine blocks that reach no further than it are not slow
// through anything the engine does.
double arithmetic_chain(std::size_t steps) {
  double a = 1.0;
  for (std::size_t k = 0; k < steps; ++k) {
    a = a * 1.0000001 + 1e-9;
    benchmark::DoNotOptimize(a);
  }
  return a;
}

void BM_FixedArithmetic(benchmark::State& state) {
  constexpr double kTargetMs = 1.0;
  std::size_t steps = 100'000;
  std::vector<double> trial;
  for (int i = 0; i < 21; ++i) {
    const double start = thread_cpu_ms();
    benchmark::DoNotOptimize(arithmetic_chain(steps));
    trial.push_back(thread_cpu_ms() - start);
  }
  std::sort(trial.begin(), trial.end());
  steps = static_cast<std::size_t>(static_cast<double>(steps) * kTargetMs / std::max(trial[trial.size() / 2], 1e-3));
  timed_blocks(state, [&](std::size_t) { benchmark::DoNotOptimize(arithmetic_chain(steps)); });
}
BENCHMARK(BM_FixedArithmetic)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace mix_engine_bench_detail
