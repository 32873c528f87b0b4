// A fader drag through the engine: 1,000 merged mix.volume steps on one
// track of a session of 200 tracks x 500 clips, reported per step as time and
// as bytes allocated (counted by this binary's operator new).
// Peer: the same level written straight into a copy of the session, the
// least a step can cost when the snapshot is shared copy-on-write.
//
// A pencil stroke through the engine: automation.set_point with 25,000 to
// 100,000 further entries ("more", each replacing the points since the one
// before), drawn forwards over a volume lane that already holds 0 or 100,000
// points across the same stretch, or drawn backwards over an empty lane. Time
// per entry stays flat as the stroke grows when the write is linear.
// Peer: the same entries read from the same text into a std::vector, put in
// order and merged into a plain vector of the lane's points in one pass, the
// least a linear write can cost.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/automation.h"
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

// ---- pencil strokes ----

constexpr std::int64_t kStrokeStep = 48;  // one entry a millisecond

enum class Stroke { Forwards, OverPoints, Backwards };

const char* stroke_name(Stroke stroke) {
  switch (stroke) {
    case Stroke::Forwards: return "forwards over an empty lane";
    case Stroke::OverPoints: return "forwards over 100,000 points";
    case Stroke::Backwards: return "backwards over an empty lane";
  }
  return "";
}

// A session of one audio track whose volume lane holds `points` points spread
// over the stroke's stretch (100,000 entries long), offset so none coincides.
Session stroke_session(std::int64_t points) {
  Session s = Session::create("Stroke", 48'000);
  s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), std::string("A"));
  auto& lane = s.tracks.mut(0).lane_mut(davud_model::automation::AutoParam::volume());
  lane.points.reserve(static_cast<std::size_t>(points));
  for (std::int64_t i = 0; i < points; ++i) lane.points.push_back({i * kStrokeStep + 7, -12.0F, 0.0F});
  return s;
}

// The stroke's entries [at, value, replace], in drawing order.
Json stroke_entries(std::int64_t entries, Stroke stroke) {
  Json more = Json::array();
  for (std::int64_t i = 1; i <= entries; ++i) {
    const std::int64_t at = stroke == Stroke::Backwards ? (entries - i) * kStrokeStep : i * kStrokeStep;
    more.push_back(Json::array({at, -0.0001 * static_cast<double>(i), true}));
  }
  return more;
}

void BM_SetPointStroke(benchmark::State& state) {
  const auto entries = state.range(0);
  const auto stroke = static_cast<Stroke>(state.range(1));
  Engine engine(stroke_session(stroke == Stroke::OverPoints ? 100'000 : 0));
  const auto track = engine.session().tracks[0].id.value;
  const std::int64_t first = stroke == Stroke::Backwards ? entries * kStrokeStep : 0;
  const Json params{{"track", track}, {"param", "volume"}, {"at", first}, {"value", 0}, {"more", stroke_entries(entries, stroke)}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.execute("automation.set_point", params));
    state.PauseTiming();
    engine.undo();
    state.ResumeTiming();
  }
  state.SetLabel(stroke_name(stroke));
  state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(entries),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetPointStroke)
    ->ArgsProduct({{25'000, 50'000, 100'000}, {0, 1, 2}})
    ->ArgNames({"entries", "stroke"})
    ->Unit(benchmark::kMillisecond);

struct PlainPoint {
  std::int64_t at;
  float value;
};

void BM_PeerVectorMerge(benchmark::State& state) {
  const auto entries = state.range(0);
  const auto stroke = static_cast<Stroke>(state.range(1));
  std::vector<PlainPoint> lane;
  if (stroke == Stroke::OverPoints) {
    for (std::int64_t i = 0; i < 100'000; ++i) lane.push_back({i * kStrokeStep + 7, -12.0F});
  }
  const Json more = stroke_entries(entries, stroke);
  for (auto _ : state) {
    // The entries read from the same text, put in order, then laid over the
    // lane: the lane before the first and after the last, the stroke between.
    std::vector<PlainPoint> drawn;
    drawn.reserve(more.size());
    for (const Json& entry : more) drawn.push_back({entry[0].get<std::int64_t>(), static_cast<float>(entry[1].get<double>())});
    if (stroke == Stroke::Backwards) std::reverse(drawn.begin(), drawn.end());
    std::vector<PlainPoint> out;
    out.reserve(lane.size() + drawn.size());
    auto old = lane.begin();
    while (old != lane.end() && old->at < drawn.front().at) out.push_back(*old++);
    out.insert(out.end(), drawn.begin(), drawn.end());
    while (old != lane.end() && old->at <= drawn.back().at) ++old;
    out.insert(out.end(), old, lane.end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(stroke_name(stroke));
  state.counters["ns_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(entries),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PeerVectorMerge)
    ->ArgsProduct({{25'000, 50'000, 100'000}, {0, 1, 2}})
    ->ArgNames({"entries", "stroke"})
    ->Unit(benchmark::kMillisecond);

}  // namespace mix_commands_bench
