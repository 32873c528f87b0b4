// A fader drag through the engine: 1,000 merged mix.volume steps on one
// track of a session of 200 tracks x 500 clips, reported per step as time and
// as bytes allocated (counted by this binary's operator new).
// Peer: the same level written straight into a copy of the session, the
// least a step can cost when the snapshot is shared copy-on-write.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

// GCC 12 sees the library's inlined new next to these frees and warns of a
// mismatch; the replaced new below is malloc-based, so the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace mix_commands_bench {

std::atomic<std::uint64_t> allocated{0};

}  // namespace mix_commands_bench

void* operator new(std::size_t size) {
  mix_commands_bench::allocated.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace mix_commands_bench {

using davud_engine::Engine;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr int kTracks = 200;
constexpr int kClips = 500;
constexpr int kSteps = 1000;
constexpr std::int64_t kLength = 24'000;

const Session& big_session() {
  static const Session session = [] {
    Session s = Session::create("Big", 48'000);
    for (int t = 0; t < kTracks; ++t) {
      std::string name = std::to_string(t);  // not "T" + ...: GCC 12 warns falsely (-Wrestrict) there
      name.insert(0, 1, 'T');
      const auto id =
          s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
      auto& track = s.tracks.mut(*s.track_index(id));
      auto& clips = track.clipsets[track.active_clipset].clips;
      clips.reserve(kClips);
      for (int c = 0; c < kClips; ++c) {
        clips.push_back(davud_model::clip::Clip::audio(s.new_clip_id(), "c", davud_model::SourceId{1}, 0,
                                                       c * (kLength + 1'000), kLength));
      }
    }
    return s;
  }();
  return session;
}

void BM_MergedVolumeDrag(benchmark::State& state) {
  Engine engine(big_session());
  const auto track = engine.session().tracks[100].id.value;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocated.load();
    for (int step = 0; step < kSteps; ++step) {
      const Json params{{"track", track}, {"db", -0.01 * step}};
      benchmark::DoNotOptimize(engine.execute_merged("mix.volume", params, "fader"));
    }
    bytes += allocated.load() - before;
    state.PauseTiming();
    engine.end_merge();
    engine.undo();
    state.ResumeTiming();
  }
  const auto steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / steps;
}
BENCHMARK(BM_MergedVolumeDrag)->Unit(benchmark::kMillisecond);

void BM_PeerDirectWrite(benchmark::State& state) {
  Session session = big_session();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocated.load();
    for (int step = 0; step < kSteps; ++step) {
      Session copy = session;
      copy.tracks.mut(100).mixer.volume_db = static_cast<float>(-0.01 * step);
      session = std::move(copy);
    }
    bytes += allocated.load() - before;
    benchmark::DoNotOptimize(session.tracks[100].mixer.volume_db);
  }
  const auto steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / steps;
}
BENCHMARK(BM_PeerDirectWrite)->Unit(benchmark::kMillisecond);

}  // namespace mix_commands_bench
