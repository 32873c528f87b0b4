// Listening and mixing assistance on 40 tracks that each hold one 1-second
// clip at 10:00, against the same clips placed at the start, and at both, in
// the same run:
// the work follows where the clips sound, so the two should cost about the
// same, and a far project far less than rendering ten minutes per track.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace far_clips_bench_detail {

using Json = nlohmann::ordered_json;
using davud_model::session::Session;

constexpr std::uint32_t kRate = 48'000;
constexpr int kTracks = 40;
// One second of frames serves as buffer, source and clip length, so each clip plays its source
// from first frame to last.
constexpr std::int64_t kClipFrames = kRate;

// 40 stereo tracks, each a one-second chord tone of its own, all starting
// at `at`, and again at `again` when given.
Session project(std::int64_t at, std::optional<std::int64_t> again = std::nullopt) {
  Session s = Session::create("Far", kRate);
  constexpr double kRoots[] = {110.0, 138.59, 164.81, 220.0};
  for (int t = 0; t < kTracks; ++t) {
    auto audio = davud_audio_io::AudioBuffer::make(kRate, 2, static_cast<std::size_t>(kClipFrames));
    // The root changes with every track and the octave with every group of four: track 1 gets
    // 138.59 Hz, track 5 gets 277.18 Hz, and track 8 starts the pattern again at 110 Hz.
    const double hz = kRoots[t % 4] * (t / 4 % 2 == 0 ? 1.0 : 2.0);
    for (std::size_t c = 0; c < 2; ++c)
      for (std::size_t i = 0; i < audio.channels[c].size(); ++i)
        audio.channels[c][i] = static_cast<float>(0.2 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
    // This id ties together the record in `sources`, the samples in `pool` and the clips below, so
    // all three must use the same value.
    const davud_model::SourceId source{1'000 + static_cast<std::uint64_t>(t)};
    davud_model::source::Source info;
    info.id = source;
    info.name = "tone " + std::to_string(t);
    info.channels = 2;
    info.frames = static_cast<std::uint64_t>(kClipFrames);
    info.sample_rate = kRate;
    s.sources.push_back(info);
    // `audio` is moved from here, so its samples must be complete before this line.
    s.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
    const std::string name = "Keys " + std::to_string(t);
    s.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo(), name);
    // Indexing by `t` relies on the new session having no tracks yet and on `add_track` appending.
    auto& track = s.tracks.mut(static_cast<std::size_t>(t));
    track.clipsets[track.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(s.new_clip_id(), name, source, 0, at, kClipFrames));
    // The second clip reuses the same source from offset 0, so it adds sound on the timeline but
    // no further audio data.
    if (again) {
      track.clipsets[track.active_clipset].clips.push_back(
          davud_model::clip::Clip::audio(s.new_clip_id(), name, source, 0, *again, kClipFrames));
    }
  }
  return s;
}

const Session& far_project() {
  // 600 seconds at 48,000 frames each puts the clips at frame 28,800,000. The session is built on
  // first use and kept for later benchmarks.
  static const Session s = project(std::int64_t{kRate} * 600);
  return s;
}
const Session& near_project() {
  static const Session s = project(0);
  return s;
}
// Sound at 0:00 and at 10:00 on every track.
const Session& both_project() {
  static const Session s = project(0, std::int64_t{kRate} * 600);
  return s;
}

// The callers' project functions run while the arguments are evaluated, before the loop starts, so
// building a session stays outside the measured time.
void run(benchmark::State& state, const Session& session, const char* command, const Json& params) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new engine per pass keeps changes and cached results of one command from reaching the
    // next. Its construction is untimed, but its destruction at the end of the pass comes after
    // timing resumes.
    davud_engine::Engine engine(session);
    state.ResumeTiming();
    auto out = engine.execute(command, params);
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      // `SkipWithError` does not leave the function by itself; this return ends the loop with the
      // error reported.
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

// A braced list made up of pairs that each begin with a string becomes a JSON object, so this
// holds two named parameters, not an array.
const Json kListen{{"tempo", false}, {"play", false}};
const Json kMaster{{"target", "spotify"}};

void BM_BandListenFar(benchmark::State& state) { run(state, far_project(), "band.listen", kListen); }
void BM_BandListenNear(benchmark::State& state) { run(state, near_project(), "band.listen", kListen); }
void BM_AssistMixFar(benchmark::State& state) { run(state, far_project(), "assist.mix", Json::object()); }
void BM_AssistMixNear(benchmark::State& state) { run(state, near_project(), "assist.mix", Json::object()); }
void BM_AssistMasterFar(benchmark::State& state) { run(state, far_project(), "assist.master", kMaster); }
void BM_AssistMasterNear(benchmark::State& state) { run(state, near_project(), "assist.master", kMaster); }
// Each track here holds two clips, so 80 clips sound in total against 40 in the far and near
// projects.
void BM_AssistMixBoth(benchmark::State& state) { run(state, both_project(), "assist.mix", Json::object()); }
void BM_AssistMasterBoth(benchmark::State& state) { run(state, both_project(), "assist.master", kMaster); }
void BM_AssistAnalyzeFar(benchmark::State& state) { run(state, far_project(), "assist.analyze", Json::object()); }
void BM_AssistAnalyzeNear(benchmark::State& state) { run(state, near_project(), "assist.analyze", Json::object()); }
void BM_AssistAnalyzeBoth(benchmark::State& state) { run(state, both_project(), "assist.analyze", Json::object()); }

// With the count fixed at one, the library does not repeat the command to reach its minimum time,
// so every figure below comes from a single run and carries that run's noise.
BENCHMARK(BM_BandListenFar)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BandListenNear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMixFar)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMixNear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMasterFar)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMasterNear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMixBoth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistMasterBoth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistAnalyzeFar)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistAnalyzeNear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AssistAnalyzeBoth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace far_clips_bench_detail
