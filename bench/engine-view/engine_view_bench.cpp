// What Engine::execute adds to a view command on a large session.
//
// Peers, measured in the same run on a 1,000-track session (50 clips each),
// through the program's command table:
// - EngineView_Execute_ZoomSet against EngineView_Handler_ZoomSet: the
//   view-only row "view.zoom_set" run through Engine::execute (lookup,
//   predicate, view path with its zoom rollback copy and trail check) and the
//   same handler called directly. The zoom is set to the value it already
//   has, so the command changes nothing.
// - EngineView_Execute_ZoomSet_Shared: the same call while another holder
//   (the audio side, an autosave) shares the snapshot, so the view write
//   copies the session record (its track list stays shared).
// - EngineView_Execute_Flags against EngineView_Handler_Flags: the
//   document-path row "view.flags", which only reads.

#include <optional>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace engine_view_bench_detail {

using davud_engine::Engine;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr int kTracks = 1000;
constexpr int kClipsPerTrack = 50;

Session big_session() {
  Session session = Session::create("Big", 48'000);
  for (int t = 0; t < kTracks; ++t) {
    std::string name = "T";
    name += std::to_string(t);
    const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(),
                                      std::move(name));
    auto& clips = session.tracks.mut(*session.track_index(id)).clipsets.at(0).clips;
    for (int c = 0; c < kClipsPerTrack; ++c) {
      clips.push_back(
          davud_model::clip::Clip::audio(session.new_clip_id(), "c", davud_model::SourceId{1}, 0, c * 48'000, 24'000));
    }
  }
  return session;
}

const Json& zoom_params() {
  static const Json params = Json::parse(R"({"samples_per_px": 1024})");
  return params;
}

void run_execute(benchmark::State& state, const char* id, const Json& params, bool shared) {
  Engine engine(big_session());
  davud_engine::Snapshot held;
  for (auto _ : state) {
    if (shared) held = engine.snapshot();
    auto result = engine.execute(id, params);
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

void run_handler(benchmark::State& state, davud_engine::cmd::Handler handler, const Json& params) {
  Engine engine(big_session());
  for (auto _ : state) {
    auto result = handler(engine, params);
    benchmark::DoNotOptimize(result);
  }
}

void EngineView_Execute_ZoomSet(benchmark::State& state) { run_execute(state, "view.zoom_set", zoom_params(), false); }
void EngineView_Handler_ZoomSet(benchmark::State& state) {
  run_handler(state, davud_engine::cmd::view_zoom_set, zoom_params());
}
void EngineView_Execute_ZoomSet_Shared(benchmark::State& state) {
  run_execute(state, "view.zoom_set", zoom_params(), true);
}
void EngineView_Execute_Flags(benchmark::State& state) { run_execute(state, "view.flags", Json::object(), false); }
void EngineView_Handler_Flags(benchmark::State& state) {
  run_handler(state, davud_engine::cmd::view_flags, Json::object());
}

}  // namespace engine_view_bench_detail
using namespace engine_view_bench_detail;

BENCHMARK(EngineView_Execute_ZoomSet);
BENCHMARK(EngineView_Handler_ZoomSet);
BENCHMARK(EngineView_Execute_ZoomSet_Shared);
BENCHMARK(EngineView_Execute_Flags);
BENCHMARK(EngineView_Handler_Flags);
