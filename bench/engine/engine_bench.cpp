// The engine's cost per command and per dirty check on a large session.
//
// Peers, measured in the same run:
// - Engine_Execute_SetVolume against DeepCopy_SetVolume: one undoable command
//   on a 1,000-track session (history full at 200 steps) with copy-on-write
//   snapshots, and the same change made on a whole copy of the session.
// - Engine_History_Memory reports the memory that 200 undoable edits keep
//   alive (history_bytes) next to 200 whole copies (deep_copies_bytes).
// - Engine_DirtyCheck against Session_FullEquality: the document comparison
//   (view state ignored) and the session's own full equality, both walking
//   all 1,000 tracks to a difference in the last one.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/dirty.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

// Live heap bytes, for the memory figures.
namespace engine_bench_detail {
std::atomic<std::int64_t> live_bytes{0};
}  // namespace engine_bench_detail
using namespace engine_bench_detail;

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace engine_bench_detail {

using davud_engine::Engine;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr int kTracks = 1000;
constexpr int kClipsPerTrack = 50;
constexpr int kEdits = 200;

davud_engine::cmd::CommandResult set_volume(Engine& engine, const Json& params) {
  const std::size_t index = params["index"].get<std::size_t>();
  engine.session_mut().tracks.mut(index).mixer.volume_db = params["db"].get<float>();
  return Json::object();
}

const std::array<davud_engine::cmd::CommandSpec, 1> kRows = {{
    {std::nullopt, "bench.set_volume", "Volume", {}, "{index, db}", nullptr, set_volume, true, true, false},
}};

Session make_session() {
  Session s = Session::create("Benchmark", 48'000);
  for (int t = 0; t < kTracks; ++t) {
    const auto id = s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
    auto& clips = s.tracks.mut(*s.track_index(id)).clipsets[0].clips;
    for (int c = 0; c < kClipsPerTrack; ++c) {
      davud_model::clip::Clip clip;
      clip.id = s.new_clip_id();
      clip.name = "Take " + std::to_string(c);
      clip.start = static_cast<std::int64_t>(c) * 48'000;
      clip.length = 40'000;
      clip.content = davud_model::clip::AudioContent{davud_model::SourceId{1}, c * 100};
      clips.push_back(std::move(clip));
    }
  }
  return s;
}

const Session& big_session() {
  static const Session session = make_session();
  return session;
}

// A copy that shares nothing with the original.
Session deep_copy(const Session& original) {
  Session copy = original;
  for (std::size_t t = 0; t < copy.tracks.size(); ++t) {
    auto& track = copy.tracks.mut(t);
    for (auto& version : track.clipsets) {
      for (std::size_t c = 0; c < version.clips.size(); ++c) version.clips.mut(c);
    }
  }
  return copy;
}

Json volume(int edit) {
  Json params;
  params["index"] = (edit * 37) % kTracks;
  params["db"] = -static_cast<float>(edit % 60);
  return params;
}

void Engine_Execute_SetVolume(benchmark::State& state) {
  Engine engine(big_session(), kRows);
  for (int i = 0; i < kEdits; ++i) engine.execute("bench.set_volume", volume(i));
  int edit = kEdits;
  for (auto _ : state) {
    auto result = engine.execute("bench.set_volume", volume(edit++));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(Engine_Execute_SetVolume)->Unit(benchmark::kMicrosecond);

void DeepCopy_SetVolume(benchmark::State& state) {
  const Session& published = big_session();
  int edit = 0;
  for (auto _ : state) {
    Session copy = deep_copy(published);
    copy.tracks.mut(static_cast<std::size_t>((edit++ * 37) % kTracks)).mixer.volume_db = -1.0F;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(DeepCopy_SetVolume)->Unit(benchmark::kMicrosecond);

void Engine_History_Memory(benchmark::State& state) {
  std::int64_t history = 0;
  std::int64_t one_copy = 0;
  for (auto _ : state) {
    Engine engine(big_session(), kRows);
    const std::int64_t before = live_bytes.load();
    for (int i = 0; i < kEdits; ++i) engine.execute("bench.set_volume", volume(i));
    history = live_bytes.load() - before;
    const std::int64_t before_copy = live_bytes.load();
    {
      Session copy = deep_copy(big_session());
      one_copy = live_bytes.load() - before_copy;
      benchmark::DoNotOptimize(copy);
    }
  }
  state.counters["history_bytes"] = static_cast<double>(history);
  state.counters["deep_copies_bytes"] = static_cast<double>(one_copy) * kEdits;
  state.counters["history_share"] = static_cast<double>(history) / (static_cast<double>(one_copy) * kEdits);
}
BENCHMARK(Engine_History_Memory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The saved session and a current one that differs only in its last track.
struct DirtyPair {
  Session saved = big_session();
  Session current = [] {
    Session s = big_session();
    s.edit.playhead = 12'345;  // view state, ignored by the document comparison
    s.tracks.mut(kTracks - 1).mixer.volume_db = -3.0F;
    return s;
  }();
};

void Engine_DirtyCheck(benchmark::State& state) {
  const DirtyPair pair;
  for (auto _ : state) benchmark::DoNotOptimize(davud_engine::dirty::same_document(pair.saved, pair.current));
}
BENCHMARK(Engine_DirtyCheck)->Unit(benchmark::kMicrosecond);

void Session_FullEquality(benchmark::State& state) {
  const DirtyPair pair;
  for (auto _ : state) benchmark::DoNotOptimize(pair.saved == pair.current);
}
BENCHMARK(Session_FullEquality)->Unit(benchmark::kMicrosecond);

// What the UI pays per frame: the cached answer while the revision stays.
void Engine_IsDirty_Cached(benchmark::State& state) {
  Engine engine(big_session(), kRows);
  engine.execute("bench.set_volume", volume(1));
  for (auto _ : state) benchmark::DoNotOptimize(engine.is_dirty());
}
BENCHMARK(Engine_IsDirty_Cached);

}  // namespace engine_bench_detail
