// Tempo and audio-to-MIDI commands at their sizes of use, each next to a
// peer in the same run:
// - `event.tempo_edit` writing n BPM changes in one step, against the same
//   changes written straight into a tempo map (the peer); the reported
//   complexity shows whether the command grows faster than the map itself;
// - a 10,000-step `event.tempo_linear` ramp, against the same number of
//   changes written straight into the map;
// - `edit.copy_audio_as_midi` on five minutes of sox-made tones, against
//   aubionotes reading the same file.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/tempo_shapes.h"
#include "davud/engine/cmd/predicates.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace time_commands_bench {

using Json = nlohmann::ordered_json;
using davud_engine::Engine;
using davud_model::session::Session;

constexpr std::uint32_t kRate = 48'000;

Session empty_session() {
  Session session = Session::create("Bench", kRate);
  session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::mono(), "A");
  return session;
}

Json tempo_pairs(std::int64_t n) {
  Json pairs = Json::array();
  for (std::int64_t i = 0; i < n; ++i) pairs.push_back({i * 24, 60 + (i * 7) % 200});
  return pairs;
}

void BM_TempoEditCommand(benchmark::State& state) {
  const Json params = {{"set", tempo_pairs(state.range(0))}};
  for (auto _ : state) {
    state.PauseTiming();
    Engine engine(empty_session());
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.execute("event.tempo_edit", params));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TempoEditCommand)->RangeMultiplier(2)->Range(2'500, 20'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_TempoMapWritesPeer(benchmark::State& state) {
  for (auto _ : state) {
    davud_time::tempo::TempoMap map;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      benchmark::DoNotOptimize(map.set_tempo(i * 24, static_cast<double>(60 + (i * 7) % 200)));
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TempoMapWritesPeer)->RangeMultiplier(2)->Range(2'500, 20'000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_TempoCurveCommand(benchmark::State& state) {
  // 10,000 steps of 24 ticks: 240,000 ticks, 62.5 bars at 120 BPM.
  const Json params = {{"start", 0}, {"end", 6'000'000}, {"start_bpm", 120}, {"end_bpm", 180}, {"resolution", 24}};
  static constexpr davud_engine::cmd::CommandSpec kRows[] = {
      {std::nullopt, "event.tempo_linear", "Linear...", {}, "{}", &davud_engine::cmd::always,
       &davud_engine::cmd::event::tempo_linear, true, true, false}};
  for (auto _ : state) {
    state.PauseTiming();
    Engine engine(empty_session(), kRows);
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.execute("event.tempo_linear", params));
  }
}
BENCHMARK(BM_TempoCurveCommand)->Unit(benchmark::kMillisecond);

void BM_TempoCurveMapPeer(benchmark::State& state) {
  for (auto _ : state) {
    davud_time::tempo::TempoMap map;
    for (std::int64_t i = 0; i < 10'000; ++i) benchmark::DoNotOptimize(map.set_tempo(i * 24, 120.0 + i * 0.006));
  }
}
BENCHMARK(BM_TempoCurveMapPeer)->Unit(benchmark::kMillisecond);

// Five minutes of 0.4 s tones cycling through an octave, written by sox.
const std::string& tones_wav() {
  static const std::string path = [] {
    const std::string wav = "/tmp/davud_bench_tones_" + std::to_string(::getpid()) + ".wav";
    std::string effects;
    const char* freqs[] = {"261.63", "293.66", "329.63", "349.23", "392", "440", "493.88", "523.25"};
    for (const char* f : freqs) effects += std::string(effects.empty() ? "" : " : ") + "synth 0.4 sine " + f + " pad 0.1 0";
    // One four-second cycle, then 75 of them.
    const std::string cycle = wav + ".cycle.wav";
    const std::string make = "sox -n -r 48000 -c 1 -b 16 '" + cycle + "' " + effects + " 2>/dev/null";
    const std::string repeat = "sox '" + cycle + "' '" + wav + "' repeat 74 2>/dev/null";
    return std::system(make.c_str()) == 0 && std::system(repeat.c_str()) == 0 ? wav : std::string();
  }();
  return path;
}

std::vector<float> read_wav_floats(const std::string& wav) {
  const std::string raw = wav + ".f32";
  if (std::system(("sox '" + wav + "' -t f32 '" + raw + "' 2>/dev/null").c_str()) != 0) return {};
  std::FILE* file = std::fopen(raw.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<float> samples;
  float buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, sizeof(float), 4096, file)) > 0) samples.insert(samples.end(), buffer, buffer + got);
  std::fclose(file);
  return samples;
}

void BM_AudioAsMidiCommand(benchmark::State& state) {
  const std::string& wav = tones_wav();
  const auto samples = read_wav_floats(wav);
  if (samples.empty()) {
    state.SkipWithError("sox could not make the tones");
    return;
  }
  Session session = empty_session();
  davud_model::source::Source source;
  source.id = davud_model::SourceId{500};
  source.name = "tones";
  source.channels = 1;
  source.frames = samples.size();
  source.sample_rate = kRate;
  session.sources.push_back(source);
  auto buffer = davud_audio_io::AudioBuffer::make(kRate, 1, samples.size());
  buffer.channels[0] = samples;
  session.pool.insert(source.id, std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer)));
  const auto length = static_cast<std::int64_t>(samples.size());
  auto& track = session.tracks.mut(0);
  track.clipsets[track.active_clipset].clips.push_back(
      davud_model::clip::Clip::audio(session.new_clip_id(), "tones", source.id, 0, 0, length));
  Engine engine(std::move(session));
  const Json params = {{"track", "A"}, {"start", 0}, {"end", length}};
  for (auto _ : state) benchmark::DoNotOptimize(engine.execute("edit.copy_audio_as_midi", params));
  state.counters["seconds_of_audio"] = static_cast<double>(length) / kRate;
}
BENCHMARK(BM_AudioAsMidiCommand)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AubionotesPeer(benchmark::State& state) {
  const std::string& wav = tones_wav();
  if (wav.empty()) {
    state.SkipWithError("sox could not make the tones");
    return;
  }
  const std::string cmd = "aubionotes -i '" + wav + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("aubionotes failed (aubio-tools)");
  }
}
BENCHMARK(BM_AubionotesPeer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace time_commands_bench
